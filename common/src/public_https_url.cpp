/*
 * Checks that a URL is plain https on a public host name, and derives its ASCII origin.
 * is_public_https_url rejects credentials, a query, a fragment, any explicit port, IP address
 * literals and local-looking names. check_public_https_url treats empty text as allowed, while
 * normalize_origin treats it as no origin. check_expected_origin compares a target's origin with a
 * stored one.
 */
#include "tavro/common/public_https_url.hpp"

#include <arpa/inet.h>

namespace tavro {
namespace {

bool parses_as_ip_address(const std::string& host) {
  if (!host.empty() && host.front() == '[') return true;  // the parser only brackets IPv6
  in_addr v4{};
  in6_addr v6{};
  return inet_pton(AF_INET, host.c_str(), &v4) == 1 || inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

bool is_private_name(std::string_view host) {
  // A host with no dot at all, such as a bare single-label name, counts as private, as do
  // localhost and names ending in .localhost, .local or .internal.
  return host == "localhost" || host.ends_with(".localhost") || host.ends_with(".local") ||
         host.ends_with(".internal") || host.find('.') == std::string_view::npos;
}

}  // namespace

NativeError https_required_error() {
  return native_error(codes::kHttpsRequired, codes::kHttpsRequiredMessage);
}

bool is_public_https_url(const WebUrl& url) {
  if (url.scheme != "https") return false;
  if (!url.username.empty() || !url.password.empty()) return false;
  if (url.query.has_value() || url.fragment.has_value()) return false;
  if (url.port.has_value()) return false;  // the parser drops an explicit 443
  std::string host = url.host;
  while (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return false;
  return !is_private_name(host) && !parses_as_ip_address(host);
}

Status check_public_https_url(std::string_view text) {
  if (text.empty()) return Ok{};
  const auto url = parse_http_url(text);
  if (!url || !is_public_https_url(*url)) return https_required_error();
  return Ok{};
}

std::string ascii_origin(const WebUrl& url) {
  std::string origin = url.scheme + "://" + url.host;
  if (url.port) origin += ":" + std::to_string(*url.port);
  return origin;
}

std::optional<std::string> normalize_origin(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto url = parse_http_url(text);
  if (!url || !is_public_https_url(*url)) return std::nullopt;
  return ascii_origin(*url);
}

Status check_expected_origin(const WebUrl& target, const std::optional<std::string>& expected) {
  // An absent expected origin is a mismatch, never a pass.
  if (expected && *expected == ascii_origin(target)) return Ok{};
  return native_error(codes::kNativeOriginMismatch, codes::kNativeOriginMismatchMessage);
}

}  // namespace tavro
