// capture_window and capture_dropped_window as the pages call them, with small shell scripts
// in the helper's place.
#include "capture/capture_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "capture/capture_task.hpp"
#include "platform/fake/fake_window_list.hpp"
#include "store/store_test_app.hpp"
#include "tavro/common/language.hpp"
#include "windows/window_offer.hpp"

namespace tavro::capture {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::StoreTestApp;

// The token the stored offer carries and each capture_dropped_window call presents.
const std::string kToken = "0f8c7a4e-2b1d-4c3e-9a5f-6d7e8f901234";
const std::string kPng = "iVBORw0KGgoAAAANSUhEUg==";
// A helper answer that read_capture_output accepts. The expected reply renames png to bytes and
// adds scope and mime.
const std::string kSuccess = R"({"ok":true,"cancelled":false,"png":")" + kPng +
                             R"(","width":640,"height":480,"capturedAt":"2025-03-14T09:26:53Z",)"
                             R"("name":"Evince – Skript"})";

// Each test gets a fresh app with the drop state, a fake window list standing in as the platform
// WindowList, and a helper setup that helper_script replaces, all managed before any command is
// sent. German is the language every test starts with.
class CaptureCommands : public ::testing::Test {
 protected:
  CaptureCommands() {
    t_.app.manage(drops_);
    t_.app.manage<platform::WindowList>(windows_);
    t_.app.manage(setup_);
    process_language().set_override(Language::kGerman);
  }
  ~CaptureCommands() override { process_language().set_override(Language::kGerman); }

  // The helper becomes this shell script.
  void helper_script(const std::string& body, HelperBounds bounds = {}) {
    // Kept in script_, so the text passed to as_byte_view lives as long as the fixture.
    script_ = "#!/bin/sh\n" + body + "\n";
    *setup_ = CaptureHelperSetup{std::nullopt, as_byte_view(script_), bounds};
  }
  // The path the commands install the helper at; tests read it back after a run.
  fs::path helper_file() const { return t_.folder.path() / "cache" / kHelperFileName; }
  fs::path args_file() const { return t_.folder.path() / "args.txt"; }

  // Stores an offer for this window and owner, stamped with the current time.
  void offer(std::uint32_t window, std::int32_t pid) {
    windows::store_window_offer(*drops_, {kToken, std::chrono::steady_clock::now(), window, pid});
  }
  // True while an offer is stored, that is, not yet used up or refused.
  bool offer_pending() { return (*drops_->offer.lock())->has_value(); }

  StoreTestApp t_;
  std::shared_ptr<windows::WindowDropState> drops_ = std::make_shared<windows::WindowDropState>();
  std::shared_ptr<platform::FakeWindowList> windows_ = std::make_shared<platform::FakeWindowList>();
  std::shared_ptr<CaptureHelperSetup> setup_ = std::make_shared<CaptureHelperSetup>();
  std::string script_;
};

TEST_F(CaptureCommands, PickerCaptureComesBackAsTheReply) {
  // The stderr line shows that helper warnings do not spoil a success.
  helper_script("printf '%s' '" + kSuccess + "'; echo 'Warnung' >&2");
  const auto answer = t_.send("workspace", "capture_window");
  ASSERT_TRUE(answer->ok()) << answer->value();
  EXPECT_EQ(answer->value().dump(),
            R"({"name":"Evince – Skript","bytes":")" + kPng +
                R"(","capturedAt":"2025-03-14T09:26:53Z","scope":"snapshot","width":640,)"
                R"("height":480,"mime":"image/png"})");
  // Left in the cache folder, runnable by its owner only.
  EXPECT_EQ(testing_support::read_file(helper_file()), script_);
  // 0700 means read, write and execute for the owner and nothing for group or others.
  EXPECT_EQ(testing_support::file_mode(helper_file()), 0700u);
}

TEST_F(CaptureCommands, CancelledPickerAnswersNull) {
  helper_script(R"(printf '%s' '{"ok":true,"cancelled":true}')");
  const auto answer = t_.send("bar", "capture_window");
  ASSERT_TRUE(answer->ok());
  EXPECT_TRUE(answer->value().is_null());
}

TEST_F(CaptureCommands, HelperFailuresBecomeCaptureFailed) {
  // A cancellation answer with exit 3, a clean exit with no output and a SIGKILL death all fail
  // alike: how the helper ended outweighs what it printed.
  for (const std::string& body : {
           std::string(R"(printf '%s' '{"ok":true,"cancelled":true}'; exit 3)"),
           std::string("exit 0"),
           std::string(R"(kill -9 $$)"),
       }) {
    helper_script(body);
    EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_window")), "CAPTURE_FAILED") << body;
  }
  // CAPTURE_PERMISSION keeps its own code, and its message follows the process language, English
  // here.
  helper_script(R"(printf '%s' '{"ok":false,"code":"CAPTURE_PERMISSION"}')");
  process_language().set_override(Language::kEnglish);
  const auto denied = t_.send("bar", "capture_window");
  EXPECT_EQ(StoreTestApp::code_of(*denied), "CAPTURE_PERMISSION");
  EXPECT_EQ(denied->value()["message"].get<std::string>().substr(0, 24),
            "Tavro can't read other w");
}

TEST_F(CaptureCommands, AHelperThatNeverAnswersIsStopped) {
  // exec makes sleep itself the helper, with no shell around it. The 300 ms bound must end it, and
  // finishing under 10 s shows the command did not wait out the 60 s sleep.
  helper_script("exec sleep 60", HelperBounds{300ms, kMaxHelperOutputBytes});
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_window")), "CAPTURE_FAILED");
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

TEST_F(CaptureCommands, AHelperThatFloodsItsOutputIsCutAtTheLimit) {
  // cat /dev/zero never stops writing; the 1000-byte limit must end the read long before the 60 s
  // bound.
  helper_script("exec cat /dev/zero", HelperBounds{60s, 1000});
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_window")), "CAPTURE_FAILED");

  // Exactly the limit is still read.
  const std::string padded = std::string(R"({"ok":true,"cancelled":true})") + std::string(972, ' ');
  ASSERT_EQ(padded.size(), 1000u);
  helper_script("printf '%s' '" + padded + "'", HelperBounds{60s, 1000});
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_window")), "OK");
}

TEST_F(CaptureCommands, TwoCapturesAtOnceBothSucceed) {
  helper_script("sleep 0.2; printf '%s' '" + kSuccess + "'");
  // capture_task is called directly with a copy of the app's setup plus the cache folder, so six
  // captures run against one helper path at once.
  const CaptureHelperSetup setup = *t_.app.state<CaptureHelperSetup>();
  CaptureHelperSetup with_folder = setup;
  with_folder.cache_folder = t_.folder.path() / "cache";
  std::vector<std::future<Result<std::optional<WindowCapture>>>> runs;
  // Each helper sleeps 0.2 s, so the six runs overlap; all of them must return a capture.
  for (int i = 0; i < 6; ++i) {
    runs.push_back(std::async(std::launch::async,
                              [&with_folder] { return capture_task(with_folder, {}, false); }));
  }
  for (auto& run : runs) {
    const auto result = run.get();
    ASSERT_TRUE(result.ok()) << result.error().code;
    EXPECT_TRUE(result->has_value());
  }
}

// A helper is ended by the system when what started it goes, however that goes: here the
// thread that started it ends without waiting for it.
TEST(HelperProcess, AHelperDoesNotOutliveWhatStartedIt) {
  // The helper is started on a thread that ends before the test goes on. Then collect, under a 60
  // s bound, returns without a timeout and without a zero exit, which shows sleep was ended early.
  std::optional<HelperProcess> helper;
  std::thread([&helper] {
    auto started = HelperProcess::start("/bin/sleep", {"60"}, std::make_shared<RunningHelpers>());
    if (started) helper.emplace(std::move(*started));
  }).join();
  ASSERT_TRUE(helper);
  const auto exit = helper->collect(HelperBounds{60s, 100});
  EXPECT_FALSE(exit.timed_out);
  EXPECT_FALSE(exit.exited_zero);
}

TEST(HelperProcess, AProgramThatCannotRunIsNoHelper) {
  EXPECT_FALSE(HelperProcess::start("/nonexistent/tavro-capture-helper", {},
                                    std::make_shared<RunningHelpers>()));
  // Without a registry of running helpers, even an existing program is not started.
  EXPECT_FALSE(HelperProcess::start("/bin/true", {}, nullptr));
}

TEST_F(CaptureCommands, AnUnwritableCacheFolderReportsTheWrite) {
  helper_script("exit 0");
  // A plain file where the cache folder belongs makes the helper write fail, which is reported as
  // FILE_IO and not as CAPTURE_FAILED.
  testing_support::write_file(t_.folder.path() / "cache", "a file where the folder should be");
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_window")), "FILE_IO");
}

TEST_F(CaptureCommands, DroppedWindowIsCapturedOnceWithItsNumberAndOwner) {
  // The script writes its arguments, one per line, to args_file before answering.
  helper_script("printf '%s\\n' \"$@\" > '" + args_file().string() + "'; printf '%s' '" + kSuccess +
                "'");
  // The window is listed with the same number and owner as the offer; a negative owner is passed
  // through as given.
  windows_->set(std::vector<platform::SystemWindow>{{4711, -812, 10, 20, 640, 480}});
  offer(4711, -812);
  const auto answer = t_.send("bar", "capture_dropped_window", {{"token", kToken}});
  ASSERT_TRUE(answer->ok()) << answer->value();
  EXPECT_EQ(answer->value()["width"], 640);
  EXPECT_EQ(testing_support::read_file(args_file()), "--window\n4711\n--pid\n-812\n");

  // The first capture used the offer up, so the same token is refused.
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_dropped_window", {{"token", kToken}})),
            "WINDOW_DROP_EXPIRED");
}

TEST_F(CaptureCommands, DroppedWindowRefusals) {
  helper_script("printf '%s' '" + kSuccess + "'");
  windows_->set(std::vector<platform::SystemWindow>{{4711, 812, 0, 0, 10, 10}});
  offer(4711, 812);

  // Another window cannot use up the bar's offer: the permission tables refuse it, and the
  // command itself answers WINDOW_DROP_EXPIRED before it looks at the offer.
  EXPECT_EQ(
      StoreTestApp::code_of(*t_.send("workspace", "capture_dropped_window", {{"token", kToken}})),
      "\"Command capture_dropped_window not allowed by ACL\"");
  // Sent straight to the command as the workspace window, past the permission tables, to show the
  // command's own refusal.
  platform::CommandRequest request{
      "capture_dropped_window",          "workspace", "workspace", "tavro://localhost",
      nlohmann::json{{"token", kToken}}, {}};
  app::CommandCall call(t_.app, app::testing::test_context(), request.command, request);
  const auto outcome = capture_dropped_window(call);
  ASSERT_TRUE(std::holds_alternative<NativeError>(outcome));
  EXPECT_EQ(std::get<NativeError>(outcome).code, "WINDOW_DROP_EXPIRED");
  // That refusal leaves the bar's offer in place.
  EXPECT_TRUE(offer_pending());

  // Closed in the meantime, or now owned by someone else: the offer is used up all the same.
  windows_->set(std::vector<platform::SystemWindow>{{4711, 813, 0, 0, 10, 10}});
  // Same number, but owner 813 instead of the offered 812.
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_dropped_window", {{"token", kToken}})),
            "WINDOW_DROP_EXPIRED");
  EXPECT_FALSE(offer_pending());

  offer(4711, 812);
  // With no window list at all, a fresh offer is refused as well.
  windows_->set(std::nullopt);
  EXPECT_EQ(StoreTestApp::code_of(*t_.send("bar", "capture_dropped_window", {{"token", kToken}})),
            "WINDOW_DROP_EXPIRED");
}

}  // namespace
}  // namespace tavro::capture
