// Reading one file from the user's disk into the workspace: a regular file of 1 to 25 MiB
// whose first bytes prove the type its extension names, never a program, answered with its
// display name, its bytes and a sealed origin token.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_origin.hpp"
#include "platform/command_request.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::files {

inline constexpr std::size_t kImportNameLimit = 240;  // characters

struct ImportedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> origin_token;
};

// The file at `path`, opened and recorded by its canonical path, named and typed by `path`
// as given (a link "notes.md" to "/x/y.txt" is Markdown named notes.md, its origin /x/y.txt).
// `key` is the workspace key; `english` picks the fallback name ("Document" / "Dokument")
// for a name that is not UTF-8. Failures: FILE_IO, FILE_SIZE, UNSUPPORTED_FILE,
// SOURCE_ORIGIN_INVALID, and the sealing's KEYCHAIN_UNAVAILABLE or STORE_ENCRYPT.
Result<ImportedFile> read_context_file(std::string_view path, ByteView key, bool english);

// The name a file is shown by: the last component of `path`, cut to 240 characters, or
// "Document" / "Dokument" when it is empty or not UTF-8.
std::string display_name(std::string_view path, bool english);

// FILE_IO about the file `name` whose path did not resolve with `error` (an errno value);
// with the reason "missing" when nothing is there any more.
NativeError unresolved_file_error(std::string name, int error);

// Standard base64 with padding, no line breaks.
std::string serialize_base64_bytes(ByteView bytes);

// The reply of the import commands: [{"name","bytes","originToken"}, ...] in this key order.
platform::Json write_imported_files(const std::vector<ImportedFile>& files);

}  // namespace tavro::files
