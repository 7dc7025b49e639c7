/*
 * Tests resolve_cloud_route, which turns a service name, a request path and an HTTP method into a
 * target URL under the configured base address, and it also tests has_unsafe_segment. A table pins
 * the error code for each input: an unknown or miscased service, a malformed, encoded or
 * control-laden path, or a method and path pair outside the allowed list. Further tests check that
 * the resolved URL keeps only the origin of the base address. They also check that the base
 * address is judged before the path, and which path segments count as unsafe.
 */
#include "cloud/cloud_route.hpp"

#include <gtest/gtest.h>

#include "tavro/common/web_url_serialize.hpp"

namespace tavro::cloud {
namespace {

constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

app::NativeSettings configured() {
  app::NativeSettings settings;
  settings.api_url = "https://api.example.org/prefix";
  settings.supabase_url = "https://login.example.org";
  return settings;
}

// Folds success into "OK" so each table row compares a single string.
std::string code_of(const Result<WebUrl>& result) {
  return result.ok() ? "OK" : std::string(result.error().code);
}

// Service and method names match case-sensitively: "API" and "Supabase" give SERVICE_DENIED, and
// "get" gives ROUTE_DENIED. A trailing slash ("/v1/usage/") is a route miss, not a path error.
TEST(CloudRoute, AllowsOnlyTheListedRoutes) {
  const std::string uuid = kUuid;
  struct Case {
    std::string service, method, path, code;
  };
  // Percent-escapes are refused in the path ("%75") but pass in the query ("%2D", "%C3%BC"). A
  // document id passes with hyphens, in braces, after "urn:uuid:", or as 32 hex digits with an
  // uppercase one. The NUL case is built with an explicit length of 13 so the NUL byte stays in
  // the string. A space inside a query passes, but a trailing space, a tab or a control byte
  // anywhere is refused, and so is a space in the path.
  const Case cases[] = {
      {"API", "GET", "/v1/usage", "SERVICE_DENIED"},
      {"Supabase", "GET", "/rest/v1/x", "SERVICE_DENIED"},
      {"files", "GET", "", "SERVICE_DENIED"},
      {"api", "GET", "v1/usage", "PATH_DENIED"},
      {"api", "GET", "//v1/usage", "PATH_DENIED"},
      {"api", "GET", "/v1/usage#top", "PATH_DENIED"},
      {"api", "GET", "/v1\\usage", "PATH_DENIED"},
      {"api", "GET", std::string("/v1/usage?a=\0", 13), "PATH_DENIED"},
      {"api", "GET", "/v1/./usage", "PATH_DENIED"},
      {"api", "GET", "/v1/x/../usage", "PATH_DENIED"},
      {"api", "GET", "/v1/%75sage", "PATH_DENIED"},
      {"api", "GET", "/v1/usage?from=2024%2D01", "OK"},
      {"api", "GET", "/v1/usage/", "ROUTE_DENIED"},
      {"api", "POST", "/v1/tasks", "OK"},
      {"api", "GET", "/v1/tasks", "ROUTE_DENIED"},
      {"api", "POST", "/v1/tasks/" + uuid + "/cancel", "OK"},
      {"api", "POST", "/v1/tasks/not-a-uuid/cancel", "ROUTE_DENIED"},
      {"api", "GET", "/v1/documents/" + uuid, "OK"},
      {"api", "PUT", "/v1/documents/{" + uuid + "}", "OK"},
      {"api", "GET", "/v1/documents/urn:uuid:" + uuid, "OK"},
      {"api", "GET", "/v1/documents/0f8fad5bd9cb469fa16570867728950E", "OK"},
      {"api", "DELETE", "/v1/documents/" + uuid, "ROUTE_DENIED"},
      {"api", "GET", "/v1/documents/", "ROUTE_DENIED"},
      {"api", "GET", "/v1/account/export", "OK"},
      {"api", "PATCH", "/v1/account/retention", "ROUTE_DENIED"},
      {"api", "PUT", "/v1/account/retention", "OK"},
      {"api", "GET", "/v1/account/data", "ROUTE_DENIED"},
      {"api", "DELETE", "/v1/account/data", "OK"},
      {"api", "get", "/v1/usage", "ROUTE_DENIED"},
      {"supabase", "OPTIONS", "/auth/v1/token", "ROUTE_DENIED"},
      {"supabase", "TRACE", "/auth/v1/token", "ROUTE_DENIED"},
      {"supabase", "GET", "/auth/v1", "ROUTE_DENIED"},
      {"supabase", "POST", "/auth/v1/token?grant_type=password", "OK"},
      {"supabase", "GET", "/rest/v1/docs?select=*&title=eq.%C3%BC", "OK"},
      {"supabase", "HEAD", "/storage/v1/object/x", "OK"},
      // URL resolution drops tabs and newlines and trims controls: refused before it could.
      {"supabase", "GET", "/auth/v1/.\t./.\t./admin/x", "PATH_DENIED"},
      {"supabase", "GET", "/auth/v1/.\n./.\r./admin/x", "PATH_DENIED"},
      {"supabase", "GET", "/auth/v1/x\x01", "PATH_DENIED"},
      {"supabase", "GET", "/auth/v1/a b", "PATH_DENIED"},
      {"supabase", "GET", "/auth/v1/a?b=\t", "PATH_DENIED"},
      {"api", "GET", "/v1/usage ", "PATH_DENIED"},
      {"api", "GET", "/v1/usage?q=a ", "PATH_DENIED"},
      {"api", "GET", "/v1/usage?q=a\x1f", "PATH_DENIED"},
      {"api", "GET", "/v1/usage?q=a b", "OK"},
      {"supabase", "GET", "/rest/v1/docs?title=eq.Zelle und Kern&select=*", "OK"},
  };
  // Settings are rebuilt for every case; the streamed text names the failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(code_of(resolve_cloud_route(configured(), c.service, c.path, c.method)), c.code)
        << c.service << " " << c.method << " " << c.path;
  }
}

TEST(CloudRoute, TargetKeepsTheBaseOriginAndTheCheckedPath) {
  auto target = resolve_cloud_route(configured(), "api", "/v1/usage?from=a'b", "GET");
  ASSERT_TRUE(target.ok());
  EXPECT_EQ(serialize_url(*target), "https://api.example.org/v1/usage?from=a%27b");
  auto spaced = resolve_cloud_route(configured(), "api", "/v1/usage?q=a b", "GET");
  ASSERT_TRUE(spaced.ok());
  EXPECT_EQ(serialize_url(*spaced), "https://api.example.org/v1/usage?q=a%20b");
  auto braces =
      resolve_cloud_route(configured(), "api", std::string("/v1/documents/{") + kUuid + "}", "GET");
  ASSERT_TRUE(braces.ok());
  EXPECT_EQ(braces->path, std::string("/v1/documents/%7B") + kUuid + "%7D");
}

TEST(CloudRoute, ChecksTheServiceAddressFirst) {
  app::NativeSettings settings;
  EXPECT_EQ(code_of(resolve_cloud_route(settings, "api", "no slash", "GET")), "NOT_CONFIGURED");
  settings.api_url = "http://api.example.org";
  EXPECT_EQ(code_of(resolve_cloud_route(settings, "api", "/v1/usage", "GET")), "HTTPS_REQUIRED");
  settings.api_url = "https://localhost";
  EXPECT_EQ(code_of(resolve_cloud_route(settings, "api", "/v1/usage", "GET")), "HTTPS_REQUIRED");
}

// Empty segments from "//" and a "..." segment are allowed. A "." or ".." segment is flagged with
// or without a leading slash, and so is an encoded slash "%2F".
TEST(CloudRoute, UnsafeSegments) {
  EXPECT_FALSE(has_unsafe_segment("/rest/v1//x/"));
  EXPECT_TRUE(has_unsafe_segment("/a/."));
  EXPECT_TRUE(has_unsafe_segment("../a"));
  EXPECT_TRUE(has_unsafe_segment("/a%2F"));
  EXPECT_FALSE(has_unsafe_segment("/a/.../b"));
}

}  // namespace
}  // namespace tavro::cloud
