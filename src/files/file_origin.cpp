/*
 * Turns a FileOrigin into compact JSON by hand, seals it under a key for the file-origin use and
 * encodes the container as base64 to form a token; opening reverses each step and then checks the
 * values. The writer emits four keys in a fixed order into SecretBytes, and the reader accepts
 * exactly those keys. Both directions check the path shape and the token length.
 */
#include "files/file_origin.hpp"

#include <charconv>

#include "files/file_errors.hpp"
#include "tavro/common/base64.hpp"
#include "tavro/common/sealed_container.hpp"
#include "tavro/common/strict_json.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::files {
namespace {

void append(SecretBytes& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

// Twenty characters hold the largest 64-bit value, 18,446,744,073,709,551,615, so to_chars cannot
// run out of room.
void append_number(SecretBytes& out, std::uint64_t value) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  append(out, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Only quote, backslash and bytes below 0x20 are escaped; bytes from 0x80 upward pass through as
// they are, and seal_origin_token checks the path as UTF-8 before writing.
void append_json_string(SecretBytes& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<std::uint8_t>(c));
    } else if (byte < 0x20) {
      append(out, "\\u00");
      out.push_back(static_cast<std::uint8_t>(kHex[byte >> 4]));
      out.push_back(static_cast<std::uint8_t>(kHex[byte & 0x0F]));
    } else {
      out.push_back(byte);
    }
  }
  out.push_back('"');
}

// Exactly 32 elements are required, and the first element read_json_u8 refuses ends the read with
// that error.
Result<store::Sha256Digest> read_digest(const nlohmann::json& value) {
  if (!value.is_array() || value.size() != 32) {
    return json_invalid("expected an array of 32 bytes, found " + describe_json_value(value));
  }
  store::Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i) {
    auto byte = read_json_u8(value[i]);
    if (!byte) return std::move(byte).error();
    digest[i] = *byte;
  }
  return digest;
}

}  // namespace

bool is_usable_origin_path(std::string_view path) noexcept {
  return !path.empty() && path.size() <= kOriginPathLimit && path.front() == '/' &&
         path.find('\0') == std::string_view::npos && is_valid_utf8(path);
}

SecretBytes write_file_origin_json(const FileOrigin& origin) {
  SecretBytes out;
  out.reserve(128);
  append(out, "{\"version\":");
  append_number(out, origin.version);
  append(out, ",\"canonicalPath\":");
  append_json_string(out, origin.canonical_path);
  append(out, ",\"sha256\":[");
  for (std::size_t i = 0; i < origin.sha256.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_number(out, origin.sha256[i]);
  }
  append(out, "],\"byteLength\":");
  append_number(out, origin.byte_length);
  out.push_back('}');
  return out;
}

Result<FileOrigin> read_file_origin_json(std::string_view text) {
  auto value = parse_json_strict(text);
  if (!value) return source_origin_invalid_error();
  // The field reads below are not checked one by one; only finish decides, and any failure it
  // reports becomes SOURCE_ORIGIN_INVALID.
  RecordReader reader(*value, "FileOrigin", {"version", "canonicalPath", "sha256", "byteLength"});
  FileOrigin origin;
  origin.version = reader.u8("version");
  origin.canonical_path = reader.string("canonicalPath");
  origin.sha256 = reader.required("sha256", read_digest);
  origin.byte_length = reader.u64("byteLength");
  if (!reader.finish()) return source_origin_invalid_error();
  return origin;
}

Result<std::string> seal_origin_token(const FileOrigin& origin, ByteView key) {
  if (!is_usable_origin_path(origin.canonical_path)) return source_origin_invalid_error();
  const SecretBytes plaintext = write_file_origin_json(origin);
  auto sealed = seal_container(plaintext, key, as_byte_view(sealed_use::kFileOrigin));
  if (!sealed) return std::move(sealed).error();
  // The limit is applied to the base64 length, the same measure open_origin_token checks first.
  if (base64_encoded_size(sealed->size()) > kOriginTokenLimit) {
    return source_origin_invalid_error();
  }
  return base64_encode(*sealed);
}

Result<FileOrigin> open_origin_token(std::string_view token, ByteView key) {
  if (token.empty() || token.size() > kOriginTokenLimit) return source_origin_invalid_error();
  auto container = base64_decode(token);
  if (!container) return source_origin_invalid_error();
  auto plaintext = open_container(*container, key, as_byte_view(sealed_use::kFileOrigin));
  if (!plaintext) return source_origin_invalid_error();
  auto origin = read_file_origin_json(as_text_view(*plaintext));
  if (!origin) return origin;
  // Sealing checks only the path, so version and length are checked here after the container
  // opened; a length of 0 or above 26,214,400 is refused.
  if (origin->version != 1 || !is_usable_origin_path(origin->canonical_path) ||
      origin->byte_length < 1 || origin->byte_length > kImportFileLimit) {
    return source_origin_invalid_error();
  }
  return origin;
}

}  // namespace tavro::files
