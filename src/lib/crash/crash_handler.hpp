// The crash handler: a failure that escapes guarded work on any thread is written to the
// diagnostic log, printed to standard error and, once the application is up and the failure
// is not on the main thread, shown in a dialog that the failing thread waits for (at most
// 120 s). On the main thread (std::terminate) the process then ends with status 101.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

namespace tavro::crash {

inline constexpr int kCrashExitStatus = 101;
inline constexpr std::chrono::seconds kDialogWait{120};
inline constexpr const char* kDialogThreadName = "tavro-crash-dialog";

// What the report knows about one failure.
struct FailureInfo {
  std::string message;  // the failure's text; empty when it carried none
  std::string file;
  unsigned line = 0;
  unsigned column = 0;
};

// An exception that carries where it was raised; throw it through `panic`.
class Panic : public std::exception {
 public:
  Panic(std::string message, std::source_location where) : message_(std::move(message)), where_(where) {}
  const char* what() const noexcept override { return message_.c_str(); }
  const std::source_location& where() const noexcept { return where_; }

 private:
  std::string message_;
  std::source_location where_;
};

[[noreturn]] void panic(std::string message,
                        std::source_location where = std::source_location::current());

// Reads an escaped failure: Panic gives its own location, other exceptions the guard's.
FailureInfo describe_failure(std::exception_ptr failure, std::source_location fallback);

// Shows the crash dialog on the main thread and calls `dismissed` once the student closed it.
// Gives false when the hand-over to the main thread failed.
using DialogPresenter = std::function<bool(const std::string& text, std::function<void()> dismissed)>;

// Everything the handler reaches outside itself; the process-wide handler uses the real log,
// language, standard error and (once set) the application's dialog.
struct CrashEnvironment {
  std::function<void(const FailureInfo&, std::string_view thread)> previous;
  std::function<std::optional<std::string>(std::string_view kind, std::string_view details)> write_log;
  std::function<bool()> english;
  std::function<void(std::string_view line)> print_error;
  DialogPresenter dialog;  // empty while the application handle is not set
  std::chrono::milliseconds dialog_wait = kDialogWait;
};

// The handler in its order; `main_thread` decides whether a dialog may be shown.
void panic_hook(const CrashEnvironment& environment, const FailureInfo& failure,
                const std::string& thread_name, bool main_thread);

// The standard failure report ("thread '<name>' failed at <file>:<line>:<column>:" and the
// message), the handler that runs first.
void print_failure_report(const FailureInfo& failure, std::string_view thread);

// Installs the process-wide handler in front of the current one: escaped failures of guarded
// threads and pool tasks, and std::terminate (which then ends the process with status 101).
void install_crash_handler();

// Set once the application is up: from then on failures off the main thread show the dialog.
void set_crash_dialog_presenter(DialogPresenter presenter);

// Runs one failure through the process-wide handler (used by the guards).
void report_failure(std::exception_ptr failure, std::source_location where);

// Runs work; a failure escaping it is reported and the work ends there.
void run_with_crash_guard(const std::function<void()>& work,
                          std::source_location where = std::source_location::current()) noexcept;

}  // namespace tavro::crash
