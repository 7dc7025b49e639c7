#include "context/context.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "context/build_settings.hpp"
#include "context/policies.hpp"

namespace tavro::context {

namespace {

// The construction builds large records; a secondary thread's default stack may not hold it.
constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;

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

// RAII for the thread attributes of the construction thread.
class ThreadAttributes {
 public:
  ThreadAttributes() { valid_ = pthread_attr_init(&attr_) == 0; }
  ~ThreadAttributes() {
    if (valid_) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;
  bool valid() const { return valid_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_{};
  bool valid_ = false;
};

struct Construction {
  std::shared_ptr<const Context> context;
  std::string failure;
};

void* construct(void* raw) {
  auto& construction = *static_cast<Construction*>(raw);
  try {
    construction.context = std::make_shared<const Context>(make_context());
  } catch (const std::exception& error) {
    construction.failure = error.what();
  } catch (...) {
    construction.failure = "unknown failure";
  }
  return nullptr;
}

[[noreturn]] void context_failed(const std::string& reason) {
  std::fprintf(stderr, "Tavro: the generated application context failed during its creation: %s\n",
               reason.c_str());
  std::exit(101);
}

}  // namespace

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
  Construction construction;
  ThreadAttributes attributes;
  if (!attributes.valid() || pthread_attr_setstacksize(attributes.get(), kContextStackBytes) != 0) {
    context_failed("the thread attributes could not be prepared");
  }
  pthread_t thread{};
  if (pthread_create(&thread, attributes.get(), construct, &construction) != 0) {
    context_failed("its thread could not be started");
  }
  pthread_join(thread, nullptr);
  if (!construction.context) context_failed(construction.failure);
  return std::move(construction.context);
}

}  // namespace tavro::context
