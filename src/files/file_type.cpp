/*
 * Decides whether an imported file's content really is the type its lowercase extension names.
 * check_file_type sends the extension to type_rule, which picks a signature check, the
 * encrypted-Office probe or the text check. Only a verdict of kAccepted is then tested for program
 * headers, so a program saved as .txt becomes kProgram. refusal_reason turns each verdict into a
 * fixed word for the page.
 */
#include "files/file_type.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tavro/common/utf8.hpp"

namespace tavro::files {
namespace {

using namespace std::string_view_literals;

bool starts_with(ByteView content, std::string_view signature, std::size_t offset = 0) {
  // Too short for the signature at this offset gives false, so std::equal never reads past the
  // end; a 10-byte file fails the WEBP test at offset 8, which needs 12 bytes.
  if (content.size() < offset + signature.size()) return false;
  // Each char is cast to uint8_t before comparing, so bytes such as 0xFF match whether char is
  // signed or not.
  return std::equal(signature.begin(), signature.end(), content.begin() + offset,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool contains(ByteView content, std::string_view needle) {
  const auto found =
      std::search(content.begin(), content.end(), needle.begin(), needle.end(),
                  [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
  return found != content.end();
}

// Text as Windows editors save it: UTF-16 after its byte-order mark, every surrogate paired and
// no zero unit (a zero points to binary data, as a zero byte does in UTF-8).
bool is_utf16_text_with_bom(ByteView content) {
  const bool little = starts_with(content, "\xFF\xFE"sv);
  if (!little && !starts_with(content, "\xFE\xFF"sv)) return false;
  // An odd length can't be whole 16-bit units, and rejecting it also keeps content[at + 1] in
  // range.
  if (content.size() % 2 != 0) return false;
  bool expect_low = false;
  for (std::size_t at = 2; at < content.size(); at += 2) {
    const unsigned first = content[at];
    const unsigned second = content[at + 1];
    // Units start after the two-byte mark; in little-endian order the bytes 0x41 0x00 give unit
    // 0x0041.
    const unsigned unit = little ? (second << 8) | first : (first << 8) | second;
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    // A low surrogate is allowed only right after a high one, and after a high one only a low one
    // may follow.
    if (unit == 0 || low != expect_low) return false;
    expect_low = high;
  }
  // Text ending on a high surrogate has no partner and is refused.
  return !expect_low;
}

bool is_picture(ByteView content) {
  // The WEBP tag sits at offset 8, after the RIFF tag and its four-byte size.
  return starts_with(content, "\x89PNG\r\n\x1A\n"sv) || starts_with(content, "\xFF\xD8\xFF"sv) ||
         (starts_with(content, "RIFF"sv) && starts_with(content, "WEBP"sv, 8));
}

// Office encrypts a protected document into an OLE compound file whose directory names the
// streams EncryptionInfo and EncryptedPackage (names in UTF-16LE).
bool is_encrypted_office(ByteView content) {
  if (!starts_with(content, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return false;
  // The UTF-16LE stream name is searched for anywhere in the file, not at a fixed place.
  return contains(content, "E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0"sv);
}

TypeVerdict text_verdict(ByteView content) {
  // UTF-16 goes first because its ASCII characters carry zero bytes, which the next test would
  // call kBinaryText.
  if (is_utf16_text_with_bom(content)) return TypeVerdict::kAccepted;
  const std::string_view text = as_text_view(content);
  // A zero byte decides kBinaryText before UTF-8 validity is looked at.
  if (text.find('\0') != std::string_view::npos) return TypeVerdict::kBinaryText;
  return is_valid_utf8(text) ? TypeVerdict::kAccepted : TypeVerdict::kTextEncoding;
}

TypeVerdict type_rule(std::string_view extension, ByteView content) {
  const auto proven = [](bool ok) {
    return ok ? TypeVerdict::kAccepted : TypeVerdict::kContentMismatch;
  };
  if (extension == "pdf") return proven(starts_with(content, "%PDF-"sv));
  if (extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "webp") {
    return proven(is_picture(content));
  }
  if (extension == "docx" || extension == "xlsx") {
    // Tested before the ZIP signature: an encrypted docx is a compound file, not a ZIP, and would
    // otherwise only get kContentMismatch.
    if (is_encrypted_office(content)) return TypeVerdict::kEncryptedOffice;
    return proven(starts_with(content, "PK\x03\x04"sv));
  }
  if (extension == "md" || extension == "csv" || extension == "txt") return text_verdict(content);
  // Comparison is exact, so "PDF" in capitals ends here.
  return TypeVerdict::kUnknownExtension;
}

bool looks_executable(ByteView content) {
  // The literal is split because 'E' is a hex digit and "\x7FELF" would read as a single escape.
  return starts_with(content, "MZ"sv) || starts_with(content,
                                                     "\x7F"
                                                     "ELF"sv);
}

}  // namespace

TypeVerdict check_file_type(std::optional<std::string_view> extension, ByteView content) noexcept {
  if (!extension) return TypeVerdict::kUnknownExtension;
  const TypeVerdict verdict = type_rule(*extension, content);
  // A refusal passes through unchanged, so a .pdf starting with "MZ" reports kContentMismatch, not
  // kProgram.
  if (verdict != TypeVerdict::kAccepted) return verdict;
  return looks_executable(content) ? TypeVerdict::kProgram : TypeVerdict::kAccepted;
}

std::string_view refusal_reason(TypeVerdict verdict) noexcept {
  switch (verdict) {
    case TypeVerdict::kAccepted:
      return {};
    case TypeVerdict::kUnknownExtension:
      return "extension";
    case TypeVerdict::kContentMismatch:
      return "content";
    case TypeVerdict::kEncryptedOffice:
      return "encrypted";
    case TypeVerdict::kTextEncoding:
      return "encoding";
    case TypeVerdict::kBinaryText:
      return "binary";
    case TypeVerdict::kProgram:
      return "program";
  }
  // Reached only by a value outside the listed enumerators, such as one made by a cast.
  return "content";
}

}  // namespace tavro::files
