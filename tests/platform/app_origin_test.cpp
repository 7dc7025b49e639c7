/*
 * Checks origin_of and is_app_url over a table of URLs, then app_url, which joins a page path onto
 * the app origin. The table shows that the scheme and host are lower-cased, a port is kept, and
 * credentials, path, query and fragment are dropped, while a URL without scheme and authority gets
 * "null". is_app_url holds for the tavro scheme with any host, but not for a scheme that merely
 * begins with it.
 */
#include "platform/app_origin.hpp"

#include <gtest/gtest.h>

namespace tavro::platform {
namespace {

struct OriginCase {
  const char* url;
  const char* origin;
  bool app;
};

TEST(AppOrigin, OriginAndNavigationGuard) {
  const OriginCase cases[] = {
      {"tavro://localhost/index.html?window=bar", "tavro://localhost", true},
      {"TAVRO://LocalHost/", "tavro://localhost", true},
      {"tavro://localhost", "tavro://localhost", true},
      {"tavro://other/index.html", "tavro://other", true},  // our scheme, served only for localhost
      {"http://localhost:1420/", "http://localhost:1420", false},
      {"https://localhost/index.html", "https://localhost", false},
      {"http://ipc.localhost/", "http://ipc.localhost", false},
      {"https://user:pw@example.com:8443/x#y", "https://example.com:8443", false},
      {"http://example.com:/a", "http://example.com", false},
      {"file:///etc/passwd", "null", false},
      {"about:blank", "null", false},
      {"data:text/html,<p>x</p>", "null", false},
      {"blob:tavro://localhost/123", "null", false},
      {"javascript:alert(1)", "null", false},
      {"tavro-evil://localhost/", "tavro-evil://localhost", false},
      {"index.html", "null", false},
      {"", "null", false},
      {"1tavro://localhost/", "null", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(origin_of(c.url), c.origin) << c.url;
    EXPECT_EQ(is_app_url(c.url), c.app) << c.url;
  }
}

TEST(AppOrigin, AppUrlJoinsPagePath) {
  EXPECT_EQ(app_url("index.html?window=bar"), "tavro://localhost/index.html?window=bar");
  // A leading slash on the page path does not double the slash after the host.
  EXPECT_EQ(app_url("/index.html"), "tavro://localhost/index.html");
  // The origin of any built app URL is exactly kAppOrigin.
  EXPECT_EQ(origin_of(app_url("index.html?window=workspace")), kAppOrigin);
}

}  // namespace
}  // namespace tavro::platform
