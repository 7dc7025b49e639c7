// What save_export accepts before any dialog: the suggested file name with its format, and
// the content, given as base64 text or as an array of bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/command_args.hpp"
#include "tavro/common/result.hpp"

namespace tavro::files {

inline constexpr std::size_t kExportNameLimit = 180;  // bytes
inline constexpr std::size_t kExportSizeLimit = 67'108'864;
// The base64 length of kExportSizeLimit bytes.
inline constexpr std::size_t kExportBase64Limit = 89'478'488;

struct ExportFormat {
  std::string_view extension;  // "pdf"
  std::string_view label;      // "PDF", the save dialog's filter
};

// The format named by the extension of `name` (exactly, small letters). EXPORT_NAME for a
// name of 0 or over 180 bytes, with "/", "\", ":" or a zero character, beginning with "." or
// ending with "." or a blank; then EXPORT_FORMAT.
Result<ExportFormat> check_export_name(std::string_view name);

// The reader of the `bytes` argument, with the command channel's refusal texts.
app::ReadResult<std::vector<std::uint8_t>> read_export_bytes(const nlohmann::json& value);

}  // namespace tavro::files
