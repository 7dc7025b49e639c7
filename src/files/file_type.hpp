// Which files may be imported: the type named by the extension must be proven by the content's
// first bytes, and programs are never taken whatever their name says. A refusal says why, so
// the page can tell the student what to do about the file.
#pragma once

#include <optional>
#include <string_view>

#include "tavro/common/secret_bytes.hpp"

namespace tavro::files {

enum class TypeVerdict {
  kAccepted,
  kUnknownExtension,  // no extension, or one that is not imported
  kContentMismatch,   // the content is not the type the extension names
  kEncryptedOffice,   // a password-protected Word or Excel file (an encrypted OLE package)
  kTextEncoding,      // text in an old 8-bit encoding (Windows-1252, Latin-1, …), not UTF-8
  kBinaryText,        // a text name on content with zero bytes that is no UTF-16 text
  kProgram,           // a Windows or ELF program, whatever its name
};

// `extension` in small letters (pdf, png, jpg, jpeg, webp, docx, xlsx, md, csv, txt), or none.
// Text (md, csv, txt) is UTF-8 without zero bytes, or UTF-16 after its byte-order mark. A
// picture name (png, jpg, jpeg, webp) accepts any of the three picture formats: a PNG saved as
// .jpg is still a picture the page reads by its content.
TypeVerdict check_file_type(std::optional<std::string_view> extension, ByteView content) noexcept;

// The stable word the page maps to its text: "extension", "content", "encrypted", "encoding",
// "binary" or "program"; empty for an accepted file.
std::string_view refusal_reason(TypeVerdict verdict) noexcept;

}  // namespace tavro::files
