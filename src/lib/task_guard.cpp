#include "lib/task_guard.hpp"

#include <source_location>

#include "lib/crash/crash_handler.hpp"

namespace tavro::app {

void report_escaped_failure(std::string_view where, std::exception_ptr failure) noexcept {
  (void)where;  // the crash report names the thread, which carries the pool's name
  try {
    crash::report_failure(failure, std::source_location::current());
  } catch (...) {
    // Reporting must never take a pool thread down.
  }
}

}  // namespace tavro::app
