/*
 * Turns the page's cloud_request arguments into a CloudRequestPlan without touching the network.
 * The body size is checked first. The upper-cased method and the path then go through
 * resolve_cloud_route, the expected origin is compared, and only then are the method and each
 * header vetted. The first failing check returns its error and no later check runs. The plan
 * carries the serialised URL, the method enum and the response limit chosen for that service, path
 * and method.
 */
#include "cloud/cloud_request_plan.hpp"

#include <array>

#include "cloud/cloud_errors.hpp"
#include "cloud/cloud_http.hpp"
#include "cloud/cloud_route.hpp"
#include "tavro/common/public_https_url.hpp"
#include "tavro/common/web_url_serialize.hpp"

namespace tavro::cloud {
namespace {

// Matched against the lower-cased header name, so "Content-Type" and "content-type" both match;
// any unlisted name refuses the whole request.
constexpr std::array<std::string_view, 7> kAllowedRequestHeaders{
    "authorization", "apikey",        "content-type",          "accept",
    "prefer",        "x-client-info", "x-supabase-api-version"};

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Expects an already upper-cased method; "get" yields nothing here.
std::optional<net::HttpMethod> http_method(std::string_view upper) {
  if (upper == "GET") return net::HttpMethod::kGet;
  if (upper == "POST") return net::HttpMethod::kPost;
  if (upper == "PUT") return net::HttpMethod::kPut;
  if (upper == "PATCH") return net::HttpMethod::kPatch;
  if (upper == "DELETE") return net::HttpMethod::kDelete;
  if (upper == "HEAD") return net::HttpMethod::kHead;
  return std::nullopt;
}

// A header passes only when its name is listed, its value is at most kHeaderValueLimit bytes (8192
// passes, 8193 fails) and the value holds no CR or LF, which would start another header line.
bool header_allowed(const std::string& name, const std::string& value) {
  const std::string lowered = ascii_lower(name);
  bool known = false;
  for (const auto allowed : kAllowedRequestHeaders) known = known || lowered == allowed;
  return known && value.size() <= kHeaderValueLimit &&
         value.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

Status check_request_body(const CloudRequestArgs& args) {
  if (args.body && args.body->size() > kRequestBodyLimit) return errors::request_size();
  return Ok{};
}

Result<CloudRequestPlan> plan_cloud_request(const CloudRequestArgs& args,
                                            const app::NativeSettings& settings) {
  if (auto checked = check_request_body(args); !checked) return std::move(checked).error();
  // Upper-cased once so the route table, the response limit and the method map all see one
  // spelling, e.g. "post" becomes "POST".
  const std::string method = ascii_upper(args.method);
  auto target = resolve_cloud_route(settings, args.service, args.path, method);
  if (!target) return std::move(target).error();
  if (auto same = check_expected_origin(*target, args.expected_origin); !same) {
    return std::move(same).error();
  }
  CloudRequestPlan plan;
  plan.limit = response_limit(args.service, args.path, method);
  const auto verb = http_method(method);
  if (!verb || !net::is_sendable_header_name(method)) return errors::method_denied();
  plan.method = *verb;
  if (args.headers) {
    for (const auto& [name, value] : *args.headers) {
      // One bad header refuses the whole request; headers are never dropped one by one.
      if (!header_allowed(name, value)) return errors::header_denied();
    }
  }
  plan.url = serialize_url(*target);
  return plan;
}

}  // namespace tavro::cloud
