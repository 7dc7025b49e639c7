#include "tavro/common/bridge/web_url.hpp"

#include <gtest/gtest.h>

namespace tavro {
namespace {

TEST(WebUrl, SplitsAndNormalisesLikeABrowser) {
  auto url = parse_http_url("  HTTPS://User:Pa%20ss@Example.ORG:0443/a/b?q=1#frag\n");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "User");
  EXPECT_EQ(url->password, "Pa%20ss");
  EXPECT_EQ(url->host, "example.org");
  EXPECT_FALSE(url->port.has_value());  // 443 is the default
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");

  auto bare = parse_http_url("http://h.example?#");
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->query, "");
  EXPECT_EQ(bare->fragment, "");
  EXPECT_EQ(parse_http_url("http://h.example:8080")->port, 8080);
  EXPECT_EQ(parse_http_url("http://h.example:80")->port, std::nullopt);
  EXPECT_EQ(parse_http_url("http://ex\tam\nple.org")->host, "example.org");
}

TEST(WebUrl, ParsesHostsLikeABrowser) {
  struct Case {
    const char* url;
    const char* host;  // nullptr: refused
  };
  const Case cases[] = {
      {"http://2130706433/", "127.0.0.1"},
      {"http://0x7f.1/", "127.0.0.1"},
      {"http://0177.0.0.1/", "127.0.0.1"},
      {"http://127.0.0.1./", "127.0.0.1"},
      {"http://4294967296/", nullptr},
      {"http://256.0.0.1/", nullptr},
      {"http://1.2.3.09/", nullptr},  // "09" is not octal
      {"http://a.09/", nullptr},      // ends in a number but is no IPv4 address
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"http://[::1::]/", nullptr},
      {"http://b%C3%BCcher.example/", "xn--bcher-kva.example"},
      {"http://BÜCHER.example/", "xn--bcher-kva.example"},
      {"http://xn--bcher-kva.example/", "xn--bcher-kva.example"},
      {"http://xn--a.example/", nullptr},  // invalid punycode
      {"http://-leading.example/", "-leading.example"},
      {"http://under_score.example/", "under_score.example"},
      {"http://a%00b.example/", nullptr},
      {"http://a<b.example/", nullptr},
      {"http://%zz.example/", nullptr},  // "%" stays and is forbidden in a domain
      {"http://example.org./", "example.org."},
  };
  for (const auto& c : cases) {
    auto url = parse_http_url(c.url);
    if (c.host == nullptr) {
      EXPECT_FALSE(url.has_value()) << c.url;
    } else {
      ASSERT_TRUE(url.has_value()) << c.url;
      EXPECT_EQ(url->host, c.host) << c.url;
    }
  }
}

TEST(WebUrl, ReadsOnlyTheWebSchemes) {
  for (const char* url : {"ws://example.org/", "ftp://example.org/", "file:///tmp/x",
                          "mailto:a@example.org", "data:text/plain,x", "1http://example.org/",
                          "ht tp://example.org/", "http//example.org/"}) {
    EXPECT_FALSE(parse_http_url(url).has_value()) << url;
  }
}

}  // namespace
}  // namespace tavro
