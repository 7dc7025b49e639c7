// Per-window command permissions, resolved from the capability files at build time.
#pragma once

#include <span>
#include <string_view>

namespace tavro::context {

// Where a grant applies. Only pages served under the application's own origin exist here:
// no capability admits remote pages.
enum class ExecutionContext { kLocal };

// One grant of one command, made by one capability.
struct GrantEntry {
  ExecutionContext context;
  std::span<const std::string_view> windows;   // window-label glob patterns
  std::span<const std::string_view> webviews;  // web-view-label glob patterns
};

struct CommandGrants {
  std::string_view command;  // resolved name, e.g. "app_info" or "plugin:window|minimize"
  std::span<const GrantEntry> entries;
};

// A permission identifier and the commands it allows or denies.
struct PermissionDef {
  std::string_view identifier;  // e.g. "allow-app-info"
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

struct PermissionManifest {
  std::string_view name;  // "__app-acl__" for the application's own commands
  std::span<const PermissionDef> permissions;
};

struct PermissionData {
  std::span<const PermissionManifest> manifests;
  std::span<const CommandGrants> allowed;  // sorted by command, byte-wise
  std::span<const CommandGrants> denied;   // sorted by command, byte-wise
  std::span<const std::string_view> enabled_capabilities;
};

// The grants of a command, or nullptr when the map has none.
const CommandGrants* find_grants(std::span<const CommandGrants> map, std::string_view command);

namespace generated {
PermissionData permission_data();
}

}  // namespace tavro::context
