/*
 * Keeps each thread's full name in thread-local storage while the kernel gets a shortened copy,
 * records which thread is the main one, and starts threads whose bodies run inside the crash
 * guard. report_thread_name prefers the stored name, so a long name survives in reports.
 * is_main_thread can only be true after mark_main_thread has run.
 */
#include "lib/crash/thread_names.hpp"

#include <pthread.h>

#include <atomic>
#include <system_error>

#include "lib/crash/crash_handler.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::crash {
namespace {

thread_local std::optional<std::string> tls_name;
std::atomic<bool> main_marked{false};
std::thread::id main_id;

constexpr std::size_t kKernelNameBytes = 15;

}  // namespace

void name_current_thread(std::string name) {
  std::size_t cut = 0;
  std::size_t at = 0;
  // Steps one UTF-8 scalar at a time, and an invalid byte counts as one step. It stops before any
  // step that would end past byte 15. For example, "tavro-crash-dialog" (18 bytes) gives the
  // kernel "tavro-crash-dia". A two-byte character starting at byte 14 would end at 16, so the cut
  // stays at 14.
  while (at < name.size()) {
    std::size_t next = at;
    if (!decode_utf8_scalar(name, next)) next = at + 1;
    if (next > kKernelNameBytes) break;
    cut = at = next;
  }
  ::pthread_setname_np(::pthread_self(), name.substr(0, cut).c_str());
  tls_name = std::move(name);
}

std::optional<std::string> current_thread_name() { return tls_name; }

void mark_main_thread() {
  bool expected = false;
  // The compare-exchange lets only the first caller record its id; later calls change nothing.
  if (main_marked.compare_exchange_strong(expected, true)) main_id = std::this_thread::get_id();
}

bool is_main_thread() {
  return main_marked.load() && std::this_thread::get_id() == main_id;
}

std::string report_thread_name() {
  if (tls_name) return *tls_name;
  return is_main_thread() ? "main" : "unnamed";
}

namespace {

std::optional<std::thread> start(std::optional<std::string> name, std::function<void()> body) {
  try {
    // The name is set inside the new thread because name_current_thread names the calling thread.
    return std::thread([name = std::move(name), body = std::move(body)]() mutable {
      if (name) name_current_thread(std::move(*name));
      run_with_crash_guard(body);
    });
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::thread> start_named_thread(std::string name, std::function<void()> body) {
  return start(std::move(name), std::move(body));
}

std::optional<std::thread> start_thread(std::function<void()> body) {
  return start(std::nullopt, std::move(body));
}

}  // namespace tavro::crash
