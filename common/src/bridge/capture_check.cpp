/*
 * Validates a parsed BrowserCapture field by field and compares a request origin with
 * kAdmittedOrigin byte for byte. Title and text lengths are counted in Unicode scalars, not bytes,
 * and ill-formed UTF-8 fails the count; the URL must parse as http or https without credentials.
 * Any failed rule yields the same invalid capture error.
 */
#include "tavro/common/bridge/capture_check.hpp"

#include "tavro/common/bridge/bridge_errors.hpp"
#include "tavro/common/bridge/web_url.hpp"
#include "tavro/common/rfc3339.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::bridge {
namespace {

bool scalar_count_within(std::string_view text, std::size_t min, std::size_t max) {
  const auto count = utf8_scalar_count(text);
  return count && *count >= min && *count <= max;
}

}  // namespace

bool is_acceptable_capture_url(std::string_view url) {
  // The byte limit comes first, so an overlong URL is never handed to the parser.
  if (url.size() > kUrlMaxBytes) return false;
  const auto parsed = parse_http_url(url);
  return parsed && parsed->username.empty() && parsed->password.empty();
}

bool is_admitted_origin(std::string_view origin) { return origin == kAdmittedOrigin; }

Status check_browser_capture(const BrowserCapture& capture) {
  const bool valid = capture.version == kCaptureVersion &&
                     scalar_count_within(capture.title, 1, kTitleMaxChars) &&
                     is_acceptable_capture_url(capture.url) &&
                     scalar_count_within(capture.text, 1, kTextMaxChars) &&
                     capture.text.find('\0') == std::string::npos &&
                     (capture.scope == kScopeSelection || capture.scope == kScopeAccessiblePage) &&
                     capture.captured_at.size() <= kCapturedAtMaxBytes &&
                     parse_rfc3339(capture.captured_at).has_value();
  if (!valid) return browser_capture_invalid_error();
  return Ok{};
}

}  // namespace tavro::bridge
