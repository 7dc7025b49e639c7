/*
 * Thin senders for events to the page: the sending functions pass the event name and JSON text to
 * the platform's emit_to_label or emit_to_all and report success without checking delivery, and
 * window_action_error builds the shared error value.
 */
#include "windows/emit.hpp"

namespace tavro::windows {

namespace {
constexpr std::string_view kNativeErrorEvent = "tavro:native-error";
}

Status emit_to_label(app::App& app, const std::string& label, std::string_view event,
                     std::string payload_json) {
  app.platform().emit_to_label(label, std::string(event), std::move(payload_json));
  // The platform call is not asked for any outcome, so this Status is always Ok and callers can
  // discard it.
  return Ok{};
}

Status emit_to_window(app::App& app, std::string_view event, bool value) {
  // The bool becomes the literal JSON text true or false, and the event always goes to the bar,
  // whatever its name.
  return emit_to_label(app, kBar, event, value ? "true" : "false");
}

void emit_native_error(app::App& app, const std::string& label, const NativeError& error) {
  (void)emit_to_label(app, label, kNativeErrorEvent, native_error_event_payload(error));
}

void emit_native_error_to_all(app::App& app, const NativeError& error) {
  app.platform().emit_to_all(std::string(kNativeErrorEvent), native_error_event_payload(error));
}

NativeError window_action_error() {
  return native_error("WINDOW_ACTION",
                      "Das Fenster konnte nicht geöffnet oder positioniert werden.");
}

}  // namespace tavro::windows
