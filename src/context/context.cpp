/*
 * Builds the constant application context from build settings, the policy strings and the
 * generated permission, icon and asset data. build_context wraps the result in a shared pointer to
 * const.
 */
#include "context/context.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include "context/build_settings.hpp"
#include "context/policies.hpp"

namespace tavro::context {

namespace {

// ordered_json keeps the keys in insertion order. The inner brace pair makes windows the object
// {"installMode":"passive"}.
nlohmann::ordered_json updater_entry() {
  nlohmann::ordered_json updater;
  updater["allowDowngrades"] = false;
  updater["endpoints"] =
      nlohmann::ordered_json::array({std::string(build_settings::kUpdaterEndpoint)});
  updater["pubkey"] = std::string(build_settings::kUpdaterPubkey);
  updater["requireSignedVersion"] = true;
  updater["windows"] = {{"installMode", "passive"}};
  return updater;
}

}  // namespace

// Binary search by command name; the map must be sorted byte-wise, and only an exact match is
// returned.
const CommandGrants* find_grants(std::span<const CommandGrants> map, std::string_view command) {
  const auto it = std::lower_bound(
      map.begin(), map.end(), command,
      [](const CommandGrants& grants, std::string_view name) { return grants.command < name; });
  if (it == map.end() || it->command != command) return nullptr;
  return &*it;
}

Context make_context() {
  const PermissionData permissions = generated::permission_data();
  Configuration config;
  config.product_name = "Tavro";
  config.version = std::string(build_settings::kVersion);
  config.identifier = "com.tavro.desktop";
  config.release_policy = std::string(kReleasePolicy);
  config.development_policy = std::string(kDevelopmentPolicy);
  // Capabilities are copied in the order the generated data lists them.
  for (auto capability : permissions.enabled_capabilities) {
    config.capabilities.emplace_back(capability);
  }
  config.development_url = std::string(kDevelopmentUrl);
  config.plugins["updater"] = updater_entry();

  PackageInfo package{"tavro-desktop", std::string(build_settings::kVersion),
                      "Tavro native student document assistant"};

  return Context{std::move(config), std::move(package), permissions, generated::window_icon(),
                 AssetTable()};
}

std::shared_ptr<const Context> build_context() {
  return std::make_shared<const Context>(make_context());
}

}  // namespace tavro::context
