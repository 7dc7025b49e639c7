// The operating system and processor architecture this program reports about itself (in
// app_info, the diagnostic log and the update requests). One place, so they always agree.
#pragma once

#include <string_view>

namespace tavro::build_info {

inline constexpr std::string_view kOs = "linux";
inline constexpr std::string_view kArch = "x86_64";

}  // namespace tavro::build_info
