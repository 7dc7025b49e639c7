// Sanitising free text for the one-line entries of the diagnostic log.
#pragma once

#include <string>
#include <string_view>

namespace tavro::diagnostics {

inline constexpr std::size_t kLogFieldMaxChars = 240;

// At most 240 Unicode scalar values; control characters (C0, DEL, C1) and double quotes become
// blanks; "…" is appended when the text was longer. Invalid UTF-8 bytes count as one character
// each and become U+FFFD, so a field is always valid UTF-8.
std::string sanitize_log_field(std::string_view text);

}  // namespace tavro::diagnostics
