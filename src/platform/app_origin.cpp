/*
 * Text helpers for the application's origin. app_url joins kAppOrigin and a page path. origin_of
 * reduces an absolute URL to its lower-case scheme and authority. is_app_url compares a URL's
 * scheme with kAppScheme, ignoring case. All three rest on scheme_of, which yields an empty view
 * when no valid scheme comes before the first colon.
 */
#include "platform/app_origin.hpp"

#include <algorithm>
#include <cctype>

namespace tavro::platform {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower);
  return out;
}

// RFC 3986 scheme: a letter, then letters, digits, "+", "-" or ".". Empty when there is none.
std::string_view scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  // Rejecting colon == 0 guarantees that scheme.front() below has a character, so "1ab:x" simply
  // fails the letter test.
  if (colon == std::string_view::npos || colon == 0) return {};
  const auto scheme = url.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  const bool valid = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  return valid ? scheme : std::string_view{};
}

}  // namespace

std::string app_url(std::string_view page) {
  while (!page.empty() && page.front() == '/') page.remove_prefix(1);
  std::string url(kAppOrigin);
  url += '/';
  url += page;
  return url;
}

std::string origin_of(std::string_view url) {
  const auto scheme = scheme_of(url);
  if (scheme.empty()) return "null";
  auto rest = url.substr(scheme.size() + 1);
  if (rest.substr(0, 2) != "//") return "null";
  rest.remove_prefix(2);
  auto authority = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  if (authority.empty()) return "null";
  // A port that is present but empty ("host:") is dropped, as URL parsers do.
  if (!authority.empty() && authority.back() == ':') authority.remove_suffix(1);
  return lowered(scheme) + "://" + lowered(authority);
}

bool is_app_url(std::string_view url) { return lowered(scheme_of(url)) == kAppScheme; }

}  // namespace tavro::platform
