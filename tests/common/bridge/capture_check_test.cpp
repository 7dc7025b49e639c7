#include "tavro/common/bridge/capture_check.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tavro::bridge {
namespace {

BrowserCapture valid_capture() {
  return {
      1, "Titel", "https://example.org/a?b#c", "Inhalt", "2024-05-01T10:00:00Z", "accessible-page"};
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(CaptureCheck, ValidCaptureAndBothScopesPass) {
  auto capture = valid_capture();
  EXPECT_TRUE(check_browser_capture(capture).ok());
  capture.scope = "selection";
  EXPECT_TRUE(check_browser_capture(capture).ok());
}

struct FieldCase {
  const char* name;
  void (*change)(BrowserCapture&);
  bool accepted;
};

class CaptureFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(CaptureFieldTest, EnforcesLimits) {
  auto capture = valid_capture();
  GetParam().change(capture);
  auto status = check_browser_capture(capture);
  EXPECT_EQ(status.ok(), GetParam().accepted) << GetParam().name;
  if (!status) {
    EXPECT_EQ(status.error().code, "BROWSER_CAPTURE_INVALID");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CaptureFieldTest,
    testing::Values(
        FieldCase{"version 2", [](BrowserCapture& c) { c.version = 2; }, false},
        FieldCase{"version 0", [](BrowserCapture& c) { c.version = 0; }, false},
        FieldCase{"empty title", [](BrowserCapture& c) { c.title.clear(); }, false},
        // 240 characters of four bytes each: 960 bytes, still 240 characters.
        FieldCase{"240 four-byte characters",
                  [](BrowserCapture& c) { c.title = repeat("\xF0\x9F\x98\x80", 240); }, true},
        FieldCase{"241 characters", [](BrowserCapture& c) { c.title = repeat("ä", 241); }, false},
        FieldCase{"empty text", [](BrowserCapture& c) { c.text.clear(); }, false},
        FieldCase{"100000 characters", [](BrowserCapture& c) { c.text = repeat("ü", 100'000); },
                  true},
        FieldCase{"100001 characters", [](BrowserCapture& c) { c.text = repeat("a", 100'001); },
                  false},
        FieldCase{"NUL in text", [](BrowserCapture& c) { c.text = std::string("a\0b", 3); }, false},
        FieldCase{"scope page", [](BrowserCapture& c) { c.scope = "page"; }, false},
        FieldCase{"scope in capitals", [](BrowserCapture& c) { c.scope = "Selection"; }, false},
        FieldCase{"url of 2048 bytes",
                  [](BrowserCapture& c) { c.url = "https://example.org/" + repeat("a", 2028); },
                  true},
        FieldCase{"url of 2049 bytes",
                  [](BrowserCapture& c) { c.url = "https://example.org/" + repeat("a", 2029); },
                  false},
        FieldCase{
            "capturedAt of 40 bytes",
            [](BrowserCapture& c) { c.captured_at = "2024-05-01T10:00:00.1234567890123456789Z"; },
            true},
        FieldCase{
            "capturedAt of 41 bytes",
            [](BrowserCapture& c) { c.captured_at = "2024-05-01T10:00:00.12345678901234567890Z"; },
            false}),
    [](const testing::TestParamInfo<FieldCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(CaptureCheck, CapturedAtFollowsRfc3339) {
  struct Case {
    const char* text;
    bool accepted;
  };
  const Case cases[] = {
      {"2024-05-01T10:00:00Z", true},
      {"2024-05-01t10:00:00z", true},
      {"2024-05-01 10:00:00Z", true},  // any one separator character
      {"2024-05-01T10:00:00.5+02:00", true},
      {"2024-05-01T10:00:00-23:59", true},
      {"2024-02-29T00:00:00Z", true},
      {"2023-02-29T00:00:00Z", false},
      {"2024-04-31T00:00:00Z", false},
      {"2024-05-01T24:00:00Z", false},
      {"2024-05-01T10:60:00Z", false},
      {"2024-05-01T10:00:00", false},
      {"2024-05-01T10:00:00+0200", false},
      {"2024-05-01T10:00:00.Z", false},
      {"2024-5-01T10:00:00Z", false},
      {"2024-05-01T10:00:00Z ", false},
      // A leap second only at 23:59:60 UTC on the last day of a month.
      {"2016-12-31T23:59:60Z", true},
      {"2015-06-30T23:59:60Z", true},
      {"2017-01-01T00:59:60+01:00", true},
      {"2016-12-31T22:59:60Z", false},
      {"2016-12-30T23:59:60Z", false},
      {"2016-12-31T23:59:60+01:00", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto capture = valid_capture();
    capture.captured_at = c.text;
    EXPECT_EQ(check_browser_capture(capture).ok(), c.accepted) << '"' << c.text << '"';
  }
}

TEST(CaptureCheck, UrlMustBeWebAddressWithoutCredentials) {
  struct Case {
    const char* url;
    bool accepted;
  };
  const Case cases[] = {
      {"https://example.org/", true},
      {"http://example.org", true},
      {"HTTPS://EXAMPLE.ORG/Pfad", true},
      {"https:example.org", true},  // browsers add the slashes themselves
      {"https:\\\\example.org\\x", true},
      {"https://example.org:8443/x", true},
      {"https://münchen.de/", true},
      {"https://127.0.0.1/", true},
      {"https://[::1]:8080/", true},
      {"https://@example.org/", true},  // empty credentials are no credentials
      {"https://:@example.org/", true},
      {"ftp://example.org/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"about:blank", false},
      {"/relative/path", false},
      {"example.org", false},
      {"https://user@example.org/", false},
      {"https://:secret@example.org/", false},
      {"https://user:secret@example.org/", false},
      {"https://a@b@example.org/", false},
      {"https://", false},
      {"https://example.org:99999/", false},
      {"https://example.org:8o/", false},
      {"https://exa mple.org/", false},
      {"https://exa%2Fmple.org/", false},
      {"https://[::1/", false},
      {"https://1.2.3.4.5/", false},
      {"https://999.1.1.1/", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_acceptable_capture_url(c.url), c.accepted) << c.url;
  }
}

TEST(AdmittedOrigin, ComparedByteForByte) {
  EXPECT_TRUE(is_admitted_origin("chrome-extension://oliefakockbmfonffhbdecmdjghncigm/"));
  EXPECT_FALSE(is_admitted_origin("chrome-extension://oliefakockbmfonffhbdecmdjghncigm"));
  EXPECT_FALSE(is_admitted_origin("chrome-extension://OLIEFAKOCKBMFONFFHBDECMDJGHNCIGM/"));
  EXPECT_FALSE(is_admitted_origin("chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"));
  EXPECT_FALSE(is_admitted_origin("chrome-extension://oliefakockbmfonffhbdecmdjghncigm//"));
  EXPECT_FALSE(is_admitted_origin(""));
}

}  // namespace
}  // namespace tavro::bridge
