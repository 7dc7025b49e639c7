// Which files may be imported: the type named by the extension must be proven by the content's
// first bytes, and programs are never taken whatever their name says.
#pragma once

#include <string_view>

#include "tavro/common/secret_bytes.hpp"

namespace tavro::files {

// `extension` in small letters (pdf, png, jpg, jpeg, webp, docx, xlsx, md, csv, txt). Any other
// extension is refused. Text (md, csv, txt) is UTF-8 without zero bytes, or UTF-16 after its
// byte-order mark.
bool content_proves_type(std::string_view extension, ByteView content) noexcept;

// Windows ("MZ") and ELF program headers.
bool looks_executable(ByteView content) noexcept;

}  // namespace tavro::files
