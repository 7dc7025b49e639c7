// Where the application's own pages live: the custom scheme and host under which the web
// views load the embedded front end, and the checks built on them. Pure text functions, so
// the navigation guard and the origin records are tested without a web view.
#pragma once

#include <string>
#include <string_view>

namespace tavro::platform {

inline constexpr std::string_view kAppScheme = "tavro";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "tavro://localhost";

// The full address of a page path such as "index.html?window=bar" (a leading "/" is
// optional).
std::string app_url(std::string_view page);

// The origin of an absolute URL: lower-case scheme, "://", lower-case host and ":port" when
// one is given; "null" for URLs without an authority (about:, data:, blob: ...) or that do not
// parse. Only used on addresses the web view itself reports.
std::string origin_of(std::string_view url);

// The navigation guard: true only for addresses under the application's own scheme. Pages are
// never served from http(s), so no http(s) address counts as the application's own.
bool is_app_url(std::string_view url);

}  // namespace tavro::platform
