// The helper's pure parts: command line, pixel size, names and the printed object.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "capture_name.hpp"
#include "helper_args.hpp"
#include "helper_output.hpp"
#include "pixel_size.hpp"

namespace tavro::capture_helper {
namespace {

struct ArgsCase {
  // One command line with the expected window and pid; nullopt means the flag was absent or its
  // value was rejected.
  std::vector<std::string_view> args;
  std::optional<std::uint32_t> window;
  std::optional<std::int32_t> pid;
};

TEST(HelperArgs, SelectsModeAndOwnerAsTheCommandLineSays) {
  // A window id is a decimal that fits 32 bits unsigned; a leading plus sign is allowed, but a
  // minus sign, trailing space or empty value is not. A pid covers the full signed 32-bit range,
  // words that are not flags are skipped, and only the first occurrence of each flag counts.
  const std::vector<ArgsCase> cases = {
      {{"--window", "4711", "--pid", "812"}, 4711u, 812},
      {{"--window", "4711"}, 4711u, std::nullopt},
      {{"--window", "x"}, std::nullopt, std::nullopt},
      {{"--window", "4711", "--pid", "x"}, 4711u, std::nullopt},
      {{"--window"}, std::nullopt, std::nullopt},
      {{}, std::nullopt, std::nullopt},
      {{"--window", "+4711", "--pid", "-5"}, 4711u, -5},
      {{"--window", "4294967295"}, 4294967295u, std::nullopt},
      {{"--window", "4294967296"}, std::nullopt, std::nullopt},
      {{"--window", "-1"}, std::nullopt, std::nullopt},
      {{"--window", "12 "}, std::nullopt, std::nullopt},
      {{"--window", ""}, std::nullopt, std::nullopt},
      {{"--pid", "2147483648", "--window", "1"}, 1u, std::nullopt},
      {{"--pid", "-2147483648", "--window", "1"}, 1u, std::numeric_limits<std::int32_t>::min()},
      // The first occurrence counts, even when its value does not parse.
      {{"--window", "7", "--window", "8"}, 7u, std::nullopt},
      {{"--window", "x", "--window", "8"}, std::nullopt, std::nullopt},
      {{"extra", "--window", "9", "--pid", "3", "--pid", "4"}, 9u, 3},
  };
  for (const auto& c : cases) {
    // Window and pid are parsed independently, so one failing leaves the other unaffected.
    const auto parsed = parse_helper_args(c.args);
    EXPECT_EQ(parsed.window, c.window) << ::testing::PrintToString(c.args);
    EXPECT_EQ(parsed.pid, c.pid) << ::testing::PrintToString(c.args);
  }
}

struct SizeCase {
  // Width and height are in logical units; each is multiplied by scale and rounded to a whole
  // pixel count.
  double width;
  double height;
  double scale;
  std::optional<PixelSize> expected;
};

TEST(PixelSize, AcceptsUpToSixteenMebipixelsAndRefusesTheRest) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The product of the scaled sides may be at most 16,777,216 pixels. For example, 3000 × 2000 at
  // scale 2 gives 6000 × 4000 = 24,000,000, which is refused. Either side may reach the limit if
  // the other is 1.
  const std::vector<SizeCase> cases = {
      {2000, 1200, 1, PixelSize{2000, 1200}},
      {2000, 1200, 2, PixelSize{4000, 2400}},
      {3000, 2000, 2, std::nullopt},
      {4096, 4096, 1, PixelSize{4096, 4096}},
      {4096, 4097, 1, std::nullopt},
      {16'777'216, 1, 1, PixelSize{16'777'216, 1}},
      {16'777'217, 1, 1, std::nullopt},
      {0.5, 0.5, 1, PixelSize{1, 1}},  // halves away from zero
      {0.49, 10, 1, std::nullopt},
      {0, 10, 1, std::nullopt},
      {-10, 10, 1, std::nullopt},
      {nan, 10, 1, std::nullopt},
      {10, 10, nan, std::nullopt},
      {inf, 10, 1, std::nullopt},
      {1e30, 1e30, 1, std::nullopt},  // does not fit 64 bits
      {4e9, 4e9, 1, std::nullopt},    // the product would overflow 32 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_pixel_size(c.width, c.height, c.scale), c.expected)
        << c.width << " x " << c.height << " @ " << c.scale;
  }
}

TEST(CaptureName, JoinsApplicationAndTitleOnlyWhenBothArePresent) {
  // Only when both parts are non-empty are they joined by space, en dash, space; otherwise the
  // non-empty one, or an empty string, is returned.
  EXPECT_EQ(capture_name("Firefox", "Vorlesung 3"), "Firefox \u2013 Vorlesung 3");
  EXPECT_EQ(capture_name("", "Nur Titel"), "Nur Titel");
  EXPECT_EQ(capture_name("Evince", ""), "Evince");
  EXPECT_EQ(capture_name("", ""), "");
}

TEST(CaptureName, CutsAtTwoHundredFortyGraphemeClusters) {
  // "e" with a combining acute: two code points, one cluster.
  std::string combining;
  for (int i = 0; i < 300; ++i) combining += "e\u0301";
  const auto cut = cut_graphemes(combining, 240);
  // Each cluster of "e" plus U+0301 is 3 bytes in UTF-8, so 240 kept clusters make 720 bytes.
  EXPECT_EQ(cut.size(), 240u * 3);
  EXPECT_EQ(cut.substr(cut.size() - 3), "e\u0301");  // the mark stays with its letter

  // A family emoji joined by zero-width joiners is one cluster; a flag is two regional
  // indicators that form one.
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string flag = "\U0001F1E9\U0001F1EA";
  std::string emoji;
  for (int i = 0; i < 130; ++i) emoji += family + flag;
  // Each repeat is two clusters, so 130 repeats make 260 clusters, and the cut keeps 120 whole
  // repeats.
  EXPECT_EQ(cut_graphemes(emoji, 240).size(), 120u * (family.size() + flag.size()));

  EXPECT_EQ(capture_name(std::string(300, 'a'), "").size(), 240u);
  // The cut applies after joining: 236 letters, space, dash, space and "T" make exactly 240
  // clusters.
  EXPECT_EQ(capture_name(std::string(236, 'a'), "Titel"), std::string(236, 'a') + " \u2013 T");
}

TEST(CaptureName, ReplacesBytesThatAreNotUtf8) {
  // Each byte that is not valid UTF-8 becomes one U+FFFD.
  EXPECT_EQ(cut_graphemes("Caf\xE9 \xFF", 240), "Caf\uFFFD \uFFFD");
  EXPECT_EQ(cut_graphemes("", 240), "");
}

TEST(HelperOutput, WritesTheThreeShapesCompactly) {
  EXPECT_EQ(write_cancelled(), R"({"ok":true,"cancelled":true})");
  EXPECT_EQ(write_failure(FailureCode::kPermission), R"({"ok":false,"code":"CAPTURE_PERMISSION"})");
  EXPECT_EQ(write_failure(FailureCode::kFailed), R"({"ok":false,"code":"CAPTURE_FAILED"})");
  EXPECT_EQ(write_failure(FailureCode::kSize), R"({"ok":false,"code":"CAPTURE_SIZE"})");
  EXPECT_EQ(write_failure(FailureCode::kTimeout), R"({"ok":false,"code":"CAPTURE_TIMEOUT"})");

  // The four image bytes 1, 2, 3, 4 come out base64-encoded under "png".
  CaptureSuccess success{
      {1, 2, 3, 4}, 640, 480, "2025-03-14T09:26:53Z", "A \"quoted\" \u2013 name"};
  const auto text = write_success(success);
  // The object must fit on one line, with no newline.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  const auto object = nlohmann::json::parse(text);
  EXPECT_EQ(object,
            nlohmann::json::parse(R"({"ok":true,"cancelled":false,"png":"AQIDBA==","width":640,)"
                                  R"("height":480,"capturedAt":"2025-03-14T09:26:53Z",)"
                                  R"("name":"A \"quoted\" \u2013 name"})"));
  success.name.reset();
  // An absent name drops the key entirely rather than writing null.
  EXPECT_FALSE(nlohmann::json::parse(write_success(success)).contains("name"));
}

TEST(HelperOutput, Base64AndTimeFollowTheirStandards) {
  // Base64 with padding to a multiple of four characters; 0xfb 0xff shows the + and / letters of
  // the standard alphabet.
  EXPECT_EQ(base64_encode({}), "");
  EXPECT_EQ(base64_encode({'f'}), "Zg==");
  EXPECT_EQ(base64_encode({'f', 'o'}), "Zm8=");
  EXPECT_EQ(base64_encode({'f', 'o', 'o'}), "Zm9v");
  EXPECT_EQ(base64_encode({0xfb, 0xff}), "+/8=");
  // Unix seconds are printed in UTC to whole seconds with a trailing Z.
  EXPECT_EQ(internet_date_time(1741944413), "2025-03-14T09:26:53Z");
}

}  // namespace
}  // namespace tavro::capture_helper
