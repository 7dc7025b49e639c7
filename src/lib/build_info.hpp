// Facts of this build that every report shows the same way (app_info, the diagnostic log).
#pragma once

#include <string_view>

#include "tavro/common/build_info.hpp"

namespace tavro::build_info {

// The package version: the project version of the build.
inline constexpr std::string_view kVersion = TAVRO_VERSION;

}  // namespace tavro::build_info
