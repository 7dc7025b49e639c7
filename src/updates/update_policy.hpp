// The rules every update command applies before and around the network work: who may ask,
// whether the built-in configuration is complete and safe, one action at a time, and that an
// install follows a fresh check of the same release from the configured service.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro/common/bridge/web_url.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/update/minisign.hpp"

namespace tavro::updates {

inline constexpr std::chrono::seconds kCheckFreshFor{900};

// The updater configuration when it is complete and safe.
struct UpdaterConfig {
  std::vector<std::string> endpoints;  // templates, in the configured order
  std::vector<std::string> origins;    // their distinct ASCII origins (1 to 3)
  minisign::PublicKey public_key;
};

Status require_workspace_window(std::string_view window_label);

// Absent: not configured. Refusals: UPDATE_CONFIG_INVALID. `entry` is the context's "updater"
// plug-in entry, or null when there is none.
Result<std::optional<UpdaterConfig>> updater_config(const nlohmann::ordered_json* entry);

Status check_update_endpoint(std::string_view url_text);
bool url_in_list(std::string_view origin, const std::vector<std::string>& origins);
Status check_update_source(const std::vector<std::string>& origins, std::string_view url_text);
Status check_update_fresh(std::string_view sent_id, std::string_view stored_id,
                          std::chrono::nanoseconds age);

// Holds the one-action flag; clears it when it goes away.
class UpdateActionGuard {
 public:
  explicit UpdateActionGuard(std::atomic<bool>& busy) : busy_(&busy) {}
  UpdateActionGuard(UpdateActionGuard&& other) noexcept : busy_(other.busy_) {
    other.busy_ = nullptr;
  }
  UpdateActionGuard& operator=(UpdateActionGuard&&) = delete;
  UpdateActionGuard(const UpdateActionGuard&) = delete;
  ~UpdateActionGuard() {
    if (busy_ != nullptr) busy_->store(false);
  }

 private:
  std::atomic<bool>* busy_;
};

// UPDATE_BUSY when another action holds the flag.
Result<UpdateActionGuard> begin_update_action(std::atomic<bool>& busy);

}  // namespace tavro::updates
