// Work that runs on a pool thread or inside the dispatcher goes through one guard, so an
// escaping failure is reported in one place and never takes the thread down with it.
#pragma once

#include <exception>
#include <string_view>
#include <utility>

namespace tavro::app {

// Called with every failure that escapes guarded work: it goes through the crash handler (log
// entry, standard-error report, and the crash dialog when off the main thread).
void report_escaped_failure(std::string_view where, std::exception_ptr failure) noexcept;

template <class Fn>
void run_guarded(std::string_view where, Fn&& work) noexcept {
  try {
    std::forward<Fn>(work)();
  } catch (...) {
    report_escaped_failure(where, std::current_exception());
  }
}

}  // namespace tavro::app
