// The helper program against a real X server: captures of known windows, the owner check,
// the picker, and the answers to everything that can go wrong.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "helper_run.hpp"
#include "tavro/common/base64.hpp"
#include "window_picker.hpp"
#include "x11_test_support.hpp"

namespace tavro::capture_helper {
namespace {

using x11_testing::ProgramRun;
using x11_testing::SolidWindow;
using x11_testing::XvfbServer;

constexpr unsigned long kRed = 0xff0000;

class HelperOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new XvfbServer(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override { ASSERT_FALSE(server_->display().empty()) << "Xvfb did not start"; }

  static const std::string& display() { return server_->display(); }

  static ProgramRun helper(std::vector<std::string> args) {
    args.insert(args.begin(), TAVRO_CAPTURE_HELPER_PROGRAM);
    return x11_testing::run_program(args, {"DISPLAY=" + display()});
  }

  static void xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    x11_testing::run_program(argv, {"DISPLAY=" + display()});
  }

  // Runs the helper in picker mode while `act` drives the pointer and keyboard.
  template <class Act>
  static ProgramRun picker(Act act) {
    ProgramRun run;
    std::thread helper_thread([&run] { run = helper({}); });
    // Acting before the helper holds its grab would hit the desktop instead.
    EXPECT_TRUE(x11_testing::wait_for_pointer_grab(display(), true, std::chrono::seconds(10)));
    act();
    helper_thread.join();
    return run;
  }

  static XvfbServer* server_;
};

XvfbServer* HelperOnX11::server_ = nullptr;

std::string own_comm() {
  std::ifstream comm("/proc/self/comm");
  std::string line;
  std::getline(comm, line);
  return line;
}

void expect_solid(const nlohmann::json& object, std::uint32_t width, std::uint32_t height,
                  std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  EXPECT_EQ(object.at("width"), width);
  EXPECT_EQ(object.at("height"), height);
  const auto bytes = base64_decode(object.at("png").get<std::string>());
  ASSERT_TRUE(bytes.has_value());
  const auto image = x11_testing::decode_png(*bytes);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, width);
  ASSERT_EQ(image->height, height);
  std::size_t wrong = 0;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    wrong += image->rgba[i] != r || image->rgba[i + 1] != g || image->rgba[i + 2] != b ||
             image->rgba[i + 3] != 255;
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(HelperOnX11, CapturesTheDroppedWindowOfItsOwner) {
  SolidWindow window(display(), 40, 30, 320, 180, kRed, "Lernhilfe", "Skript \u2713 Kapitel 2");
  const auto run =
      helper({"--window", std::to_string(window.id()), "--pid", std::to_string(::getpid())});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.find('\n'), std::string::npos);
  const auto object = nlohmann::json::parse(run.out);
  EXPECT_EQ(object.size(), 7u);
  EXPECT_EQ(object.at("ok"), true);
  EXPECT_EQ(object.at("cancelled"), false);
  EXPECT_EQ(object.at("name"), "Lernhilfe \u2013 Skript \u2713 Kapitel 2");
  EXPECT_TRUE(std::regex_match(object.at("capturedAt").get<std::string>(),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  expect_solid(object, 320, 180, 255, 0, 0);
}

// The picture is the window's own: neither a window lying on top of it nor the screen edge
// cuts into it.
TEST_F(HelperOnX11, CapturesOnlyTheWindowItselfWhereverItLies) {
  SolidWindow covered(display(), 100, 100, 240, 160, kRed, "Lernhilfe", "Skript");
  // A black border, which the picture leaves out.
  XSetWindowBorderWidth(covered.display(), covered.id(), 4);
  XSync(covered.display(), False);
  SolidWindow chat(display(), 200, 150, 300, 200, 0x0000ff, "Chat", "Privat");
  const auto under = nlohmann::json::parse(helper({"--window", std::to_string(covered.id())}).out);
  expect_solid(under, 240, 160, 255, 0, 0);

  // 160 pixels of its 300 lie beyond the right edge of the 1,280 pixel screen.
  SolidWindow overhanging(display(), 1140, 300, 300, 200, 0x00ff00, "Lernhilfe", "Breit");
  const auto run = helper({"--window", std::to_string(overhanging.id())});
  const auto wide = nlohmann::json::parse(run.out);
  ASSERT_EQ(wide.at("ok"), true) << run.out;
  expect_solid(wide, 300, 200, 0, 255, 0);
}

// A window whose owner does not repaint what was covered: the covered part stays empty rather
// than showing what lay on top.
TEST_F(HelperOnX11, NeverShowsTheCoveringWindowWhenTheOwnerDoesNotRepaint) {
  SolidWindow still(display(), 100, 100, 200, 100, kRed, "Lernhilfe", "Skript");
  XSetWindowBackgroundPixmap(still.display(), still.id(), None);
  XSync(still.display(), False);
  SolidWindow secret(display(), 200, 100, 200, 100, 0x0000ff, "Passwort", "Tresor");
  const auto object = nlohmann::json::parse(helper({"--window", std::to_string(still.id())}).out);
  const auto image = x11_testing::decode_png(*base64_decode(object.at("png").get<std::string>()));
  ASSERT_TRUE(image.has_value());
  std::size_t red = 0;
  std::size_t blue = 0;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    red += image->rgba[i] == 255 && image->rgba[i + 2] == 0;
    blue += image->rgba[i + 2] == 255 && image->rgba[i] == 0;
  }
  EXPECT_EQ(blue, 0u);
  EXPECT_EQ(red, 100u * 100u);  // the left half, which was on show
}

TEST_F(HelperOnX11, NamesAWindowWithoutClassAfterItsProcess) {
  SolidWindow window(display(), 0, 0, 20, 10, 0x0000ff, nullptr, nullptr);
  const auto run = helper({"--window", std::to_string(window.id())});
  const auto object = nlohmann::json::parse(run.out);
  EXPECT_EQ(object.at("name"), own_comm());
  expect_solid(object, 20, 10, 0, 0, 255);
}

TEST_F(HelperOnX11, RefusesWhatItMustNotCapture) {
  SolidWindow shown(display(), 0, 0, 50, 50, kRed, "Lernhilfe", "Titel");
  SolidWindow hidden(display(), 0, 0, 50, 50, kRed, "Lernhilfe", "Titel", /*map=*/false);
  struct Case {
    std::vector<std::string> args;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {{"--window", std::to_string(shown.id()), "--pid", std::to_string(::getpid() + 1)},
       R"({"ok":false,"code":"CAPTURE_FAILED"})"},
      {{"--window", std::to_string(hidden.id()), "--pid", std::to_string(::getpid())},
       R"({"ok":false,"code":"CAPTURE_FAILED"})"},
      {{"--window", "4294967295"}, R"({"ok":false,"code":"CAPTURE_FAILED"})"},
      {{"--window", "0"}, R"({"ok":false,"code":"CAPTURE_FAILED"})"},
  };
  for (const auto& c : cases) {
    const auto run = helper(c.args);
    EXPECT_EQ(run.out, c.expected) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(HelperOnX11, WithoutAnXServerAsksForPermission) {
  for (const auto& args : {std::vector<std::string>{}, {"--window", "5", "--pid", "6"}}) {
    std::vector<std::string> argv{TAVRO_CAPTURE_HELPER_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto run = x11_testing::run_program(argv, {"WAYLAND_DISPLAY=wayland-0"}, {"DISPLAY"});
    EXPECT_EQ(run.out, R"({"ok":false,"code":"CAPTURE_PERMISSION"})");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
  }
}

TEST_F(HelperOnX11, PickerCancelsOnEscapeAndOnTheRightButton) {
  // "--window x" does not parse: picker mode.
  ProgramRun escaped;
  {
    std::thread t([&] { escaped = helper({"--window", "x"}); });
    EXPECT_TRUE(x11_testing::wait_for_pointer_grab(display(), true, std::chrono::seconds(10)));
    xdotool({"key", "Escape"});
    t.join();
  }
  EXPECT_EQ(escaped.out, R"({"ok":true,"cancelled":true})");
  EXPECT_EQ(escaped.status, 0);

  const auto right = picker([] { xdotool({"click", "3"}); });
  EXPECT_EQ(right.out, R"({"ok":true,"cancelled":true})");
}

TEST_F(HelperOnX11, PickerCapturesTheWindowClickedWithoutName) {
  SolidWindow window(display(), 600, 400, 64, 48, 0x00ff00, "Lernhilfe", "Titel");
  const auto run = picker([] { xdotool({"mousemove", "620", "420", "click", "1"}); });
  const auto object = nlohmann::json::parse(run.out);
  EXPECT_EQ(object.at("ok"), true);
  EXPECT_FALSE(object.contains("name"));
  expect_solid(object, 64, 48, 0, 255, 0);
}

// A window manager's frame: decorations and the client inside one top-level, with windows above
// it that the picker must look through.
TEST_F(HelperOnX11, PickerFindsTheClientInsideAFrameUnderThePoint) {
  SolidWindow below(display(), 100, 100, 200, 150, kRed, "Darunter", "Unten");
  Display* x = below.display();
  const Window root = DefaultRootWindow(x);
  const Atom wm_state = XInternAtom(x, "WM_STATE", False);
  const long state[2] = {1, 0};
  auto mark = [&](Window w) {
    XChangeProperty(x, w, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
  };
  XSetWindowAttributes none{};
  const Window frame = XCreateSimpleWindow(x, root, 100, 100, 200, 150, 0, 0, 0x0000ff);
  const Window client = XCreateSimpleWindow(x, frame, 0, 20, 200, 130, 0, 0, 0x00ff00);
  mark(client);
  XCreateSimpleWindow(x, frame, 0, 0, 200, 20, 0, 0, 0x333333);  // title bar
  const Window input_child =
      XCreateWindow(x, frame, 0, 0, 200, 150, 0, 0, InputOnly, CopyFromParent, 0, &none);
  mark(input_child);
  XMapSubwindows(x, frame);
  XMapWindow(x, frame);
  const Window unmapped = XCreateSimpleWindow(x, root, 100, 100, 200, 150, 0, 0, 0xffffff);
  mark(unmapped);
  XSetWindowAttributes override{};
  override.override_redirect = True;
  const Window tooltip = XCreateWindow(x, root, 150, 150, 40, 20, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, CWOverrideRedirect, &override);
  XMapWindow(x, tooltip);
  const Window input_top =
      XCreateWindow(x, root, 0, 0, 400, 400, 0, 0, InputOnly, CopyFromParent, 0, &none);
  mark(input_top);
  XMapWindow(x, input_top);
  XSync(x, False);

  EXPECT_EQ(client_window_at(x, 160, 160), client);  // under the tooltip and the input window
  EXPECT_EQ(client_window_at(x, 110, 105), client);  // on the title bar
  EXPECT_EQ(client_window_at(x, 350, 350), static_cast<Window>(None));  // bare desktop
  XUnmapWindow(x, frame);
  XSync(x, False);
  EXPECT_EQ(client_window_at(x, 160, 160), below.id());

  // Without a window manager no window carries WM_STATE: the top-level itself is picked, never
  // a tooltip.
  const Window bare = XCreateSimpleWindow(x, root, 500, 100, 50, 50, 0, 0, 0x00ff00);
  XMapWindow(x, bare);
  const Window lone_tooltip =
      XCreateWindow(x, root, 600, 100, 40, 20, 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect, &override);
  XMapWindow(x, lone_tooltip);
  XSync(x, False);
  EXPECT_EQ(client_window_at(x, 520, 120), bare);
  EXPECT_EQ(client_window_at(x, 610, 110), static_cast<Window>(None));
}

TEST_F(HelperOnX11, PickerLeftStandingTimesOut) {
  ASSERT_EQ(::setenv("DISPLAY", display().c_str(), 1), 0);
  // Long enough that a loaded machine still takes the grab first: the limit, not the grab,
  // must be what ends the run.
  const auto run = run_helper({}, {std::chrono::seconds(2), std::chrono::seconds(30)});
  EXPECT_EQ(run.output, R"({"ok":false,"code":"CAPTURE_TIMEOUT"})");
  // The grab ends with the run.
  EXPECT_TRUE(x11_testing::wait_for_pointer_grab(display(), false, std::chrono::seconds(2)));
}

}  // namespace
}  // namespace tavro::capture_helper
