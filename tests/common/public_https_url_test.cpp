#include "tavro/common/public_https_url.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tavro/common/web_url_serialize.hpp"

namespace tavro {
namespace {

TEST(PublicHttpsUrl, AcceptsOnlyPublicHttpsAddresses) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"", true},
      {" ", false},
      {"https://api.example.org", true},
      {"https://api.example.org/some/path", true},
      {"http://api.example.org", false},
      {"HTTPS://API.example.org", true},
      {"https://user@api.example.org", false},
      {"https://:secret@api.example.org", false},
      {"https://api.example.org?", false},
      {"https://api.example.org?a=1", false},
      {"https://api.example.org#", false},
      {"https://api.example.org#top", false},
      {"https://api.example.org:443", true},
      {"https://api.example.org:8443", false},
      {"https://localhost", false},
      {"https://localhost.", false},
      {"https://a.b.localhost", false},
      {"https://printer.local", false},
      {"https://db.corp.internal", false},
      {"https://intranet", false},
      {"https://intranet.", false},
      {"https://api.example.org.", true},
      {"https://127.0.0.1", false},
      {"https://2130706433", false},
      {"https://8.8.8.8", false},
      {"https://[::1]", false},
      {"https://[2001:db8::1]", false},
      {"https://bücher.example", true},
      {"ftp://api.example.org", false},
      {"not a url", false},
  };
  for (const auto& c : cases) {
    const auto result = check_public_https_url(c.url);
    EXPECT_EQ(result.ok(), c.accepted) << c.url;
    if (!result.ok()) {
      EXPECT_EQ(result.error().code, "HTTPS_REQUIRED");
      EXPECT_EQ(result.error().message,
                "Konfiguriere eine öffentliche HTTPS-Adresse ohne Zugangsdaten, Query oder "
                "Fragment.");
    }
  }
}

TEST(PublicHttpsUrl, ExpectedOriginIsComparedByteForByte) {
  const auto url = parse_http_url("https://API.Example.org/base");
  ASSERT_TRUE(url);
  EXPECT_EQ(ascii_origin(*url), "https://api.example.org");
  EXPECT_TRUE(check_expected_origin(*url, "https://api.example.org").ok());
  for (const std::optional<std::string>& expected :
       {std::optional<std::string>{}, std::optional<std::string>{"https://API.Example.org"},
        std::optional<std::string>{"https://api.example.org/"},
        std::optional<std::string>{"https://api.example.org."}}) {
    const auto result = check_expected_origin(*url, expected);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, "NATIVE_ORIGIN_MISMATCH");
  }
  // A trailing dot stays in the origin.
  EXPECT_EQ(ascii_origin(*parse_http_url("https://api.example.org./")), "https://api.example.org.");
  EXPECT_EQ(normalize_origin("https://LOGIN.example.org/"), "https://login.example.org");
  EXPECT_EQ(normalize_origin(""), std::nullopt);
  EXPECT_EQ(normalize_origin("http://login.example.org"), std::nullopt);
}

// Host, address and origin of each fixture URL as Node's WHATWG parser gave them.
TEST(PublicHttpsUrl, ReadsAddressesLikeNode) {
  std::ifstream file(std::string(TAVRO_COMMON_FIXTURES) + "/url_differential.json");
  ASSERT_TRUE(file) << "fixture missing";
  const auto rows = nlohmann::json::parse(file);
  ASSERT_GE(rows.size(), 60u);
  for (const auto& row : rows) {
    const auto input = row["input"].get<std::string>();
    const auto url = parse_http_url(input);
    if (row["host"].is_null()) {
      EXPECT_FALSE(url.has_value()) << input;
      continue;
    }
    ASSERT_TRUE(url.has_value()) << input;
    EXPECT_EQ(url->host, row["host"].get<std::string>()) << input;
    EXPECT_EQ(serialize_url(*url), row["href"].get<std::string>()) << input;
    EXPECT_EQ(ascii_origin(*url), row["origin"].get<std::string>()) << input;
  }
}

TEST(WebUrlSerialize, ResolvesAPathAgainstABase) {
  const auto base = parse_http_url("https://api.example.org/prefix?x#y");
  ASSERT_TRUE(base);
  const auto target = resolve_path_reference(*base, "/v1/usage?from=a b");
  ASSERT_TRUE(target);
  EXPECT_EQ(serialize_url(*target), "https://api.example.org/v1/usage?from=a%20b");
  // Tabs and newlines vanish as in a browser, which is why callers compare the result's path.
  EXPECT_EQ(resolve_path_reference(*base, "/auth/v1/.\t./.\t./admin/x")->path, "/admin/x");
  EXPECT_FALSE(resolve_path_reference(*base, "//evil.example/x"));
  EXPECT_FALSE(resolve_path_reference(*base, "v1/usage"));
}

}  // namespace
}  // namespace tavro
