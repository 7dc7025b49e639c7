/*
 * Checks how release versions are parsed and ordered, how strictly manifests are read and written,
 * and how endpoint templates are expanded. Versions are parsed with parse_release_version before
 * compare_release_versions orders them. Manifests go through parse_release_manifest and
 * write_release_manifest as a round trip, and expand_endpoint works on the raw endpoint text.
 */
#include "tavro/common/update/release_manifest.hpp"

#include <gtest/gtest.h>

namespace tavro::update {
namespace {

// Numeric parts compare as numbers, so beta.2 < beta.11 and 1.2.0 < 1.10.0, and a pre-release
// sorts below its release; build metadata after '+' is ignored, so 1.2.0+build.5 equals 1.2.0.
TEST(ReleaseVersion, ComparesByPrecedence) {
  // Each is lower than the next.
  const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta",
                           "1.0.0-beta",  "1.0.0-beta.2",  "1.0.0-beta.11",
                           "1.0.0-rc.1",  "1.0.0",         "1.0.1",
                           "1.1.1",       "1.2.0",         "1.10.0",
                           "2.0.0",       "10.0.0"};
  // Compares each neighbouring pair in both directions; with 14 entries the last pair is indices
  // 12 and 13.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    const auto a = parse_release_version(ordered[i]);
    const auto b = parse_release_version(ordered[i + 1]);
    ASSERT_TRUE(a && b) << ordered[i];
    EXPECT_LT(compare_release_versions(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(compare_release_versions(*b, *a), 0);
  }
  EXPECT_EQ(compare_release_versions(*parse_release_version("1.2.0+build.5"),
                                     *parse_release_version("1.2.0")),
            0);
}

// Refused: too few or too many parts, leading zeros in a number or numeric pre-release part, empty
// pre-release or build parts, prefixes, suffixes, path-like text, and a number too large to hold,
// which is refused rather than wrapped.
TEST(ReleaseVersion, RefusesWhatIsNotAVersion) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3-a..b", "1.2.3+",
        "1.2.-3", "1.2.3 ", "../1.2.3", "1.2.3/x", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_release_version(text)) << text;
  }
}

// Notes may be null; unknown keys, repeated keys, the array form and trailing text are refused,
// and pub_date survives writing and reading back.
TEST(ReleaseManifest, ReadsOnlyTheAgreedObject) {
  const auto full = parse_release_manifest(
      R"({"version":"1.2.0","notes":"Neu","pub_date":"2026-12-01T10:00:00Z","url":"https://u/p","signature":"c2ln"})");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->version, "1.2.0");
  EXPECT_EQ(full->notes, "Neu");
  const auto lean = parse_release_manifest(
      R"({"version":"1.2.0","url":"https://u/p","signature":"", "notes":null})");
  ASSERT_TRUE(lean);
  EXPECT_FALSE(lean->notes);
  EXPECT_EQ(parse_release_manifest(write_release_manifest(*full))->pub_date, full->pub_date);

  for (const char* text : {
           R"({"url":"https://u/p","signature":"x"})",                            // no version
           R"({"version":"1.2","url":"https://u/p","signature":"x"})",            // bad version
           R"({"version":"1.2.0","url":"https://u/p","signature":"x","x":1})",    // unknown key
           R"({"version":"1.2.0","version":"1.3.0","url":"u","signature":"x"})",  // twice
           R"(["1.2.0",null,null,"u","x"])",                                      // array form
           R"({"version":"1.2.0","url":"u","signature":"x"} x)",
       }) {
    EXPECT_FALSE(parse_release_manifest(text)) << text;
  }
}

// Each known placeholder is replaced everywhere it occurs, repeats included, while unknown names
// and an unclosed "{{arch" are left as written.
TEST(ReleaseManifest, EndpointPlaceholdersAreFilledInTheRawText) {
  EXPECT_EQ(expand_endpoint("https://h/update/{{target}}/{{arch}}/{{current_version}}?x={{arch}}",
                            "linux", "x86_64", "1.1.1"),
            "https://h/update/linux/x86_64/1.1.1?x=x86_64");
  EXPECT_EQ(expand_endpoint("https://h/{{other}}/{{arch", "linux", "x86_64", "1"),
            "https://h/{{other}}/{{arch");
}

}  // namespace
}  // namespace tavro::update
