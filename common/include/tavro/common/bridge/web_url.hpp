// Absolute http and https URLs read the way browsers read them (the WHATWG URL rules): the
// scheme is lower-cased, any run of slashes or backslashes may follow it, credentials are
// split at the last "@", and the host goes through the browser host parser (percent-decoding,
// international names to punycode, IPv4 in any numeric notation, bracketed IPv6). A browser
// page address therefore passes here exactly when a browser would open it.
//
// Only the two web schemes are read; any other scheme gives nothing, like a parse failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

struct WebUrl {
  std::string scheme;    // "http" or "https"
  std::string username;  // percent-encoded as a browser keeps it; empty when absent
  std::string password;  // likewise
  std::string host;      // serialised: lower-case ASCII domain, dotted IPv4 or "[IPv6]"
  std::optional<std::uint16_t> port;    // absent when missing or the scheme's default
  std::string path;                     // the rest up to "?" or "#", as written
  std::optional<std::string> query;     // after "?", as written; present even when empty
  std::optional<std::string> fragment;  // after "#", as written; present even when empty
};

std::optional<WebUrl> parse_http_url(std::string_view text);

}  // namespace tavro
