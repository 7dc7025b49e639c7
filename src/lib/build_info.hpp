// Facts of this build that every report shows the same way (app_info, the diagnostic log).
#pragma once

#include <string_view>

namespace tavro::build_info {

inline constexpr std::string_view kOs = "linux";
#if defined(__x86_64__)
inline constexpr std::string_view kArch = "x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view kArch = "aarch64";
#else
#error "unsupported processor architecture"
#endif
// The package version, the project version of the build.
inline constexpr std::string_view kVersion = TAVRO_VERSION;

}  // namespace tavro::build_info
