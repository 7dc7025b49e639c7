// Content-security-policy sources for scripts: the hash form that lets a page run one exact
// script, and the inline scripts of an HTML page that need it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavro::tools {

// "'sha256-<base64 of the SHA-256 digest>'" of exactly these bytes.
std::string sha256_source(std::string_view text);

// The sources of every inline script of a page, in page order: each <script> element (tag
// name in any letter case) without a src attribute, hashed over its exact content.
std::vector<std::string> inline_script_hashes(const std::string& html);

}  // namespace tavro::tools
