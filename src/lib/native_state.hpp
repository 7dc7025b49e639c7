// NativeState: the main shared state of the application, six parts each behind its own lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "tavro/common/state_lock.hpp"
#include "tavro/common/workspace_key.hpp"

namespace tavro::app {

// The settings the pages push with `configure`; the defaults hold until the first one.
struct NativeSettings {
  bool always_on_top = true;
  std::string api_url;
  std::string supabase_url;
  std::string supabase_anon_key;
  std::string shortcut = "CommandOrControl+Shift+D";
  std::uint8_t local_retention_days = 0;
  std::string locale;

  bool operator==(const NativeSettings&) const = default;
};

enum class RunKind { kModelTurn, kCloudTask };

// A running model turn or cloud task: a cancel flag that starts false and is only ever set. The
// run holds the flag until it has sent its last event, so a watcher that keeps only a weak
// reference learns when the run is over.
struct RunHandle {
  std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
  RunKind kind = RunKind::kModelTurn;

  void cancel() const { cancelled->store(true); }
  bool is_cancelled() const { return cancelled->load(); }
};

inline constexpr std::size_t kMaxRuns = 2;

using DropGrants = std::map<std::string, std::chrono::steady_clock::time_point>;
using RunRegistry = std::map<std::string, RunHandle>;
using ServerTaskIds = std::map<std::string, std::string>;

// Locks nest in two places only, always in this order: server_task_ids inside run_registry,
// settings inside store_lock.
struct NativeState {
  StateLock<DropGrants> drop_grants;
  StateLock<RunRegistry> run_registry;
  StateLock<ServerTaskIds> server_task_ids;
  StateLock<NativeSettings> settings;
  StoreLock store_lock;
  StateLock<std::optional<std::string>> bridge_error;
};

}  // namespace tavro::app
