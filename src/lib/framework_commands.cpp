#include "lib/framework_commands.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace tavro::app {

namespace {

void answer_status(platform::Reply& reply, Status status) {
  if (status.ok()) {
    reply.resolve(nullptr);
  } else {
    reply.reject(native_error_reply(std::move(status).error()));
  }
}

enum class Framework {
  kListen,
  kUnlisten,
  kClose,
  kInternalToggleMaximize,
  kIsMaximized,
  kIsVisible,
  kMinimize,
  kStartDragging,
  kToggleMaximize,
};

constexpr std::array<std::pair<std::string_view, Framework>, 9> kServed{{
    {"plugin:event|listen", Framework::kListen},
    {"plugin:event|unlisten", Framework::kUnlisten},
    {"plugin:window|close", Framework::kClose},
    {"plugin:window|internal_toggle_maximize", Framework::kInternalToggleMaximize},
    {"plugin:window|is_maximized", Framework::kIsMaximized},
    {"plugin:window|is_visible", Framework::kIsVisible},
    {"plugin:window|minimize", Framework::kMinimize},
    {"plugin:window|start_dragging", Framework::kStartDragging},
    {"plugin:window|toggle_maximize", Framework::kToggleMaximize},
}};

}  // namespace

bool serve_framework_command(App& app, ListenerIds& listener_ids,
                             platform::CommandRequest& request) {
  const auto* served = std::find_if(kServed.begin(), kServed.end(), [&](const auto& entry) {
    return entry.first == request.command;
  });
  if (served == kServed.end()) return false;

  // The page names no target: a page only ever acts on its own window.
  auto& platform = app.platform();
  const std::string& window = request.window_label;
  auto& reply = request.reply;
  switch (served->second) {
    case Framework::kListen:
      // The page keeps its handlers itself; the identifier lets it drop one again.
      reply.resolve(listener_ids.next());
      break;
    case Framework::kUnlisten:
      reply.resolve(nullptr);
      break;
    case Framework::kClose:
      // Closing a window only hides it: it keeps its page and state. A failure to hide is
      // ignored, as for the window's own close control.
      (void)platform.hide_window(window);
      reply.resolve(nullptr);
      break;
    case Framework::kIsMaximized:
      reply.resolve(platform.is_window_maximized(window));
      break;
    case Framework::kIsVisible:
      reply.resolve(platform.is_window_visible(window));
      break;
    case Framework::kMinimize:
      answer_status(reply, platform.minimize_window(window));
      break;
    case Framework::kInternalToggleMaximize:
    case Framework::kToggleMaximize:
      answer_status(reply, platform.toggle_maximize_window(window));
      break;
    case Framework::kStartDragging:
      answer_status(reply, platform.start_dragging_window(window));
      break;
  }
  return true;
}

}  // namespace tavro::app
