// Path texts as the import and export commands read them: canonical forms, the last
// component, the extension, and a path shown back to the page.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "tavro/common/result.hpp"

namespace tavro::files {

// The canonical absolute form (links, "." and ".." resolved) of an existing path; nothing when
// it cannot be resolved, with the system's reason in `error` when given. A path holding a zero
// byte is refused (EINVAL) rather than cut short at it.
std::optional<std::string> canonical_path(std::string_view path, int* error = nullptr);

// The text after the last "/" (the whole text when there is none); empty for "a/".
std::string_view last_component(std::string_view path) noexcept;

// The text after the last "." of `name`; nothing when there is no dot or the only dot leads
// the name (".profile"). "notes." has the empty extension.
std::optional<std::string_view> extension_of(std::string_view name) noexcept;

std::string ascii_lower(std::string_view text);

// A save target resolved for comparison with an imported file: canonical when it exists;
// when it does not exist (or may not be looked at), its canonical folder plus its own name.
// FILE_IO when neither works or the target has no folder or no name.
Result<std::filesystem::path> resolve_target(const std::filesystem::path& target);

// Whether two resolved paths name the same place: the same bytes, or the same components.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// The bytes as text, each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tavro::files
