// The routes of the cloud service that the native side lets requests reach. A request names a
// service ("api" or "supabase"), a method and a path; it goes out only when the pair matches
// the service's table, and only to the configured origin of that service.
#pragma once

#include <string_view>

#include "lib/app.hpp"
#include "lib/native_state.hpp"
#include "tavro/common/bridge/web_url.hpp"
#include "tavro/common/result.hpp"

namespace tavro::cloud {

// A copy of the current settings, taken under the settings lock and released at once, so a
// `configure` from another window does not move a request that is under way.
Result<app::NativeSettings> settings_snapshot(app::App& app);

// True when the route path has a "." or ".." segment or a "%" anywhere.
bool has_unsafe_segment(std::string_view route_path);

// The absolute, serialised target of the request, or SERVICE_DENIED, NOT_CONFIGURED,
// HTTPS_REQUIRED, PATH_DENIED or ROUTE_DENIED, checked in this order. `method` is compared
// exactly (callers upper-case it). The target's path is always byte for byte the checked
// route path: a path that the URL rules would rewrite (controls, spaces, escapes) is refused.
Result<WebUrl> resolve_cloud_route(const app::NativeSettings& settings, std::string_view service,
                                   std::string_view path, std::string_view method);

}  // namespace tavro::cloud
