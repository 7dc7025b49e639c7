// Finding one window again in a fresh system list, by its number and its owner.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/window_list.hpp"

namespace tavro::windows {

// Nothing when the window is not in the list (closed, hidden, another owner) or there is no
// list.
std::optional<platform::SystemWindow> find_system_window(platform::WindowList& list,
                                                         std::uint32_t window_id,
                                                         std::int32_t owner_pid);

}  // namespace tavro::windows
