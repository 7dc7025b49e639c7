/*
 * Serves the front end compiled into the program from a table sorted by path. find and
 * page_script_hashes locate entries by binary search, get inflates one Brotli stream into a buffer
 * of exactly the recorded size, and content_type_for picks a type from the file extension.
 * serve_asset puts these together per request and, for HTML only, adds the injected and per-page
 * script hashes to the script-src directive of the release policy. The overload without a table
 * builds one static table from the generated data on its first call and reuses it afterwards.
 */
#include "context/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "context/policies.hpp"

namespace tavro::context {

namespace {

// Comparator for lower_bound; it orders the same way string_view's operator< does, so the entries
// must be sorted byte-wise by path.
bool path_less(const EmbeddedAsset& entry, std::string_view path) { return entry.path < path; }

// The size check comes first, so std::equal never reads past the end of b; characters go through
// unsigned char because tolower is undefined for negative values.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A dot before the last slash belongs to a folder name: "/a.b/c" gives "" while "/img/Logo.PNG"
// gives "PNG", and "/file." gives "".
std::string_view extension_of(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

}  // namespace

AssetTable::AssetTable()
    : AssetTable(generated::asset_entries(), generated::asset_blob(),
                 generated::injected_script_hashes(), generated::page_script_hashes()) {}

AssetTable::AssetTable(std::span<const EmbeddedAsset> entries, const unsigned char* blob,
                       std::span<const std::string_view> injected_script_hashes,
                       std::span<const PageScriptHashes> page_script_hashes)
    : entries_(entries),
      blob_(blob),
      injected_(injected_script_hashes),
      pages_(page_script_hashes) {}

// With neither character present find_first_of returns npos and substr keeps the whole path;
// "/index.html?v=2#top" becomes "/index.html".
std::string_view path_without_query(std::string_view path) {
  return path.substr(0, path.find_first_of("?#"));
}

const EmbeddedAsset* AssetTable::find(std::string_view path) const {
  path = path_without_query(path);
  // lower_bound returns the first entry not less than the path, so the equality test below rejects
  // a neighbour such as "/ab" when "/a" is asked for.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path, path_less);
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const {
  const EmbeddedAsset* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  // One spare byte: a stream that decodes to more than the recorded size is damaged, and
  // the decoder must have room to show it.
  std::vector<std::uint8_t> bytes(entry->size + 1);
  // decoded carries the buffer capacity in and the count of written bytes out.
  std::size_t decoded = bytes.size();
  const auto result = BrotliDecoderDecompress(entry->compressed_size, blob_ + entry->offset,
                                              &decoded, bytes.data());
  // A stream that decodes to fewer bytes than recorded is refused as well, not only one that
  // overruns. With size 100 the buffer holds 101 bytes, and any result other than exactly 100
  // gives nothing.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) return std::nullopt;
  bytes.resize(decoded);
  return bytes;
}

std::span<const std::string_view> AssetTable::page_script_hashes(std::string_view path) const {
  path = path_without_query(path);
  // The same exact-match search as find, over the page hash table; an unknown page gives an empty
  // span, so only the injected hashes are added.
  const auto it = std::lower_bound(
      pages_.begin(), pages_.end(), path,
      [](const PageScriptHashes& page, std::string_view p) { return page.path < p; });
  if (it == pages_.end() || it->path != path) return {};
  return it->hashes;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"txt", "text/plain; charset=utf-8"},
      {"md", "text/markdown; charset=utf-8"},
      {"gz", "application/gzip"},
  }};
  // Every table extension is non-empty, so a path without an extension never matches and falls
  // through to the default type.
  const std::string_view extension = extension_of(path_without_query(path));
  for (const auto& [known, type] : kTypes) {
    if (equals_ignoring_case(extension, known)) return type;
  }
  return "application/octet-stream";
}

std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> injected,
                                      std::span<const std::string_view> page) {
  std::string out(policy);
  // With no hashes to add, the policy comes back unchanged.
  if (injected.empty() && page.empty()) return out;
  constexpr std::string_view kDirective = "script-src";
  std::size_t at = 0;
  // Looks for "script-src" as a whole directive name: it must start the string or follow a space
  // or ';' and end the string or precede a space or ';'. A name such as "script-src-elem" is
  // therefore skipped, because a '-' follows it.
  for (;;) {
    at = out.find(kDirective, at);
    if (at == std::string::npos) return out;  // no script rule to extend
    const bool starts_directive = at == 0 || out[at - 1] == ' ' || out[at - 1] == ';';
    const std::size_t after = at + kDirective.size();
    if (starts_directive && (after == out.size() || out[after] == ' ' || out[after] == ';')) break;
    at = after;
  }
  // The sources go just before the directive's closing ';', or at the end of the string when it is
  // the last directive.
  std::size_t end = out.find(';', at);
  if (end == std::string::npos) end = out.size();
  std::string sources;
  // Each source gets a leading space, injected hashes first and page hashes after them.
  for (auto hash : injected) (sources += ' ') += hash;
  for (auto hash : page) (sources += ' ') += hash;
  out.insert(end, sources);
  return out;
}

std::optional<platform::Asset> serve_asset(const AssetTable& table, std::string_view path) {
  auto bytes = table.get(path);
  if (!bytes) return std::nullopt;
  platform::Asset asset;
  asset.bytes = std::move(*bytes);
  // The type comes from the full request path; content_type_for strips the query itself.
  asset.content_type = std::string(content_type_for(path));
  // Non-HTML assets keep content_security_policy at its default value.
  if (asset.content_type.starts_with("text/html")) {
    asset.content_security_policy = policy_with_script_hashes(
        kReleasePolicy, table.injected_script_hashes(), table.page_script_hashes(path));
  }
  return asset;
}

std::optional<platform::Asset> serve_asset(std::string_view path) {
  // A function-local static is initialised once, on the first call, and that initialisation is
  // thread-safe.
  static const AssetTable kEmbedded;
  return serve_asset(kEmbedded, path);
}

}  // namespace tavro::context
