// The compressed front end compiled into the program, as written by tavro-embed-assets.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace tavro::context {

struct EmbeddedAsset {
  std::string_view path;  // from the site root, beginning with "/"
  std::size_t offset;     // into the blob
  std::size_t compressed_size;
  std::size_t size;  // after decompression
};

// Policy sources of a page's own inline scripts.
struct PageScriptHashes {
  std::string_view path;
  std::span<const std::string_view> hashes;
};

namespace generated {
std::span<const EmbeddedAsset> asset_entries();  // sorted by path, byte-wise
const unsigned char* asset_blob();
// Policy sources ('sha256-…') of scripts that pages run under the policy's script rule.
std::span<const std::string_view> injected_script_hashes();
std::span<const PageScriptHashes> page_script_hashes();  // sorted by path
}  // namespace generated

}  // namespace tavro::context
