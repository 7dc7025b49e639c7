// The application context: everything the program knows about itself before it reads any
// setting. Built once at start-up, constant afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/asset_table.hpp"
#include "context/icon_data.hpp"
#include "context/permission_data.hpp"

namespace tavro::context {

struct Configuration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string release_policy;             // content-security policy of served pages
  std::string development_policy;         // the same, admitting the development server
  std::vector<std::string> capabilities;  // enabled, in order
  std::string development_url;
  // Plug-in configuration by plug-in name; "updater" holds allowDowngrades, endpoints,
  // pubkey, requireSignedVersion and windows.
  nlohmann::ordered_json plugins;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string description;
};

struct Context {
  Configuration config;
  PackageInfo package;
  PermissionData permissions;
  IconData default_window_icon;
  AssetTable assets;
};

// Builds the shared context on the calling thread (start-up runs it on a thread with a large
// stack). A failure escapes as an exception, so it reaches the crash handler of that thread.
std::shared_ptr<const Context> build_context();

// The construction itself, on the calling thread.
Context make_context();

}  // namespace tavro::context
