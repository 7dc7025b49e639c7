#include "platform/page_channel.hpp"

#include <simdjson.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/bulk_transfers.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/strict_json.hpp"

namespace tavro::platform {
namespace {

const char* const kInvalidMessage = "invalid IPC message: ";

std::string too_deep() {
  return std::string(kInvalidMessage) + "nested deeper than " + std::to_string(kMaxMessageDepth) +
         " levels";
}

// The first key found twice in one object, and the path to it from the message's root.
struct DuplicateKey {
  std::string key;
  std::vector<std::string> path;  // member names of the objects around it (array steps left out)
};

// The parsed tree as nlohmann's value. Depth is bounded by the parser, so recursion is too.
// simdjson keeps every member of an object, so a key given twice is noticed here (nlohmann
// would keep only the last one).
nlohmann::json to_json(simdjson::dom::element element, std::optional<DuplicateKey>& duplicate,
                       std::vector<std::string>& path) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::OBJECT: {
      const simdjson::dom::object fields = element.get_object().value_unsafe();
      nlohmann::json object = nlohmann::json::object();
      for (auto field : fields) {
        std::string key(field.key);
        if (object.contains(key) && !duplicate) duplicate = DuplicateKey{key, path};
        path.push_back(key);
        object[key] = to_json(field.value, duplicate, path);
        path.pop_back();
      }
      return object;
    }
    case element_type::ARRAY: {
      const simdjson::dom::array items = element.get_array().value_unsafe();
      nlohmann::json array = nlohmann::json::array();
      for (auto item : items) array.push_back(to_json(item, duplicate, path));
      return array;
    }
    case element_type::STRING:
      return std::string(element.get_string().value_unsafe());
    case element_type::INT64: {
      // The general parser keeps every non-negative integer as unsigned; so does this one, so
      // a value reads the same whichever parser took the message.
      const std::int64_t number = element.get_int64().value_unsafe();
      if (number >= 0) return static_cast<std::uint64_t>(number);
      return number;
    }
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

// Finds the first key given twice in one object, for text the general parser reads (it keeps
// only the last of them, so the text is walked through its SAX interface).
class DuplicateFinder final : public nlohmann::json_sax<nlohmann::json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    frames_.push_back({true, {}, {}});
    return true;
  }
  bool key(string_t& name) override {
    Frame& frame = frames_.back();
    if (std::find(frame.keys.begin(), frame.keys.end(), name) != frame.keys.end()) {
      DuplicateKey found{name, {}};
      // The member names of the enclosing objects lead to the one holding the key twice.
      for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
        if (frames_[i].object) found.path.push_back(frames_[i].current);
      }
      duplicate = std::move(found);
      return false;
    }
    frame.keys.push_back(name);
    frame.current = name;
    return true;
  }
  bool end_object() override {
    frames_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override {
    frames_.push_back({false, {}, {}});
    return true;
  }
  bool end_array() override {
    frames_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::optional<DuplicateKey> duplicate;

 private:
  struct Frame {
    bool object;
    std::vector<std::string> keys;
    std::string current;  // the member being read
  };
  std::vector<Frame> frames_;
};

struct ParsedMessage {
  nlohmann::json value;
  std::optional<DuplicateKey> duplicate;
};

// Messages carry workspace saves and file contents of tens of megabytes and are read on the
// main thread, so the fast parser reads them. Numbers it cannot hold (integers beyond 64 bits)
// take the slower general parser.
std::optional<ParsedMessage> parse_message(std::string_view text, std::string& error) {
  // The general parser would stop at a zero byte as if the text ended there; no JSON text
  // holds one.
  if (contains_nul_byte(text)) {
    error = std::string(kInvalidMessage) + "not valid JSON";
    return std::nullopt;
  }
  simdjson::dom::parser parser;
  // The parser counts one level more than there are nested values.
  if (parser.allocate(text.size(), kMaxMessageDepth + 1) != simdjson::SUCCESS) {
    error = std::string(kInvalidMessage) + "too large";
    return std::nullopt;
  }
  simdjson::dom::element root;
  const auto code = parser.parse(text.data(), text.size()).get(root);
  if (code == simdjson::SUCCESS) {
    ParsedMessage parsed;
    std::vector<std::string> path;
    parsed.value = to_json(root, parsed.duplicate, path);
    return parsed;
  }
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
    if (!general.is_discarded()) {
      DuplicateFinder finder;
      nlohmann::json::sax_parse(text, &finder);
      return ParsedMessage{std::move(general), std::move(finder.duplicate)};
    }
  }
  error = std::string(kInvalidMessage) + "not valid JSON";
  return std::nullopt;
}

std::string duplicate_reason(const DuplicateKey& duplicate) {
  return "duplicate key `" + duplicate.key + "` in an object";
}

}  // namespace

DecodedPageMessage decode_page_message(std::string_view text) {
  std::string error;
  auto parsed = parse_message(text, error);
  if (!parsed) return error;
  nlohmann::json message = std::move(parsed->value);
  if (!message.is_object()) {
    return std::string(kInvalidMessage) + "not a JSON object";
  }
  // A key given twice would silently lose one of its values. Inside the arguments this is
  // refused in the argument reader's words, naming the argument that holds it.
  const auto& duplicate = parsed->duplicate;
  const bool duplicate_in_args =
      duplicate && !duplicate->path.empty() && duplicate->path.front() == "args";
  if (duplicate && !duplicate_in_args) {
    return std::string(kInvalidMessage) + duplicate_reason(*duplicate);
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
  if (duplicate_in_args) {
    const std::string& argument = duplicate->path.size() > 1 ? duplicate->path[1] : duplicate->key;
    return invalid_args_text(decoded.command, argument, duplicate_reason(*duplicate));
  }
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

std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason) {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string encode_page_reply(bool ok, const Json& value) {
  Json reply;
  reply["ok"] = ok;
  reply["value"] = value;
  return reply.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> take_bare_string_reply(bool ok, Json& value) {
  if (!ok || !value.is_string()) return std::nullopt;
  auto& text = value.get_ref<std::string&>();
  if (text.size() <= kBulkThreshold) return std::nullopt;
  // The web view would not take ill-formed text as it is; the envelope replaces it instead.
  if (!simdjson::validate_utf8(text.data(), text.size())) return std::nullopt;
  return std::move(text);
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
