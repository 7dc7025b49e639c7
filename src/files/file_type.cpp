#include "files/file_type.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tavro/common/utf8.hpp"

namespace tavro::files {
namespace {

bool starts_with(ByteView content, std::string_view signature, std::size_t offset = 0) {
  if (content.size() < offset + signature.size()) return false;
  return std::equal(signature.begin(), signature.end(), content.begin() + offset,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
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
