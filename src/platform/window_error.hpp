// The failure of a window operation at the platform level (the window does not exist, or the
// windowing system refused). Callers map it to their own user-facing codes.
#pragma once

#include <string_view>

#include "tavro/common/native_error.hpp"

namespace tavro::platform {

inline constexpr std::string_view kWindowUnavailableCode = "PLATFORM_WINDOW";

NativeError window_unavailable(std::string_view label);

}  // namespace tavro::platform
