/*
 * Every path is checked before any grant is removed, so a refused batch consumes nothing, while a
 * later read of a path that was accepted once finds no grant.
 */
#include "files/drop_grants.hpp"

#include "files/file_errors.hpp"

namespace tavro::files {

Status take_drop_grants(app::DropGrants& grants, const std::vector<std::string>& canonical_paths,
                        std::chrono::steady_clock::time_point now) {
  for (const auto& path : canonical_paths) {
    const auto grant = grants.find(path);
    // A drop stamped after `now` has aged by nothing.
    if (grant == grants.end() ||
        (now > grant->second && now - grant->second > kDropGrantLifetime)) {
      return file_grant_required_error();
    }
  }
  for (const auto& path : canonical_paths) grants.erase(path);
  return Ok{};
}

}  // namespace tavro::files
