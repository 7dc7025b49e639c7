// Lookup and serving of the embedded front end. Files stay Brotli-compressed in the program
// and are decompressed per request, so memory follows the pages actually loaded.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/embedded_assets.hpp"
#include "platform/platform.hpp"

namespace tavro::context {

class AssetTable {
 public:
  // The assets compiled into this program.
  AssetTable();
  // Any table of the same form; entries and page hashes sorted by path, byte-wise.
  AssetTable(std::span<const EmbeddedAsset> entries, const unsigned char* blob,
             std::span<const std::string_view> injected_script_hashes,
             std::span<const PageScriptHashes> page_script_hashes);

  // Exact, case-sensitive lookup of a path from the site root; a query ("?…") or fragment
  // ("#…") is ignored.
  const EmbeddedAsset* find(std::string_view path) const;
  // The decompressed bytes, or nothing when the path is unknown or its data is damaged.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  std::span<const EmbeddedAsset> entries() const { return entries_; }
  std::span<const std::string_view> injected_script_hashes() const { return injected_; }
  // Hashes of the inline scripts of one page (empty for unknown pages).
  std::span<const std::string_view> page_script_hashes(std::string_view path) const;

 private:
  std::span<const EmbeddedAsset> entries_;
  const unsigned char* blob_;
  std::span<const std::string_view> injected_;
  std::span<const PageScriptHashes> pages_;
};

// The request path without its query and fragment.
std::string_view path_without_query(std::string_view path);

// Content type by file extension (case-insensitive); application/octet-stream otherwise.
std::string_view content_type_for(std::string_view path);

// The policy with the given sources appended to its script-src directive.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> injected,
                                      std::span<const std::string_view> page);

// Answers one page request: the decompressed asset with its content type and, for an HTML
// page, the release policy with the script hashes. Nothing for an unknown path.
std::optional<platform::Asset> serve_asset(const AssetTable& table, std::string_view path);
// The same over the assets compiled into this program.
std::optional<platform::Asset> serve_asset(std::string_view path);

}  // namespace tavro::context
