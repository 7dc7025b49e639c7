#include "platform/page_channel.hpp"

#include <simdjson.h>

#include <utility>
#include <vector>

#include "tavro/common/base64.hpp"
#include "tavro/common/strict_json.hpp"

namespace tavro::platform {
namespace {

const char* const kInvalidMessage = "invalid IPC message: ";

std::string too_deep() {
  return std::string(kInvalidMessage) + "nested deeper than " + std::to_string(kMaxMessageDepth) +
         " levels";
}

// The parsed tree as nlohmann's value. Depth is bounded by the parser, so recursion is too.
nlohmann::json to_json(simdjson::dom::element element) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT: {
      const simdjson::dom::object fields = element.get_object().value_unsafe();
      nlohmann::json object = nlohmann::json::object();
      for (auto field : fields) object[std::string(field.key)] = to_json(field.value);
      return object;
    }
    case element_type::ARRAY: {
      const simdjson::dom::array items = element.get_array().value_unsafe();
      nlohmann::json array = nlohmann::json::array();
      for (auto item : items) array.push_back(to_json(item));
      return array;
    }
    case element_type::STRING:
      return std::string(element.get_string().value_unsafe());
    case element_type::INT64:
      return element.get_int64().value_unsafe();
    case element_type::UINT64:
      return element.get_uint64().value_unsafe();
    case element_type::DOUBLE:
      return element.get_double().value_unsafe();
    case element_type::BOOL:
      return element.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

// Messages carry workspace saves and file contents of tens of megabytes and are read on the
// main thread, so the fast parser reads them. Numbers it cannot hold (integers beyond 64 bits)
// take the slower general parser.
std::optional<nlohmann::json> parse_message(std::string_view text, std::string& error) {
  simdjson::dom::parser parser;
  // The parser counts one level more than there are nested values.
  if (parser.allocate(text.size(), kMaxMessageDepth + 1) != simdjson::SUCCESS) {
    error = std::string(kInvalidMessage) + "too large";
    return std::nullopt;
  }
  simdjson::dom::element root;
  const auto code = parser.parse(text.data(), text.size()).get(root);
  if (code == simdjson::SUCCESS) return to_json(root);
  if (code == simdjson::DEPTH_ERROR) {
    error = too_deep();
    return std::nullopt;
  }
  if (code == simdjson::NUMBER_ERROR) {
    if (json_text_nests_deeper_than(text, kMaxMessageDepth)) {
      error = too_deep();
      return std::nullopt;
    }
    auto general = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!general.is_discarded()) return general;
  }
  error = std::string(kInvalidMessage) + "not valid JSON";
  return std::nullopt;
}

}  // namespace

DecodedPageMessage decode_page_message(std::string_view text) {
  std::string error;
  auto parsed = parse_message(text, error);
  if (!parsed) return error;
  nlohmann::json message = std::move(*parsed);
  if (!message.is_object()) {
    return std::string(kInvalidMessage) + "not a JSON object";
  }
  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return std::string(kInvalidMessage) + "no command name";
  }
  const auto args = message.find("args");
  const auto bytes = message.find("bytes");
  const std::size_t known = 1 + (args != message.end() ? 1 : 0) + (bytes != message.end() ? 1 : 0);
  if (message.size() != known || (args == message.end()) == (bytes == message.end())) {
    return std::string(kInvalidMessage) + "expected exactly one of args and bytes";
  }
  PageMessage decoded;
  decoded.command = cmd->get<std::string>();
  if (args != message.end()) {
    decoded.payload = std::move(*args);
    return decoded;
  }
  if (!bytes->is_string()) return std::string(kInvalidMessage) + "bytes must be base64 text";
  auto raw = base64_decode(bytes->get_ref<const std::string&>());
  if (!raw) return std::string(kInvalidMessage) + "bytes must be base64 text";
  decoded.payload = std::move(*raw);
  return decoded;
}

std::string encode_page_reply(bool ok, const Json& value) {
  Json reply;
  reply["ok"] = ok;
  reply["value"] = value;
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void dispatch_page_message(std::string_view text, PageSender sender, Reply reply,
                           const CommandSink& sink) {
  auto decoded = decode_page_message(text);
  if (auto* error = std::get_if<std::string>(&decoded)) {
    reply.reject(*error);
    return;
  }
  if (!sink) return;
  auto& message = std::get<PageMessage>(decoded);
  sink(CommandRequest{std::move(message.command), std::move(sender.window_label),
                      std::move(sender.webview_label), std::move(sender.origin),
                      std::move(message.payload), std::move(reply)});
}

}  // namespace tavro::platform
