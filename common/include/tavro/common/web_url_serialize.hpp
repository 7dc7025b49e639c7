// Writing a parsed web URL back out the way browsers do (the WHATWG URL serialiser): dot
// segments of the path are removed, and path, query and fragment are percent-encoded with the
// sets of a special scheme. `parse_http_url` keeps these parts as written; this turns them
// into what a request actually goes to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tavro/common/bridge/web_url.hpp"

namespace tavro {

// The path as a browser holds it: "\" counts as "/", "." and ".." segments (also written
// "%2e") are resolved, and characters of the path percent-encode set are escaped. An empty
// path becomes "/".
std::string serialize_url_path(std::string_view raw_path);

// Only the percent-encoding of a path, segment handling aside: what a path without dot
// segments, backslashes, "%" and controls becomes once serialised.
std::string percent_encode_url_path(std::string_view path);

// The whole address as text ("href"): scheme, "://", credentials, host, port, path, query,
// fragment, each part serialised.
std::string serialize_url(const WebUrl& url);

// Resolves `reference`, which must begin with exactly one "/", against `base`: the result keeps
// scheme, credentials, host and port of the base and takes path, query and fragment from the
// reference, serialised. Like a browser, tabs and newlines in the reference are dropped and
// leading or trailing controls and spaces trimmed. Nothing when the reference does not begin
// with a single "/".
std::optional<WebUrl> resolve_path_reference(const WebUrl& base, std::string_view reference);

}  // namespace tavro
