// Serving the embedded front end: what a web view gets for each path.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "context/asset_table.hpp"
#include "context/embedded_web_dist.hpp"
#include "context/policies.hpp"

namespace tavro::context {
namespace {

namespace fs = std::filesystem;

// Drops the leading '/' so the site path joins under the build output directory; a missing file
// yields an empty vector.
std::vector<std::uint8_t> built_bytes(std::string_view site_path) {
  std::ifstream in(fs::path(build_settings::kEmbeddedWebDist) / site_path.substr(1),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Query strings and fragments are ignored when looking up the asset, and the page carries the
// release policy, 260 characters as built.
TEST(AssetServing, IndexPageIsTheBuiltPageUnderTheReleasePolicy) {
  for (const char* path : {"/index.html", "/index.html?window=bar", "/index.html?window=workspace",
                           "/index.html#top"}) {
    SCOPED_TRACE(path);
    const auto asset = serve_asset(path);
    ASSERT_TRUE(asset.has_value());
    EXPECT_EQ(asset->bytes, built_bytes("/index.html"));
    EXPECT_EQ(asset->content_type, "text/html; charset=utf-8");
    ASSERT_TRUE(asset->content_security_policy.has_value());
    EXPECT_EQ(*asset->content_security_policy, kReleasePolicy);
    EXPECT_EQ(asset->content_security_policy->size(), 260u);
  }
}

TEST(AssetServing, EveryBuiltFileIsServedAsBuilt) {
  std::set<std::string> built;
  const fs::path root(build_settings::kEmbeddedWebDist);
  // Each regular file under the build output becomes a site path such as /assets/x.js, with
  // forward slashes on every platform.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) {
      built.insert("/" + entry.path().lexically_relative(root).generic_string());
    }
  }
  const AssetTable table;
  std::set<std::string> embedded;
  for (const auto& asset : table.entries()) embedded.emplace(asset.path);
  // The embedded table and the build output must list the same paths, none missing and none extra.
  EXPECT_EQ(embedded, built);
  for (const auto& path : built) {
    const auto asset = serve_asset(path);
    ASSERT_TRUE(asset.has_value()) << path;
    EXPECT_EQ(asset->bytes, built_bytes(path)) << path;
    // Only HTML pages carry a content security policy.
    EXPECT_EQ(asset->content_security_policy.has_value(), path.ends_with(".html")) << path;
  }
}

// Lookup is exact and case-sensitive: there is no default page for "/", no path normalising, no
// trailing slash, and a query without a path matches nothing.
TEST(AssetServing, UnknownPathsGiveNoAsset) {
  for (const char* path : {"/", "", "index.html", "/INDEX.HTML", "/index.html/", "//index.html",
                           "/assets/../index.html", "/missing.js", "/index.htm", "?/index.html"}) {
    EXPECT_FALSE(serve_asset(path).has_value()) << path;
  }
}

// The type comes from the last extension, in any case; a dot in a directory name or in the query
// does not count, and an unknown or absent extension gives octet-stream.
TEST(AssetServing, ContentTypeFollowsTheExtension) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-4f2a.js", "text/javascript; charset=utf-8"},
      {"/assets/worker.MJS", "text/javascript; charset=utf-8"},
      {"/assets/index.css", "text/css; charset=utf-8"},
      {"/ocr/tesseract-core-simd.wasm", "application/wasm"},
      {"/ocr/eng.traineddata.gz", "application/gzip"},
      {"/assets/Inter-Bold.woff2", "font/woff2"},
      {"/assets/mascot.png", "image/png"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/ocr/LICENSE", "application/octet-stream"},
      {"/assets.v2/README", "application/octet-stream"},
      {"/index.html?x=a.png", "text/html; charset=utf-8"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

// Injected hashes come before the page's hashes, and both join script-src only; with none, the
// policy is unchanged.
TEST(AssetServing, ScriptHashesJoinTheScriptDirectiveOnly) {
  const std::array<std::string_view, 1> injected{"'sha256-AAAA'"};
  const std::array<std::string_view, 2> page{"'sha256-BBBB'", "'sha256-CCCC'"};
  EXPECT_EQ(policy_with_script_hashes(kReleasePolicy, {}, {}), kReleasePolicy);
  const std::string policy = policy_with_script_hashes(kReleasePolicy, injected, page);
  EXPECT_NE(policy.find("; script-src 'self' 'wasm-unsafe-eval' 'sha256-AAAA' 'sha256-BBBB' "
                        "'sha256-CCCC'; style-src 'self' 'unsafe-inline';"),
            std::string::npos)
      << policy;
  // Each hash text is 13 characters plus a separating space, so three add 3 × 14 = 42 characters.
  EXPECT_EQ(policy.size(), kReleasePolicy.size() + 3 * 14);
  // A directive that only ends in "script-src" is not the script rule.
  EXPECT_EQ(policy_with_script_hashes("worker-script-src 'self'; script-src 'self'", injected, {}),
            "worker-script-src 'self'; script-src 'self' 'sha256-AAAA'");
}

// A table built here, to show what happens with data the build did not produce.
struct HandMadeTable {
  // Compresses plain with Brotli at quality 5, window 22, text mode, into a buffer sized for the
  // worst case, then shrinks it to the size written.
  explicit HandMadeTable(const std::string& plain) : plain(plain) {
    compressed.resize(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = compressed.size();
    EXPECT_TRUE(BrotliEncoderCompress(5, 22, BROTLI_MODE_TEXT, plain.size(),
                                      reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                                      compressed.data()));
    compressed.resize(size);
  }
  // Rebuilds the single entry on each call with the given recorded size, so a test can record a
  // size other than the real one.
  AssetTable table(std::size_t recorded_size) {
    entries[0] = {"/page.html", 0, compressed.size(), recorded_size};
    return AssetTable(entries, compressed.data(), {}, pages);
  }
  std::string plain;
  std::vector<std::uint8_t> compressed;
  std::array<EmbeddedAsset, 1> entries{};
  // Hash of the page's inline script, handed to the table so serving can add it to that page's
  // policy.
  std::array<std::string_view, 1> page_hashes{
      "'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI='"};
  std::array<PageScriptHashes, 1> pages{{{"/page.html", page_hashes}}};
};

// The exact recorded size is served; a size off by one either way, or a stream missing its last
// byte, gives no asset.
TEST(AssetServing, DamagedDataGivesNoAsset) {
  HandMadeTable made("<!doctype html><p>Hallo</p>");
  EXPECT_TRUE(made.table(made.plain.size()).get("/page.html").has_value());
  // A stream longer or shorter than recorded, or cut short, is not served half-right.
  EXPECT_FALSE(made.table(made.plain.size() - 1).get("/page.html").has_value());
  EXPECT_FALSE(made.table(made.plain.size() + 1).get("/page.html").has_value());
  made.compressed.pop_back();  // cut short
  EXPECT_FALSE(made.table(made.plain.size()).get("/page.html").has_value());
}

TEST(AssetServing, APagesInlineScriptHashesReachItsPolicy) {
  HandMadeTable made("<script>alert(1)</script>");
  // The query after the path does not stop the page's hashes being found.
  const auto asset = serve_asset(made.table(made.plain.size()), "/page.html?window=bar");
  ASSERT_TRUE(asset.has_value());
  // The page hash ends script-src, right after 'wasm-unsafe-eval'.
  EXPECT_NE(asset->content_security_policy->find(
                "'wasm-unsafe-eval' 'sha256-bhHHL3z2vDgxUt0W3dWQOrprscmda2Y5pLsLg4GF+pI=';"),
            std::string::npos);
}

}  // namespace
}  // namespace tavro::context
