// UpdateState: the one-action flag and the last successful check that an install may follow,
// plus the few things tests replace (clock, deadlines, install tree, restart).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tavro/common/state_lock.hpp"
#include "tavro/common/update/release_manifest.hpp"
#include "updates/update_install.hpp"

namespace tavro::updates {

struct UpdateCheck {
  std::string update_id;  // lower-case hyphenated UUID made for this check
  std::chrono::steady_clock::time_point checked_at;
  update::ReleaseManifest release;
};

struct UpdateEnvironment {
  std::function<std::chrono::steady_clock::time_point()> now = [] {
    return std::chrono::steady_clock::now();
  };
  std::chrono::milliseconds check_deadline{20'000};
  std::chrono::milliseconds download_deadline{300'000};
  std::chrono::milliseconds request_timeout{300'000};
  std::uint64_t max_package_bytes = 268'435'456;
  std::function<std::optional<InstallLayout>()> layout = install_layout_from_environment;
  // The running program, to decide whether it may replace itself.
  std::function<std::filesystem::path()> running_executable = [] {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/exe", ignored);
  };
  // Starts the installed program in place of this process; returns only on failure.
  std::function<void(const std::filesystem::path&)> restart = exec_program;
};

struct UpdateState {
  std::atomic<bool> busy{false};
  StateLock<std::optional<UpdateCheck>> last_check;
  UpdateEnvironment environment;
};

}  // namespace tavro::updates
