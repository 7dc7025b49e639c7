// Grants for files the system handed over by a drop: a canonical path may be read once, within
// 120 seconds of its drop.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "lib/native_state.hpp"
#include "tavro/common/result.hpp"

namespace tavro::files {

inline constexpr std::chrono::seconds kDropGrantLifetime{120};

// When every path has a grant at most 120 s old at `now` (exactly 120 s still counts), the
// grants of all of them are removed: a grant serves one read. Otherwise FILE_GRANT_REQUIRED and
// nothing is removed.
Status take_drop_grants(app::DropGrants& grants, const std::vector<std::string>& canonical_paths,
                        std::chrono::steady_clock::time_point now);

}  // namespace tavro::files
