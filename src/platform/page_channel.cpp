#include "platform/page_channel.hpp"

#include <utility>

#include "tavro/common/base64.hpp"

namespace tavro::platform {
namespace {

// Deepest array/object nesting outside strings, stopping early past the limit. The parser
// recurses per level, so the depth is checked before any parsing.
bool nesting_within_limit(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        if (++depth > kMaxMessageDepth) return false;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return true;
}

const char* const kInvalidMessage = "invalid IPC message: ";

}  // namespace

DecodedPageMessage decode_page_message(std::string_view text) {
  if (!nesting_within_limit(text)) {
    return std::string(kInvalidMessage) + "nested deeper than " + std::to_string(kMaxMessageDepth) +
           " levels";
  }
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) {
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
