// FileOrigin: where an imported file lived, how long it was and its SHA-256, sealed under the
// workspace key into an origin token that only this installation can open. The page keeps the
// token with the imported source and hands it back when it saves a result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "store/sha256.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::files {

inline constexpr std::size_t kOriginPathLimit = 4'096;
inline constexpr std::size_t kOriginTokenLimit = 8'192;
inline constexpr std::uint64_t kImportFileLimit = 26'214'400;

struct FileOrigin {
  std::uint8_t version = 1;
  std::string canonical_path;
  store::Sha256Digest sha256{};
  std::uint64_t byte_length = 0;

  bool operator==(const FileOrigin&) const = default;
};

// Valid UTF-8, 1 to 4,096 bytes, beginning with "/", without a zero byte.
bool is_usable_origin_path(std::string_view path) noexcept;

// Compact JSON, keys in the order version, canonicalPath, sha256 (32 integers), byteLength,
// written into wiped memory.
SecretBytes write_file_origin_json(const FileOrigin& origin);

// One FileOrigin value read strictly: the object with exactly the four fields or the array of
// the four values, `sha256` exactly 32 integers 0 to 255, nothing after it but white space.
// Only the shape is checked here. SOURCE_ORIGIN_INVALID otherwise.
Result<FileOrigin> read_file_origin_json(std::string_view text);

// The base64 token of `origin` sealed under `key`. SOURCE_ORIGIN_INVALID for an unusable path
// or a token over 8,192 characters; the sealing's own failures as they are.
Result<std::string> seal_origin_token(const FileOrigin& origin, ByteView key);

// The FileOrigin inside a token, checked: version 1, a usable path, a length of 1 to
// 26,214,400. Every failure, whatever its cause, is SOURCE_ORIGIN_INVALID.
Result<FileOrigin> open_origin_token(std::string_view token, ByteView key);

}  // namespace tavro::files
