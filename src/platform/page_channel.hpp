// The wire between the script injected into our pages and the native side, shared by every
// platform implementation.
//
// Page -> native: one JSON text per call, {"cmd": name, "args": value} for ordinary calls or
// {"cmd": name, "bytes": base64} when the page passed an ArrayBuffer or typed array.
// Native -> page: one JSON text per reply, {"ok": bool, "value": value}; the page's promise
// resolves with value when ok, and rejects with exactly value otherwise. A large successful
// string (a stored draft) comes instead as the string itself in an array of one.
// Events: the native side calls the page's delivery function with the event name and the
// payload's JSON text; only handlers registered through listen() see the payload.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/command_request.hpp"
#include "platform/graphics_renderer.hpp"
#include "platform/platform.hpp"

namespace tavro::platform {

// The name of the script-message handler the page posts to.
inline constexpr std::string_view kMessageHandlerName = "tavro";

// Deepest nesting of arrays and objects accepted in a message (parsing recurses per level).
inline constexpr int kMaxMessageDepth = 512;

struct PageMessage {
  std::string command;
  CommandPayload payload;
};

// A decoded message, or the plain text the call is rejected with.
using DecodedPageMessage = std::variant<PageMessage, std::string>;

// A key given twice in one object is refused: inside the arguments with the text of
// invalid_args_text for the argument that holds it, elsewhere as an invalid message.
DecodedPageMessage decode_page_message(std::string_view text);

// The command channel's text for an argument that cannot be read: "invalid args `key` for
// command `name`: reason". The argument readers use the same words.
std::string invalid_args_text(std::string_view command, std::string_view key,
                              std::string_view reason);

// The reply text for the page; never throws (invalid UTF-8 in texts is replaced).
std::string encode_page_reply(bool ok, const Json& value);

// The string of a successful reply that goes to the page as itself (larger than kBulkThreshold,
// and valid UTF-8), moved out of `value`; otherwise nothing, and `value` is left as it was.
// Writing tens of megabytes as JSON here and parsing them again in the page costs more than
// handing the string over.
std::optional<std::string> take_bare_string_reply(bool ok, Json& value);

// Who sent a message, from the platform's own records of its web views.
struct PageSender {
  std::string window_label;
  std::string webview_label;
  std::string origin;
};

// Decodes one message and hands it to the sink, or rejects it through reply. Without a sink
// the reply is dropped unanswered, which answers NATIVE_STATE.
void dispatch_page_message(std::string_view text, PageSender sender, Reply reply,
                           const CommandSink& sink);

// The document-start script of our pages. deliver_key names the hidden function through which
// the native side hands events to the page; it is chosen per process. renderer is what the page
// reads as `__TAVRO_NATIVE__.renderer` ("software", "hardware", or null when unknown).
// sender_key is the value of the bytes mark the bridge puts on its posts (kBulkBodyHeader).
std::string page_bridge_script(std::string_view deliver_key,
                               RendererKind renderer = RendererKind::kUnknown,
                               std::string_view sender_key = {});

}  // namespace tavro::platform
