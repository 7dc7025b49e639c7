/*
 * Applies the public HTTPS address rule, compiled only when the header set
 * TAVRO_LOCAL_PUBLIC_URL_RULE. An empty text passes. Anything else must be plain https on port 443
 * without credentials, query or fragment, with a dotted, non-local host name.
 */
#include "lib/commands/public_url_rule.hpp"

#ifdef TAVRO_LOCAL_PUBLIC_URL_RULE
#include <string>

#include "tavro/common/bridge/web_url.hpp"
#include "tavro/common/native_error.hpp"

namespace tavro {
namespace {

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool is_dotted_ipv4(std::string_view host) {
  if (host.empty()) return false;
  for (const char c : host) {
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

Status check_public_https_url(std::string_view text) {
  if (text.empty()) return Ok{};
  const auto refused = native_error(
      "HTTPS_REQUIRED",
      "Konfiguriere eine öffentliche HTTPS-Adresse ohne Zugangsdaten, Query oder Fragment.");
  const auto url = parse_http_url(text);
  if (!url || url->scheme != "https" || !url->username.empty() || !url->password.empty() ||
      url->query || url->fragment || (url->port && *url->port != 443) || url->host.empty()) {
    return refused;
  }
  std::string_view host = url->host;
  while (!host.empty() && host.back() == '.') host.remove_suffix(1);
  // The dot test precedes front(), so a host emptied by the stripping is refused before front() is
  // read.
  if (host == "localhost" || ends_with(host, ".localhost") || ends_with(host, ".local") ||
      ends_with(host, ".internal") || host.find('.') == std::string_view::npos ||
      host.front() == '[' || is_dotted_ipv4(host)) {
    return refused;
  }
  return Ok{};
}

}  // namespace tavro
#endif
