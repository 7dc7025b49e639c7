// The per-window permission test that every command message passes before anything runs.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "context/permission_data.hpp"

namespace tavro::app {

// Only pages served under the application's own scheme and host are local.
bool is_local_origin(std::string_view origin);

// The grant entries that admit the command for this window, web view and page origin, or
// nothing when it is refused: a matching deny entry, no allow entry, or none that matches.
std::optional<std::vector<context::GrantEntry>> check_command_permission(
    const context::PermissionData& permissions, std::string_view command,
    std::string_view window_label, std::string_view webview_label, std::string_view origin);

// Whether the permission data knows this name: the application's own commands and every
// framework command ("plugin:…") are tested; a name that no table knows does not exist.
bool is_permission_controlled(const context::PermissionData& permissions, std::string_view command);

}  // namespace tavro::app
