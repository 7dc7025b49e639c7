/*
 * Validates the save_export arguments before any dialog opens: the name must pass length and
 * character checks and end in one of the seven listed extensions, and the content must come to at
 * most kExportSizeLimit bytes.
 */
#include "files/export_request.hpp"

#include <array>

#include "files/file_errors.hpp"
#include "tavro/common/base64.hpp"

namespace tavro::files {
namespace {

constexpr std::array<ExportFormat, 7> kExportFormats{{
    {"pdf", "PDF"},
    {"docx", "DOCX"},
    {"xlsx", "XLSX"},
    {"csv", "CSV"},
    {"md", "MD"},
    {"txt", "TXT"},
    {"json", "JSON"},
}};

constexpr std::string_view kOverLimit = "IPC bytes exceed the export limit";

}  // namespace

Result<ExportFormat> check_export_name(std::string_view name) {
  if (name.empty() || name.size() > kExportNameLimit) return export_name_error();
  // The explicit length 4 keeps the zero character in the set; a view built from the C string
  // alone would end before it.
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
    return export_name_error();
  }
  if (name.front() == '.' || name.back() == '.' || name.back() == ' ') return export_name_error();
  // The last dot decides, so "a.tar.pdf" gives "pdf"; the comparison is exact, so "a.PDF" fails
  // with EXPORT_FORMAT.
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return export_format_error();
  const std::string_view extension = name.substr(dot + 1);
  for (const auto& format : kExportFormats) {
    if (format.extension == extension) return format;
  }
  return export_format_error();
}

app::ReadResult<std::vector<std::uint8_t>> read_export_bytes(const nlohmann::json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // The text is measured before decoding, so oversized input is refused without allocating;
    // 89,478,488 characters can still decode to 67,108,866 bytes, hence the second check after
    // decoding.
    if (text.size() > kExportBase64Limit) return app::ReadError{std::string(kOverLimit)};
    const auto size = base64_decoded_size(text);
    if (!size) return app::ReadError{"invalid base64 bytes"};
    std::vector<std::uint8_t> bytes(*size);
    if (!base64_decode_to(text, bytes)) return app::ReadError{"invalid base64 bytes"};
    if (bytes.size() > kExportSizeLimit) return app::ReadError{std::string(kOverLimit)};
    return bytes;
  }
  if (value.is_array()) {
    // An array's element count is its byte count, so the limit is applied before any element is
    // read.
    if (value.size() > kExportSizeLimit) return app::ReadError{std::string(kOverLimit)};
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      const auto& element = value[i];
      // A number may be held as unsigned or signed; both kinds from 0 to 255 count, and the
      // refusal names the first failing index.
      const bool is_byte = (element.is_number_unsigned() && element.get<std::uint64_t>() <= 255) ||
                           (element.is_number_integer() && element.get<std::int64_t>() >= 0 &&
                            element.get<std::int64_t>() <= 255);
      if (!is_byte) {
        auto refusal = app::expected("an integer from 0 to 255", element);
        refusal.reason += " at index " + std::to_string(i);
        return refusal;
      }
      bytes.push_back(static_cast<std::uint8_t>(element.get<std::int64_t>()));
    }
    return bytes;
  }
  return app::expected("base64 text or an array of bytes", value);
}

}  // namespace tavro::files
