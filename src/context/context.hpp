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

// Builds the context on a thread of its own with an 8 MiB stack and waits for it. When the
// construction fails, prints one line to standard error and ends the process with status 101.
std::shared_ptr<const Context> build_context();

// The construction itself, on the calling thread.
Context make_context();

}  // namespace tavro::context
