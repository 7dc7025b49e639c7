#include "files/file_type.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tavro/common/utf8.hpp"

namespace tavro::files {
namespace {

using namespace std::string_view_literals;

bool starts_with(ByteView content, std::string_view signature, std::size_t offset = 0) {
  if (content.size() < offset + signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), content.begin() + offset,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Text as Windows editors save it: UTF-16 after its byte-order mark, every surrogate paired and
// no zero unit (a zero points to binary data, as a zero byte does in UTF-8).
bool is_utf16_text_with_bom(ByteView content) {
  const bool little = starts_with(content, "\xFF\xFE"sv);
  if (!little && !starts_with(content, "\xFE\xFF"sv)) return false;
  if (content.size() % 2 != 0) return false;
  bool expect_low = false;
  for (std::size_t at = 2; at < content.size(); at += 2) {
    const unsigned first = content[at];
    const unsigned second = content[at + 1];
    const unsigned unit = little ? (second << 8) | first : (first << 8) | second;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (unit == 0 || low != expect_low) return false;
    expect_low = high;
  }
  return !expect_low;
}

}  // namespace

bool content_proves_type(std::string_view extension, ByteView content) noexcept {
  using namespace std::string_view_literals;
  if (extension == "pdf") return starts_with(content, "%PDF-"sv);
  if (extension == "png") return starts_with(content, "\x89PNG\r\n\x1A\n"sv);
  if (extension == "jpg" || extension == "jpeg") return starts_with(content, "\xFF\xD8\xFF"sv);
  if (extension == "webp") {
    return content.size() >= 12 && starts_with(content, "RIFF"sv) &&
           starts_with(content, "WEBP"sv, 8);
  }
  if (extension == "docx" || extension == "xlsx") return starts_with(content, "PK\x03\x04"sv);
  if (extension == "md" || extension == "csv" || extension == "txt") {
    if (is_utf16_text_with_bom(content)) return true;
    const std::string_view text = as_text_view(content);
    return text.find('\0') == std::string_view::npos && is_valid_utf8(text);
  }
  return false;
}

bool looks_executable(ByteView content) noexcept {
  using namespace std::string_view_literals;
  return starts_with(content, "MZ"sv) || starts_with(content,
                                                     "\x7F"
                                                     "ELF"sv);
}

}  // namespace tavro::files
