// The rules a browser capture must meet before the host sends it and again before the
// application shows it. Which rule failed is never told: every refusal is
// BROWSER_CAPTURE_INVALID.
#pragma once

#include <string_view>

#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/result.hpp"

namespace tavro::bridge {

// version 1; title 1..240 characters; url at most 2,048 bytes, an absolute http or https URL
// without user name or password; text 1..100,000 characters without NUL; scope "selection" or
// "accessible-page"; capturedAt an RFC 3339 date-time of at most 40 bytes.
Status check_browser_capture(const BrowserCapture& capture);

// The page address rule alone.
bool is_acceptable_capture_url(std::string_view url);

bool is_admitted_origin(std::string_view origin);

}  // namespace tavro::bridge
