// Reading the helper's answer into the capture commands' reply.
#include "capture/capture_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tavro/common/base64.hpp"

namespace tavro::capture {
namespace {

// A PNG signature and a few bytes: the reader checks no more than the signature.
const std::string kPngBase64 = "iVBORw0KGgoAAAANSUhEUg==";

// A success answer with png and capturedAt fixed. fields is pasted in raw, so it starts with a
// comma.
std::string success_with(const std::string& fields) {
  return R"({"ok":true,"cancelled":false,"png":")" + kPngBase64 +
         R"(","capturedAt":"2025-03-14T09:26:53Z")" + fields + "}";
}

// A normal end: the flags true, false, false, with the helper's output.
HelperExit exited(std::string output) { return HelperExit{true, false, false, std::move(output)}; }

// Gives OK or the error code, so table rows compare as text.
std::string code_of(const Result<std::optional<WindowCapture>>& result) {
  return result ? "OK" : std::string(result.error().code);
}

TEST(CaptureOutput, ReadsASuccessIntoTheReply) {
  // false picks German and true picks English, as PermissionSpeaksTheStudentsLanguage shows.
  const auto result = read_capture_output(
      exited(success_with(R"(,"width":1280,"height":720,"name":"Evince – Skript.pdf")")), false);
  ASSERT_TRUE(result.ok());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ(**result,
            (WindowCapture{"Evince – Skript.pdf", kPngBase64, "2025-03-14T09:26:53Z", 1280, 720}));
  // The reply renames png to bytes and adds scope snapshot and mime image/png.
  EXPECT_EQ(write_window_capture(*result).dump(),
            R"({"name":"Evince – Skript.pdf","bytes":")" + kPngBase64 +
                R"(","capturedAt":"2025-03-14T09:26:53Z","scope":"snapshot","width":1280,)"
                R"("height":720,"mime":"image/png"})");
}

TEST(CaptureOutput, CancelledPickerIsNull) {
  const auto result = read_capture_output(exited(R"({"ok":true,"cancelled":true})"), true);
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result->has_value());
  // A cancellation is written as JSON null.
  EXPECT_TRUE(write_window_capture(*result).is_null());
}

TEST(CaptureOutput, EveryOtherAnswerIsCaptureFailedExceptPermission) {
  // Seven bytes, fewer than the eight of a PNG signature.
  const std::string png_7 =
      base64_encode(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 13, 10, 26});
  // Valid base64 of 16 'x' bytes, which is not a PNG.
  const std::string not_png = base64_encode(std::vector<std::uint8_t>(16, 'x'));
  const std::string size = R"(,"width":1,"height":1)";
  struct Case {
    std::string output;
    const char* code;
  };
  // Only the exact CAPTURE_PERMISSION code passes through. All of these become CAPTURE_FAILED:
  // other codes or the code in lower case; ok as a string or missing; a success lacking png or
  // capturedAt, or with capturedAt not text; sizes that are fractional, negative, in exponent
  // form, past 32 bits, quoted or left out; a key given twice; trailing text; a short or non-PNG
  // image; base64 unpadded or in the URL alphabet. 4294967295, the 32-bit maximum, still passes.
  const std::vector<Case> cases = {
      {R"({"ok":false,"code":"CAPTURE_SIZE"})", "CAPTURE_FAILED"},
      {R"({"ok":false,"code":"CAPTURE_TIMEOUT"})", "CAPTURE_FAILED"},
      {R"({"ok":false})", "CAPTURE_FAILED"},
      {R"({"ok":"true","cancelled":true})", "CAPTURE_FAILED"},
      {R"({"cancelled":true})", "CAPTURE_FAILED"},
      {R"({"ok":false,"code":"capture_permission"})", "CAPTURE_FAILED"},
      {R"({"ok":false,"code":"CAPTURE_PERMISSION"})", "CAPTURE_PERMISSION"},
      {"", "CAPTURE_FAILED"},
      {"[]", "CAPTURE_FAILED"},
      {R"({"ok":true,"cancelled":false})", "CAPTURE_FAILED"},
      {R"({"ok":true} trailing)", "CAPTURE_FAILED"},
      {R"({"ok":true,"ok":true,"cancelled":true})", "CAPTURE_FAILED"},  // key twice
      {success_with(R"(,"width":1280.0,"height":720)"), "CAPTURE_FAILED"},
      {success_with(R"(,"width":-1,"height":720)"), "CAPTURE_FAILED"},
      {success_with(R"(,"width":1e3,"height":720)"), "CAPTURE_FAILED"},
      {success_with(R"(,"width":4294967296,"height":720)"), "CAPTURE_FAILED"},
      {success_with(R"(,"width":18446744073709551616,"height":720)"), "CAPTURE_FAILED"},
      {success_with(R"(,"width":"1280","height":720)"), "CAPTURE_FAILED"},
      {success_with(R"(,"height":720)"), "CAPTURE_FAILED"},
      {success_with(R"(,"width":4294967295,"height":720)"), "OK"},
      {R"({"ok":true,"png":")" + kPngBase64 + R"(","width":1,"height":1})", "CAPTURE_FAILED"},
      {R"({"ok":true,"png":")" + kPngBase64 + R"(","capturedAt":7,"width":1,"height":1})",
       "CAPTURE_FAILED"},
      {R"({"ok":true,"png":")" + png_7 + R"(","capturedAt":"t")" + size + "}", "CAPTURE_FAILED"},
      {R"({"ok":true,"png":")" + not_png + R"(","capturedAt":"t")" + size + "}", "CAPTURE_FAILED"},
      {R"({"ok":true,"png":"iVBORw0KGgoAAAANSUhEUg","capturedAt":"t")" + size + "}",
       "CAPTURE_FAILED"},  // unpadded
      {R"({"ok":true,"png":"iVBORw0K-_oAAAANSUhEUg==","capturedAt":"t")" + size + "}",
       "CAPTURE_FAILED"},  // URL alphabet
      {R"({"ok":true,"png":7,"capturedAt":"t")" + size + "}", "CAPTURE_FAILED"},
  };
  for (const auto& c : cases) {
    // Read as English; only the code is compared.
    EXPECT_EQ(code_of(read_capture_output(exited(c.output), true)), c.code) << c.output;
  }
}

TEST(CaptureOutput, PermissionSpeaksTheStudentsLanguage) {
  const HelperExit denied = exited(R"({"ok":false,"code":"CAPTURE_PERMISSION"})");
  // Only the flag differs, and it alone picks the message text.
  EXPECT_EQ(read_capture_output(denied, false).error().message,
            "Tavro kann gerade keine anderen Fenster lesen. Dafür braucht es einen X-Server: In "
            "einer reinen Wayland-Sitzung sieht Tavro keine anderen Fenster. Hält ein anderes "
            "Programm gerade den Mauszeiger, versuche es danach erneut.");
  EXPECT_EQ(read_capture_output(denied, true).error().message,
            "Tavro can't read other windows right now. It needs an X server: in a Wayland-only "
            "session Tavro can't see other windows. If another program is holding the pointer, "
            "try again once it lets go.");
}

TEST(CaptureOutput, HowTheHelperEndedDecidesFirst) {
  const std::string cancelled = R"({"ok":true,"cancelled":true})";
  // Each would read as a cancellation, but moving any one flag away from a normal end fails it
  // before the output counts.
  EXPECT_EQ(code_of(read_capture_output({false, false, false, cancelled}, true)), "CAPTURE_FAILED");
  EXPECT_EQ(code_of(read_capture_output({true, true, false, cancelled}, true)), "CAPTURE_FAILED");
  EXPECT_EQ(code_of(read_capture_output({true, false, true, cancelled}, true)), "CAPTURE_FAILED");
}

TEST(CaptureOutput, NamesAreCleanedAndDefaulted) {
  struct Case {
    std::string name;
    bool english;
    std::string expected;
  };
  // Names are cut to 240 code points. So 300 'a' plus an umlaut keep 240 'a'. And 239 'c' plus the
  // emoji is 240 code points, so only the x goes and the four-byte emoji stays whole. Blanks at
  // either end and controls anywhere (U+0007, U+009F) are removed. A name made only of such
  // characters, U+0085, U+00A0 and U+3000 among them, becomes the language's default.
  const std::vector<Case> cases = {
      {std::string(300, 'a'), true, std::string(240, 'a')},
      {std::string(300, 'a') + "\u00e4", true, std::string(240, 'a')},
      {" \t\n\u0085\u00a0 \u3000", false, "Fensteraufnahme"},
      {" \t\n\u0085 ", true, "Window capture"},
      {"", true, "Window capture"},
      {"  Ski\u0007rpt\u009f  ", false, "Skirpt"},
      // Controls do not count toward the 240.
      {std::string(10, '\x01') + std::string(245, 'b'), true, std::string(240, 'b')},
      {std::string(239, 'c') + "\U0001F600x", true, std::string(239, 'c') + "\U0001F600"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(capture_name_of(c.name, c.english), c.expected) << c.name;
  }
  // Without a name the default is used, German here.
  const auto missing = read_capture_output(exited(success_with(R"(,"width":1,"height":1)")), false);
  EXPECT_EQ((*missing)->name, "Fensteraufnahme");
  // A name that is not text is treated as missing.
  const auto not_text =
      read_capture_output(exited(success_with(R"(,"width":1,"height":1,"name":7)")), true);
  EXPECT_EQ((*not_text)->name, "Window capture");
}

}  // namespace
}  // namespace tavro::capture
