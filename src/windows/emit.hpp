// Sending one event to one window by its label. The platform delivers in order per window and
// drops events for windows that do not exist, so sending cannot fail here.
#pragma once

#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro::windows {

inline constexpr const char* kBar = "bar";
inline constexpr const char* kWorkspace = "workspace";

// payload_json: the JSON text of the payload.
Status emit_to_label(app::App& app, const std::string& label, std::string_view event,
                     std::string payload_json);

// A JSON boolean to the bar window.
Status emit_to_window(app::App& app, std::string_view event, bool value);

// A NativeError as `tavro:native-error` to one window, or to every window.
void emit_native_error(app::App& app, const std::string& label, const NativeError& error);
void emit_native_error_to_all(app::App& app, const NativeError& error);

// The one failure of every window operation.
NativeError window_action_error();

}  // namespace tavro::windows
