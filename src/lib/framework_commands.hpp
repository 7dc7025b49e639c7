// The framework's own page commands that the command channel serves itself: listening to
// events and controlling the calling window.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "lib/app.hpp"
#include "platform/command_request.hpp"

namespace tavro::app {

inline constexpr std::string_view kFrameworkPrefix = "plugin:";

inline bool is_framework_command(std::string_view command) {
  return command.starts_with(kFrameworkPrefix);
}

// Hands out listener identifiers, unique for the life of the channel.
class ListenerIds {
 public:
  std::uint64_t next() { return next_.fetch_add(1, std::memory_order_relaxed); }

 private:
  std::atomic<std::uint64_t> next_{1};
};

// Serves one framework command on the main thread, always for the calling window only.
// False when the name is not one that the channel serves (the request is left unanswered).
bool serve_framework_command(App& app, ListenerIds& listener_ids,
                             platform::CommandRequest& request);

}  // namespace tavro::app
