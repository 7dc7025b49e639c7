/*
 * Decides whether a request to "api" or "supabase" may go out, and computes its absolute target.
 * The configured base URL must be a public HTTPS address. The path is screened for forms that URL
 * parsing would rewrite, and its part before '?' is matched with the method against a fixed table
 * for the service. Finally the path is resolved against the base, and the result must keep the
 * base's origin and carry exactly the percent-encoded route path. settings_snapshot supplies the
 * settings copy that callers pass in.
 */
#include "cloud/cloud_route.hpp"

#include <array>

#include "cloud/cloud_errors.hpp"
#include "tavro/common/public_https_url.hpp"
#include "tavro/common/uuid.hpp"
#include "tavro/common/web_url_serialize.hpp"

namespace tavro::cloud {
namespace {

bool is_uuid(std::string_view text) { return parse_uuid(text).has_value(); }

bool one_of(std::string_view text, std::initializer_list<std::string_view> options) {
  for (const auto option : options) {
    if (text == option) return true;
  }
  return false;
}

// "/prefix/" + UUID + suffix, nothing else.
bool uuid_between(std::string_view path, std::string_view prefix, std::string_view suffix) {
  // With an empty suffix, as for "/v1/documents/", everything after the prefix must be the UUID,
  // so "/v1/documents/<uuid>/x" fails.
  if (!path.starts_with(prefix) || !path.ends_with(suffix)) return false;
  // Guards the subtraction below when prefix and suffix overlap: "/a/" starts with "/a/" and ends
  // with "/", but 3 is less than 3 + 1, so it fails.
  if (path.size() < prefix.size() + suffix.size()) return false;
  return is_uuid(path.substr(prefix.size(), path.size() - prefix.size() - suffix.size()));
}

// Fixed routes match exactly, and a UUID is allowed only as one document's id or as the task to
// cancel. Any other pair, including every HEAD, is refused.
bool api_route_allowed(std::string_view method, std::string_view path) {
  if (method == "POST" && path == "/v1/tasks") return true;
  if (method == "GET" &&
      one_of(path, {"/v1/usage", "/v1/config", "/health", "/v1/documents", "/v1/account/export"})) {
    return true;
  }
  const bool get_or_put = method == "GET" || method == "PUT";
  if (get_or_put && uuid_between(path, "/v1/documents/", "")) return true;
  if (get_or_put && path == "/v1/account/retention") return true;
  if (method == "DELETE" && path == "/v1/account/data") return true;
  return method == "POST" && uuid_between(path, "/v1/tasks/", "/cancel");
}

// Supabase paths are checked by prefix only, so any path under the three roots passes for the six
// verbs.
bool supabase_route_allowed(std::string_view method, std::string_view path) {
  if (!one_of(method, {"GET", "POST", "PUT", "PATCH", "DELETE", "HEAD"})) return false;
  return path.starts_with("/auth/v1/") || path.starts_with("/rest/v1/") ||
         path.starts_with("/storage/v1/");
}

// The URL rules drop tabs and newlines anywhere and trim controls and spaces at the ends, so
// such a path would not reach the address that was checked. A space inside the query is
// percent-encoded and kept; in the route path it is refused with the other unsafe forms.
bool rewritten_by_url_rules(std::string_view path, std::string_view route_path) {
  // Any byte below 0x20 counts, query included; so does a trailing space or a space before '?'.
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) return true;
  }
  return path.ends_with(' ') || route_path.find(' ') != std::string_view::npos;
}

}  // namespace

Result<app::NativeSettings> settings_snapshot(app::App& app) {
  auto* native = app.state<app::NativeState>();
  if (native == nullptr) return native_state_error_record();
  auto guard = native_state_error(native->settings);
  if (!guard) return std::move(guard).error();
  return **guard;
}

bool has_unsafe_segment(std::string_view route_path) {
  // Any '%' refuses the path, so the route path matched against the table never holds escapes.
  if (route_path.find('%') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = route_path.find('/', start);
    // For the last segment slash is npos and substr takes the rest; "/a/.." yields the segments
    // "", "a" and "..".
    const std::string_view segment = route_path.substr(start, slash - start);
    if (segment == "." || segment == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

Result<WebUrl> resolve_cloud_route(const app::NativeSettings& settings, std::string_view service,
                                   std::string_view path, std::string_view method) {
  const std::string* base_text = nullptr;
  if (service == "api") {
    base_text = &settings.api_url;
  } else if (service == "supabase") {
    base_text = &settings.supabase_url;
  } else {
    return errors::service_denied();
  }
  // An empty base means the service is not set up; this is reported before the base's form is
  // checked.
  if (base_text->empty()) return errors::not_configured();
  if (auto checked = check_public_https_url(*base_text); !checked)
    return std::move(checked).error();

  // The path must start with exactly one slash, since "//x" would name a new host. A backslash,
  // '#' or NUL anywhere is refused; the explicit length 3 keeps the NUL in the set.
  if (!path.starts_with("/") || path.starts_with("//") ||
      path.find_first_of(std::string_view("\\#\0", 3)) != std::string_view::npos) {
    return errors::path_denied();
  }
  // The query is cut off for the table and segment checks, but the full path, query included, is
  // resolved below.
  const std::string_view route_path = path.substr(0, path.find('?'));
  if (rewritten_by_url_rules(path, route_path) || has_unsafe_segment(route_path)) {
    return errors::path_denied();
  }

  const bool allowed = service == "api" ? api_route_allowed(method, route_path)
                                        : supabase_route_allowed(method, route_path);
  if (!allowed) return errors::route_denied();

  // The base is parsed again for resolution; a failure here, or a target whose origin differs from
  // the base's, is reported as the HTTPS error.
  const auto base = parse_http_url(*base_text);
  if (!base) return https_required_error();
  auto target = resolve_path_reference(*base, path);
  if (!target || ascii_origin(*target) != ascii_origin(*base)) return https_required_error();
  // What was checked is what is sent, at most percent-encoded: a path that the URL rules
  // would rewrite otherwise (segments dropped or joined) is refused.
  if (target->path != percent_encode_url_path(route_path)) return errors::path_denied();
  return std::move(*target);
}

}  // namespace tavro::cloud
