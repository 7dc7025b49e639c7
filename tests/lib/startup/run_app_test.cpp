/*
 * Drives run_app, the program's startup path, over a fake platform by filling a Program with
 * factories for the platform, dialogs, keychain and desktop facilities. A trace callback records
 * each named startup step. StartupTest gives every test a private HOME so logs, data and cache
 * folders land in a temporary directory. Its run helper ends the event loop after the "setup" step
 * unless a test lets the program end it. Other tests call run_app directly with their own Program
 * to check the single-instance hand-over, the store lock, leftover temporary files, and the two
 * failure exits: 1 for a failed application build and 101 through the crash handler for a failed
 * context.
 */
#include "lib/startup/run_app.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "lib/diagnostics/diagnostic_log.hpp"
#include "lib/startup/setup_app.hpp"
#include "platform/fake/fake_desktop.hpp"
#include "platform/fake/fake_dialogs.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/single_instance.hpp"
#include "tavro/common/in_memory_keychain.hpp"

namespace tavro::app {
namespace {

namespace fs = std::filesystem;

// A private HOME for every test: logs and folders land there.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tavro-startup-XXXXXX").string();
    // mkdtemp creates the folder and rewrites the X's in the buffer; the previous HOME is kept so
    // TearDown can restore it.
    home_ = ::mkdtemp(pattern.data());
    if (const char* old = std::getenv("HOME")) old_home_ = old;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    // Restores HOME before removing the folder.
    if (old_home_) ::setenv("HOME", old_home_->c_str(), 1);
    fs::remove_all(home_);
  }

  // Runs the program over a fake platform; `observe` runs on the main thread right after the
  // setup hook, then the loop ends with status 0 (unless the program ended it first).
  int run(std::vector<const char*> args, std::function<void(platform::FakePlatform&)> prepare,
          std::function<void(platform::FakePlatform&)> observe) {
    // Puts the program name first, as argv[0] would be in a real start.
    args.insert(args.begin(), "tavro-desktop");
    Program program;
    // Unique per process and per run, so a run never meets the single-instance listener of an
    // earlier run or another test process.
    program.instance_name =
        "tavro-startup-test-" + std::to_string(::getpid()) + "-" + std::to_string(++runs_);
    instance_name_ = program.instance_name;
    platform::FakePlatform* fake = nullptr;
    // Keeps a raw pointer to the FakePlatform so the desktop facilities and the trace hook reach
    // the same object. prepare runs while the platform is built, before any window exists.
    program.make_platform = [&]() -> Result<std::unique_ptr<platform::Platform>> {
      auto made = std::make_unique<platform::FakePlatform>();
      fake = made.get();
      if (prepare) prepare(*made);
      return std::unique_ptr<platform::Platform>(std::move(made));
    };
    // Every run hands out the same FakeDialogs, so a test can read the shown dialogs after run
    // returns.
    program.make_dialogs = [this] { return dialogs_; };
    program.make_keychain = make_keychain_;
    program.add_desktop_facilities = [&](App& app, platform::Platform&) {
      // FakeDesktop registers in place of the real desktop facilities, on the platform just built.
      platform::FakeDesktop(*fake).register_in(app);
    };
    // Records every step name in order; steps_ keeps growing over all runs of one test.
    program.trace = [&](std::string_view step) {
      steps_.emplace_back(step);
      if (step == "plugin:single-instance") {
        variable_gone_at_first_plugin_ =
            std::getenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER") == nullptr;
      }
      // Posts to the loop instead of calling observe here, so observe runs on the main thread
      // after the setup hook has returned. The exit request is skipped if the program already set
      // a status.
      if (step == "setup" && (observe || end_after_setup_)) {
        fake->post([&] {
          if (observe) observe(*fake);
          if (!fake->exit_status()) fake->request_exit(0);
        });
      }
    };
    return run_app(std::span<const char* const>(args.data(), args.size()), program);
  }

  fs::path home_;
  std::optional<std::string> old_home_;
  std::shared_ptr<platform::FakeDialogs> dialogs_ = std::make_shared<platform::FakeDialogs>();
  std::function<std::shared_ptr<Keychain>()> make_keychain_;
  std::vector<std::string> steps_;
  std::string instance_name_;  // of the latest run
  bool variable_gone_at_first_plugin_ = false;
  bool end_after_setup_ = true;  // false: only the program ends the loop
  // Static so instance names also differ between tests in one process.
  static inline int runs_ = 0;
};

TEST_F(StartupTest, NormalStartShowsTheFocusedWorkspaceAndKeepsTheBarHidden) {
  ::setenv("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", "/somewhere", 1);
  std::optional<platform::FakeWindow> bar, workspace;
  const int status = run({}, nullptr, [&](platform::FakePlatform& fake) {
    bar = fake.window("bar");
    workspace = fake.window("workspace");
  });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(variable_gone_at_first_plugin_);
  // The environment and the crash handler come before the launch kind. The single-instance plugin
  // comes before the context and the build, so a second start can end before anything is built.
  EXPECT_EQ(steps_, (std::vector<std::string>{"environment", "crash-handler", "launch:normal",
                                              "plugin:single-instance", "plugin:dialogs", "context",
                                              "build", "state", "handlers", "setup"}));
  ASSERT_TRUE(bar && workspace);
  // The bar exists from the start but stays hidden and unfocused, transparent, always on top and
  // without drag and drop. The workspace is shown focused, with a minimum width of 540.
  EXPECT_FALSE(bar->visible);
  EXPECT_FALSE(bar->focused);
  EXPECT_TRUE(bar->options.transparent);
  EXPECT_TRUE(bar->options.always_on_top);
  EXPECT_FALSE(bar->options.drag_drop_enabled);
  EXPECT_TRUE(workspace->visible);
  EXPECT_TRUE(workspace->focused);
  EXPECT_EQ(workspace->options.min_width, 540);
}

TEST_F(StartupTest, StartAtLoginShowsOnlyTheBarWithoutFocus) {
  std::optional<platform::FakeWindow> bar, workspace;
  // An autostart shows only the bar, without focus, and keeps the workspace hidden.
  run({"--autostart"}, nullptr, [&](platform::FakePlatform& fake) {
    bar = fake.window("bar");
    workspace = fake.window("workspace");
  });
  ASSERT_TRUE(bar && workspace);
  EXPECT_TRUE(bar->visible);
  EXPECT_FALSE(bar->focused);
  EXPECT_FALSE(workspace->visible);
  EXPECT_FALSE(workspace->focused);
}

TEST_F(StartupTest, AutostartArgumentMustMatchExactly) {
  struct Case {
    std::vector<const char*> args;
    bool bar_shown;
  } cases[] = {
      {{"--autostart"}, true},    {{"--other", "--autostart"}, true},
      {{"--autostart=1"}, false}, {{"--AUTOSTART"}, false},
      {{"--autostar"}, false},    {{}, false},
  };
  for (const auto& c : cases) {
    bool shown = false;
    run(c.args, nullptr,
        [&](platform::FakePlatform& fake) { shown = fake.window("bar")->visible; });
    EXPECT_EQ(shown, c.bar_shown) << (c.args.empty() ? "(none)" : c.args.back());
  }
}

TEST_F(StartupTest, FailingBarWindowLogsHidesEverythingShowsTheDialogAndExitsWithOne) {
  // The program must end the loop itself, so run returns the program's own status.
  end_after_setup_ = false;
  const int status = run(
      {}, [](platform::FakePlatform& fake) { fake.fail_window_operations("bar"); }, nullptr);
  EXPECT_EQ(status, 1);

  const auto shown = dialogs_->shown();
  ASSERT_EQ(shown.size(), 1u);
  // Exactly one error message dialog titled "Tavro", with the start-failure text in whichever
  // language the environment gives.
  const auto& dialog = std::get<platform::MessageDialog>(shown[0]);
  EXPECT_EQ(dialog.title, "Tavro");
  EXPECT_EQ(dialog.kind, platform::MessageKind::kError);
  EXPECT_EQ(dialog.message.rfind("Tavro could not start.", 0) == 0 ||
                dialog.message.rfind("Tavro konnte nicht gestartet werden.", 0) == 0,
            true);

  // The run set the process-wide log folder. The last startup line must end with a quoted error
  // after arch=x86_64.
  const auto folder = diagnostics::log_dir();
  ASSERT_TRUE(folder);
  std::ifstream log(*folder / "tavro.log");
  std::string line, last_startup;
  while (std::getline(log, line)) {
    if (line.find(" startup tavro=") != std::string::npos) last_startup = line;
  }
  const auto details = last_startup.find(" arch=x86_64 error=\"");
  EXPECT_NE(details, std::string::npos) << last_startup;
  EXPECT_EQ(last_startup.back(), '"');
}

TEST_F(StartupTest, AKeyringWaitingToBeUnlockedHoldsNeitherWindow) {
  auto keychain = std::make_shared<InMemoryKeychain>();
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false, held = true;
  // Every keychain call marks itself waiting, then blocks until held is cleared, standing in for a
  // keyring that waits to be unlocked.
  keychain->set_call_hook([&](InMemoryKeychain::Operation) {
    std::unique_lock lock(mutex);
    waiting = true;
    changed.notify_all();
    changed.wait(lock, [&] { return !held; });
  });
  make_keychain_ = [keychain] { return std::static_pointer_cast<Keychain>(keychain); };

  // This descriptor appears only once the bridge has started, after its key is stored.
  const auto descriptor = home_ / ".local/share/com.tavro.desktop/native-bridge.json";
  bool windows_up_while_waiting = false, bridge_started = false;
  run({}, nullptr, [&](platform::FakePlatform& fake) {
    // The setup hook has returned: the bridge's key is still being stored.
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return waiting; }));
      // The workspace is already visible while the keychain call is blocked and the bridge has not
      // started: the windows do not wait for the keyring.
      windows_up_while_waiting = fake.window("workspace")->visible && !fs::exists(descriptor);
      held = false;
    }
    changed.notify_all();
    // Runs the loop until the descriptor appears, returning whether it did.
    bridge_started = fake.pump_until([&] { return fs::exists(descriptor); });
  });
  EXPECT_TRUE(windows_up_while_waiting);
  EXPECT_TRUE(bridge_started);
  EXPECT_TRUE(keychain->peek("native-bridge-key").has_value());
}

TEST_F(StartupTest, ClosingAWindowHidesItAndKeepsIt) {
  bool exists_after = false, visible_after = true;
  run({}, nullptr, [&](platform::FakePlatform& fake) {
    // A close request hides the window and keeps it alive.
    fake.fire_window_event("workspace", {platform::WindowEventKind::kCloseRequested});
    exists_after = fake.window_exists("workspace");
    visible_after = fake.window("workspace")->visible;
  });
  EXPECT_TRUE(exists_after);
  EXPECT_FALSE(visible_after);
}

TEST_F(StartupTest, SecondStartHandsOverAndEndsBeforeBuildingAnything) {
  Program first;
  first.instance_name = "tavro-startup-second-" + std::to_string(::getpid());
  // The test holds the single-instance slot itself and answers every later start with taken,
  // playing the running program.
  auto running = platform::SingleInstance::acquire(first.instance_name, {});
  ASSERT_EQ(running.outcome, platform::SingleInstance::Outcome::kPrimary);
  running.instance->listen(
      [](platform::SecondLaunch, platform::LaunchReply reply) { reply.taken(); });

  std::vector<std::string> steps;
  first.trace = [&](std::string_view step) { steps.emplace_back(step); };
  first.make_platform = []() -> Result<std::unique_ptr<platform::Platform>> {
    ADD_FAILURE() << "a second start must not build an application";
    return std::unique_ptr<platform::Platform>(std::make_unique<platform::FakePlatform>());
  };
  const char* args[] = {"tavro-desktop"};
  // The hand-over succeeds, so run_app returns 0 without calling make_platform.
  EXPECT_EQ(run_app(args, first), 0);
  // Nothing ran after the single-instance step.
  EXPECT_EQ(steps.back(), "plugin:single-instance");
}

// A start that comes while the program is still starting is answered once the windows are up,
// and the bar it asked for shows as soon as the bar's page listens.
TEST_F(StartupTest, AStartDuringStartUpIsTakenOnceTheBarCanShow) {
  // The job posted from the background thread ends the loop, not the run helper.
  end_after_setup_ = false;
  std::thread later;
  std::atomic<bool> bar_shown_when_answered{false};
  std::atomic<int> outcome{-1};
  run(
      {"--autostart"},
      [&](platform::FakePlatform& fake) {
        // The platform is being built: the listener is up, no window exists yet.
        later = std::thread([&, name = instance_name_] {
          // Asks the starting program to take over from another thread; outcome records the reply.
          auto second = platform::SingleInstance::acquire(name, {{"tavro-desktop"}, "/"});
          outcome = static_cast<int>(second.outcome);
          fake.post([&] {
            // bar_ready tells the program the bar's page listens; the requested bar must then be
            // shown with focus, unlike the unfocused bar of a plain autostart.
            fake.send_command("bar", "bar_ready");
            bar_shown_when_answered = fake.window("bar") && fake.window("bar")->focused;
            fake.request_exit(0);
          });
        });
      },
      nullptr);
  // Joined before reading the atomics so the thread has finished.
  later.join();
  EXPECT_EQ(outcome.load(), static_cast<int>(platform::SingleInstance::Outcome::kHandedOver));
  EXPECT_TRUE(bar_shown_when_answered.load());
}

// "Quit Tavro", and a start right after it: the ending program takes no start, so the start
// waits and becomes the running program once this one is gone, rather than ending itself.
TEST_F(StartupTest, AStartWhileTheProgramQuitsRunsOnceItIsGone) {
  std::thread later;
  std::atomic<int> outcome{-1};
  std::unique_ptr<platform::SingleInstance> successor;
  const int status = run({}, nullptr, [&](platform::FakePlatform& fake) {
    // Asks the loop to end first, then starts the second start while this program is still ending.
    fake.request_exit(0);
    later = std::thread([&, name = instance_name_] {
      auto second = platform::SingleInstance::acquire(name, {{"tavro-desktop"}, "/"});
      outcome = static_cast<int>(second.outcome);
      successor = std::move(second.instance);
    });
    // The start reaches this program while it ends, not after.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  });
  later.join();
  EXPECT_EQ(status, 0);
  // kPrimary: the waiting start became the running instance once this one was gone. successor
  // keeps it alive until the test ends.
  EXPECT_EQ(outcome.load(), static_cast<int>(platform::SingleInstance::Outcome::kPrimary));
  EXPECT_NE(successor, nullptr);
}

// A save cut short by a crash left its temporary file: the next start clears it, a second
// start beside a running instance does not touch it.
TEST_F(StartupTest, OnlyTheRunningInstanceClearsLeftoverTemporaryFiles) {
  const fs::path data = home_ / ".local/share/com.tavro.desktop";
  const fs::path cache = home_ / ".cache/com.tavro.desktop";
  // The leftover's name has the form of a save's temporary file; workspace.enc next to it is real
  // data and must survive.
  const std::string leftover = ".tavro-0f8fad5b-d9cb-469f-a165-70867728950e.tmp";
  auto leave = [&] {
    for (const auto& folder : {data, cache}) {
      fs::create_directories(folder);
      std::ofstream(folder / leftover) << "half a save";
    }
    std::ofstream(data / "workspace.enc") << "sealed";
  };
  leave();

  Program second;
  second.instance_name = "tavro-startup-leftover-" + std::to_string(::getpid());
  {
    auto running = platform::SingleInstance::acquire(second.instance_name, {});
    ASSERT_EQ(running.outcome, platform::SingleInstance::Outcome::kPrimary);
    running.instance->listen(
        [](platform::SecondLaunch, platform::LaunchReply reply) { reply.taken(); });
    const char* args[] = {"tavro-desktop"};
    // With another instance running, run_app hands over, returns 0 and leaves both leftovers in
    // place.
    EXPECT_EQ(run_app(args, second), 0);
    EXPECT_TRUE(fs::exists(data / leftover));
    EXPECT_TRUE(fs::exists(cache / leftover));
  }

  // The slot was released at the end of the scope above, so this run becomes the running instance
  // and clears the leftovers in both folders.
  EXPECT_EQ(run({}, nullptr, [](platform::FakePlatform&) {}), 0);
  EXPECT_FALSE(fs::exists(data / leftover));
  EXPECT_FALSE(fs::exists(cache / leftover));
  EXPECT_TRUE(fs::exists(data / "workspace.enc"));
}

// Another process of this user writes the store (one of another session, or one this start
// could not reach): this start ends before it builds anything or touches a file there.
TEST_F(StartupTest, AStartWhoseStoreIsInUseEndsBeforeWritingAnything) {
  const fs::path data = home_ / ".local/share/com.tavro.desktop";
  const std::string leftover = ".tavro-0f8fad5b-d9cb-469f-a165-70867728950e.tmp";
  fs::create_directories(data);
  std::ofstream(data / leftover) << "the other process is writing this";
  // Holds the store lock as another writer would; held.second owns the lock until it is reset.
  auto held = platform::StoreLock::acquire((data / "store.lock").string());
  ASSERT_EQ(held.first, platform::StoreLock::Outcome::kHeld);

  Program program;
  program.instance_name = "tavro-startup-store-" + std::to_string(::getpid());
  program.make_platform = []() -> Result<std::unique_ptr<platform::Platform>> {
    ADD_FAILURE() << "a start beside the store's writer must not build an application";
    return std::unique_ptr<platform::Platform>(std::make_unique<platform::FakePlatform>());
  };
  ::testing::internal::CaptureStderr();
  const char* args[] = {"tavro-desktop"};
  // With the store in use, run_app returns 1, prints a "Tavro: " line to stderr and leaves the
  // other process's file alone.
  EXPECT_EQ(run_app(args, program), 1);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("Tavro: ", 0), 0u) << printed;
  EXPECT_TRUE(fs::exists(data / leftover));

  // Releasing the lock lets a normal run proceed and clear the leftover.
  held.second.reset();
  EXPECT_EQ(run({}, nullptr, [](platform::FakePlatform&) {}), 0);
  EXPECT_FALSE(fs::exists(data / leftover));
}

TEST_F(StartupTest, FailingContextBuildGoesThroughTheCrashHandlerAndExitsWith101) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Program program;
  program.instance_name = "tavro-startup-context-" + std::to_string(::getpid());
  // Throwing here stands for a context build that fails; the failure is thrown on the building
  // thread.
  program.build_context = []() -> std::shared_ptr<const context::Context> {
    throw std::runtime_error("icon data unreadable");
  };
  program.make_platform = []() -> Result<std::unique_ptr<platform::Platform>> {
    ADD_FAILURE() << "no application is built after a failed context";
    return std::unique_ptr<platform::Platform>(std::make_unique<platform::FakePlatform>());
  };
  const char* args[] = {"tavro-desktop"};
  // The crash report of the building thread, then the main thread's own line, then 101.
  EXPECT_EXIT(run_app(args, program), ::testing::ExitedWithCode(101),
              "icon data unreadable(.|\n)*Tavro: the generated application context failed");

  // The building thread's failure reached the log as a crash.
  // The child process wrote its log where a process without a known log folder writes.
  const auto folder = diagnostics::fallback_log_dir();
  ASSERT_TRUE(folder);
  std::ifstream log(*folder / "tavro.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find(" panic "), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("message=\"icon data unreadable\""), std::string::npos) << text.str();
}

TEST_F(StartupTest, FailingApplicationBuildReportsAndExitsWithOne) {
  Program program;
  program.instance_name = "tavro-startup-build-" + std::to_string(::getpid());
  program.make_platform = []() -> Result<std::unique_ptr<platform::Platform>> {
    // An error Result from make_platform is a failed build: run_app prints a "Tavro: "
    // start-failure line and returns 1 without going through the crash handler.
    return native_error("WINDOW_ACTION",
                        "Das Fenster konnte nicht geöffnet oder positioniert werden.");
  };
  const char* args[] = {"tavro-desktop"};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(run_app(args, program), 1);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.rfind("Tavro: ", 0), 0u) << printed;
  EXPECT_TRUE(printed.find("Tavro could not start.") != std::string::npos ||
              printed.find("Tavro konnte nicht gestartet werden.") != std::string::npos)
      << printed;
}

}  // namespace
}  // namespace tavro::app
