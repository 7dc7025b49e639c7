/*
 * Finds one window again by fetching a fresh system window list and returning the first entry
 * whose window id and owner's process id both match; a missing list or no match gives nothing.
 */
#include "windows/find_system_window.hpp"

namespace tavro::windows {

std::optional<platform::SystemWindow> find_system_window(platform::WindowList& list,
                                                         std::uint32_t window_id,
                                                         std::int32_t owner_pid) {
  auto windows = list.list_system_windows();
  if (!windows) return std::nullopt;
  for (const auto& window : *windows) {
    if (window.window_id == window_id && window.owner_pid == owner_pid) return window;
  }
  return std::nullopt;
}

}  // namespace tavro::windows
