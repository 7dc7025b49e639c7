// Handing an accepted browser page to the front end: to the workspace window when it is
// shown, otherwise to the bar, and to that one window only.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/result.hpp"

namespace tavro::bridge {

inline constexpr std::string_view kBrowserContextEvent = "tavro:browser-context";
inline constexpr std::string_view kWorkspaceLabel = "workspace";
inline constexpr std::string_view kBarLabel = "bar";

// Whether a window labelled "workspace" exists and is visible. Window state belongs to the
// main thread, so it is read there; when the main thread does not answer within `timeout`
// the answer is false, and the caller is never held longer than that.
bool workspace_window_visible(app::App& app, std::chrono::milliseconds timeout);

// Emits the capture (its six members, values as received) to one window, on the main thread,
// waiting at most `timeout` for it. Success only once the window's page was handed the event;
// NATIVE_STATE when the payload cannot be written, the window does not exist or its page
// cannot take it, or the main thread did not get to it in time (it then never sends it later).
Status emit_browser_context(app::App& app, const std::string& label, const BrowserCapture& capture,
                            std::chrono::milliseconds timeout);

}  // namespace tavro::bridge
