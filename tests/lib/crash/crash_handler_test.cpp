/*
 * Exercises the crash handler's panic hook against a CrashEnvironment whose callbacks record what
 * they receive and in which order they run. recording_environment wires the previous hook, the log
 * writer, the language choice and stderr printing to one shared Recorder. Each test then supplies
 * its own dialog callback, calls panic_hook, and inspects the recorded calls and texts afterwards.
 * Further tests cover describe_failure, the split between a thread's full reported name and its
 * truncated kernel name, and the installed handler ending a real child process.
 */
#include "lib/crash/crash_handler.hpp"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lib/crash/thread_names.hpp"

namespace tavro::crash {
namespace {

using namespace std::chrono_literals;

// Collects the hook's calls from whichever thread makes them; add takes the mutex because the
// dialog callback in the first test runs on a separate named thread.
struct Recorder {
  std::mutex mutex;
  std::vector<std::string> calls;
  std::string log_kind, log_details, stderr_text;
  int dialogs = 0;

  void add(std::string call) {
    std::lock_guard lock(mutex);
    calls.push_back(std::move(call));
  }
};

// Leaves dialog untouched so each test sets its own. log_written chooses between returning a log
// path and returning std::nullopt, and english fixes the language of every text the hook builds.
CrashEnvironment recording_environment(Recorder& recorder, bool log_written, bool english) {
  CrashEnvironment environment;
  environment.previous = [&recorder](const FailureInfo&, std::string_view) { recorder.add("previous"); };
  environment.write_log = [&recorder, log_written](std::string_view kind, std::string_view details)
      -> std::optional<std::string> {
    recorder.add("log");
    recorder.log_kind = kind;
    recorder.log_details = details;
    // A std::nullopt result stands for a log that could not be written; the second test then finds
    // the "could not be saved" sentence, in German because english is false there.
    if (!log_written) return std::nullopt;
    return std::string("/home/s/.local/state/com.tavro.desktop/logs/tavro.log");
  };
  environment.english = [english] { return english; };
  environment.print_error = [&recorder](std::string_view line) {
    recorder.add("stderr");
    recorder.stderr_text = line;
  };
  return environment;
}

TEST(CrashHandler, NamedThreadFailureIsLoggedPrintedAndShownInADialog) {
  Recorder recorder;
  auto environment = recording_environment(recorder, true, true);
  std::atomic<bool> dialog_on_its_thread{false};
  // Returning true reports a successful hand-over to the dialog. The hook then waits until
  // dismissed runs, which here happens at once on a detached thread.
  environment.dialog = [&](const std::string& text, std::function<void()> dismissed) {
    recorder.add("dialog");
    dialog_on_its_thread = current_thread_name() == std::optional<std::string>("tavro-crash-dialog");
    EXPECT_EQ(text.rfind("Tavro ran into an unexpected error and has to close.", 0), 0u);
    std::thread(dismissed).detach();  // the student closes it
    return true;
  };
  // Fields are message, file, line and column. In the expected log details, the quotes and the
  // newline each become one space: "bad \"input\"\nnext" turns into "bad  input  next".
  FailureInfo failure{"bad \"input\"\nnext", "src/window_drop/loop.cpp", 42, 7};
  // The last argument false marks a thread other than the main one, so a dialog is allowed; the
  // thread name reappears as thread= in the log details.
  panic_hook(environment, failure, "tavro-window-drop", false);

  // The log is written before stderr is printed, so the printed text can already name the log
  // path; the dialog comes last.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"previous", "log", "stderr", "dialog"}));
  EXPECT_TRUE(dialog_on_its_thread);
  EXPECT_EQ(recorder.log_kind, "panic");
  EXPECT_EQ(recorder.log_details,
            "thread=tavro-window-drop at=src/window_drop/loop.cpp:42:7 message=\"bad  input  next\"");
  // stderr gets "Tavro: " followed by the same text the dialog shows, with the log path and a
  // trailing newline.
  EXPECT_EQ(recorder.stderr_text,
            "Tavro: Tavro ran into an unexpected error and has to close.\n\nPlease start Tavro "
            "again.\n\nA log without document contents is saved here:\n"
            "/home/s/.local/state/com.tavro.desktop/logs/tavro.log\n");
}

// On the main thread no dialog runs even though a callback is set; on the worker no callback is
// set at all. Either way the recorded calls stop after stderr.
TEST(CrashHandler, MainThreadOrNoApplicationMeansNoDialogAndNoWait) {
  for (bool main_thread : {true, false}) {
    Recorder recorder;
    auto environment = recording_environment(recorder, false, false);
    if (main_thread) {
      environment.dialog = [&](const std::string&, std::function<void()>) {
        recorder.add("dialog");
        return true;
      };
    }
    panic_hook(environment, FailureInfo{"", "main.cpp", 1, 1}, main_thread ? "main" : "worker",
               main_thread);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"previous", "log", "stderr"}));
    // The last 10 characters are exactly message="" because an empty message is still written as
    // an empty quoted field.
    EXPECT_EQ(recorder.log_details.substr(recorder.log_details.size() - 10), "message=\"\"");
    EXPECT_NE(recorder.stderr_text.find("Das Protokoll konnte nicht gespeichert werden."),
              std::string::npos);
  }
}

TEST(CrashHandler, WaitEndsAtTheTimeoutOrWhenTheHandOverFails) {
  Recorder recorder;
  auto environment = recording_environment(recorder, true, true);
  // dialog_wait bounds how long the hook waits for dismissal while the dialog stays open.
  environment.dialog_wait = 50ms;
  std::function<void()> kept;  // the dialog stays open: the callback is never called
  environment.dialog = [&](const std::string&, std::function<void()> dismissed) {
    kept = std::move(dismissed);
    return true;
  };
  const auto start = std::chrono::steady_clock::now();
  panic_hook(environment, FailureInfo{"x", "f", 1, 1}, "worker", false);
  // Because kept is never called, the hook returns only after the whole 50 ms limit has passed.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);

  // A failed hand-over drops the sending side, which ends the wait long before the limit.
  environment.dialog_wait = std::chrono::hours(1);
  // Returning false means the hand-over failed. With a one-hour limit, the test finishing at all
  // shows the wait ended early.
  environment.dialog = [](const std::string&, std::function<void()>) { return false; };
  panic_hook(environment, FailureInfo{"x", "f", 1, 1}, "worker", false);
}

TEST(CrashHandler, DescribesPanicsWithTheirLocationAndOtherPayloads) {
  FailureInfo from_panic;
  try {
    panic("it broke");
  } catch (...) {
    // describe_failure turns the caught exception into FailureInfo; for panic it keeps the message
    // and a location inside this test file.
    from_panic = describe_failure(std::current_exception(), std::source_location::current());
  }
  EXPECT_EQ(from_panic.message, "it broke");
  EXPECT_NE(from_panic.file.find("crash_handler_test.cpp"), std::string::npos);
  EXPECT_GT(from_panic.line, 0u);

  FailureInfo from_int;
  try {
    throw 42;
  } catch (...) {
    from_int = describe_failure(std::current_exception(), std::source_location::current());
  }
  // A payload that is not a std::exception, such as an int, gives an empty message.
  EXPECT_EQ(from_int.message, "");
}

TEST(ThreadNames, LongNamesAreKeptWholeForTheReport) {
  std::optional<std::string> seen;
  // Linux keeps at most 15 characters of a thread name plus the terminator, which is why the
  // kernel holds only "tavro-a-rather-".
  char kernel_name[32] = {};
  auto thread = start_named_thread("tavro-a-rather-long-thread-name", [&] {
    seen = current_thread_name();
    pthread_getname_np(pthread_self(), kernel_name, sizeof kernel_name);
  });
  ASSERT_TRUE(thread);
  thread->join();
  // current_thread_name keeps the full name for crash reports, while the kernel copy is cut.
  EXPECT_EQ(seen, "tavro-a-rather-long-thread-name");
  EXPECT_STREQ(kernel_name, "tavro-a-rather-");

  std::string unnamed;
  // start_thread sets no name, so report_thread_name falls back to "unnamed".
  auto plain = start_thread([&] { unnamed = report_thread_name(); });
  ASSERT_TRUE(plain);
  plain->join();
  EXPECT_EQ(unnamed, "unnamed");
}

TEST(CrashHandlerDeathTest, TerminateOnTheMainThreadReportsAndEndsWithStatus101) {
  // The threadsafe style re-executes the test binary for the child, so threads left by earlier
  // tests do not interfere with the fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("HOME", "/nonexistent-home-for-crash-test", 1);
        unsetenv("XDG_RUNTIME_DIR");
        install_crash_handler();
        std::terminate();
      },
      testing::ExitedWithCode(kCrashExitStatus), "thread 'main' failed at .*\n\nTavro: ");
}

}  // namespace
}  // namespace tavro::crash
