// The window list and the global pointer on one private connection, for the one thread that
// watches the desktop for windows dragged onto the bar.
#pragma once

#include "platform/global_pointer.hpp"
#include "platform/window_list.hpp"

namespace tavro::platform {

class DesktopWatch : public WindowList, public GlobalPointer {};

}  // namespace tavro::platform
