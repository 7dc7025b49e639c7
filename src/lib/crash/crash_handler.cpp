/*
 * Turns an uncaught exception, or a failure caught by run_with_crash_guard, into a report. The
 * report is the earlier handler's stderr text, a sanitized log entry, a short notice on stderr
 * and, off the main thread, a dialog waited on for a bounded time. One process-wide record,
 * guarded by a mutex, holds the install flag, the dialog presenter and the previous printer.
 * install_crash_handler marks the calling thread as main and routes std::terminate here.
 */
#include "lib/crash/crash_handler.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>

#include "lib/crash/thread_names.hpp"
#include "lib/diagnostics/diagnostic_log.hpp"
#include "lib/diagnostics/failure_text.hpp"
#include "lib/diagnostics/log_field.hpp"
#include "tavro/common/language.hpp"

namespace tavro::crash {
namespace {

// previous starts as print_failure_report, so the default hook prints the plain report before
// anything else.
struct ProcessHandler {
  std::mutex mutex;
  bool installed = false;
  DialogPresenter dialog;
  std::function<void(const FailureInfo&, std::string_view)> previous = print_failure_report;
};

ProcessHandler& process_handler() {
  static ProcessHandler handler;
  return handler;
}

// Retries partial writes until all the text is out; an error or a zero-byte write ends it
// silently.
void write_stderr(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    if (written <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Copies the shared fields under the lock, so the hook runs later without holding the mutex.
CrashEnvironment process_environment() {
  auto& handler = process_handler();
  CrashEnvironment environment;
  {
    std::lock_guard lock(handler.mutex);
    environment.previous = handler.previous;
    environment.dialog = handler.dialog;
  }
  environment.write_log = [](std::string_view kind, std::string_view details) {
    return diagnostics::write_log_entry(kind, details);
  };
  environment.english = [] { return is_english(); };
  environment.print_error = write_stderr;
  return environment;
}

[[noreturn]] void on_terminate() {
  report_failure(std::current_exception(), std::source_location::current());
  // std::_Exit ends the process without running atexit handlers or static destructors.
  std::_Exit(kCrashExitStatus);
}

}  // namespace

void panic(std::string message, std::source_location where) {
  throw Panic(std::move(message), where);
}

// A Panic supplies its own throw location; other exceptions and an empty pointer keep fallback.
FailureInfo describe_failure(std::exception_ptr failure, std::source_location fallback) {
  FailureInfo info;
  std::source_location where = fallback;
  if (failure) {
    try {
      std::rethrow_exception(failure);
    } catch (const Panic& panic) {
      info.message = panic.what();
      where = panic.where();
    } catch (const std::exception& error) {
      info.message = error.what();
    } catch (...) {
      // A payload that is not text leaves the message empty.
    }
  }
  info.file = where.file_name();
  info.line = where.line();
  info.column = where.column();
  return info;
}

// The output looks like "thread 'main' failed at a.cpp:3:7:", then a newline, the message and a
// final newline.
void print_failure_report(const FailureInfo& failure, std::string_view thread) {
  std::string report = "thread '";
  report += thread;
  report += "' failed at ";
  report += failure.file + ":" + std::to_string(failure.line) + ":" + std::to_string(failure.column);
  report += ":\n";
  report += failure.message;
  report += "\n";
  write_stderr(report);
}

void panic_hook(const CrashEnvironment& environment, const FailureInfo& failure,
                const std::string& thread_name, bool main_thread) {
  if (environment.previous) environment.previous(failure, thread_name);

  const std::string location =
      failure.file + ":" + std::to_string(failure.line) + ":" + std::to_string(failure.column);
  std::string details = "thread=" + diagnostics::sanitize_log_field(thread_name);
  details += " at=" + diagnostics::sanitize_log_field(location);
  details += " message=\"" + diagnostics::sanitize_log_field(failure.message) + "\"";
  const auto log_path = environment.write_log ? environment.write_log("panic", details) : std::nullopt;

  const bool english = environment.english ? environment.english() : true;
  const std::string text = diagnostics::failure_dialog_text(true, english, log_path);
  if (environment.print_error) environment.print_error("Tavro: " + text + "\n");

  // No dialog is shown on the main thread or on a thread named "main"; the hook then returns
  // without waiting.
  if (!environment.dialog || main_thread || thread_name == "main") return;
  auto signal = std::make_shared<std::promise<void>>();
  auto done = signal->get_future();
  auto dialog = environment.dialog;
  auto started = start_named_thread(kDialogThreadName, [dialog, text, signal]() mutable {
    // The promise is shared with the dismissal callback; when the hand-over fails both
    // copies go away and the waiting thread sees a broken promise at once.
    auto sender = std::make_shared<std::promise<void>>(std::move(*signal));
    signal.reset();
    const bool handed_over = dialog(text, [sender] {
      try {
        sender->set_value();
      } catch (const std::future_error&) {
      }
    });
    (void)handed_over;
  });
  // When the dialog thread cannot start, nothing would set the promise, so waiting is skipped.
  if (!started) return;
  started->detach();
  // Returns on dismissal, on a broken promise, or after dialog_wait, whichever comes first.
  done.wait_for(environment.dialog_wait);
}

void install_crash_handler() {
  auto& handler = process_handler();
  {
    std::lock_guard lock(handler.mutex);
    // Only the first call marks the main thread and sets the terminate hook; later calls return
    // here.
    if (handler.installed) return;
    handler.installed = true;
  }
  mark_main_thread();
  std::set_terminate(on_terminate);
}

void set_crash_dialog_presenter(DialogPresenter presenter) {
  auto& handler = process_handler();
  std::lock_guard lock(handler.mutex);
  // The first presenter set stays; later ones are dropped.
  if (!handler.dialog) handler.dialog = std::move(presenter);
}

void report_failure(std::exception_ptr failure, std::source_location where) {
  panic_hook(process_environment(), describe_failure(failure, where), report_thread_name(),
             is_main_thread());
}

void run_with_crash_guard(const std::function<void()>& work, std::source_location where) noexcept {
  try {
    work();
  } catch (...) {
    // Errors thrown while reporting are swallowed, so this noexcept function never terminates the
    // thread through them.
    try {
      report_failure(std::current_exception(), where);
    } catch (...) {
      // Reporting must never take the process down from a guarded thread.
    }
  }
}

}  // namespace tavro::crash
