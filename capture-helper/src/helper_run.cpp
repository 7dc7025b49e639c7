#include "helper_run.hpp"

#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "window_capture.hpp"
#include "window_picker.hpp"
#include "x11_session.hpp"

namespace tavro::capture_helper {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPickerGrace = std::chrono::seconds(1);

std::string output_of(const CaptureResult& result) {
  if (const auto* failure = std::get_if<FailureCode>(&result)) return write_failure(*failure);
  return write_success(std::get<CaptureSuccess>(result));
}

// A lost X connection ends the process from inside Xlib; the answer is still one object.
[[noreturn]] void answer_connection_lost() {
  const std::string output = write_failure(FailureCode::kFailed);
  (void)!::write(STDOUT_FILENO, output.data(), output.size());
  ::_exit(0);
}

std::string capture(const HelperArgs& args, Clock::time_point deadline) {
  DisplayHandle display = open_display(+[] { answer_connection_lost(); });
  if (!display) return write_failure(FailureCode::kPermission);
  if (args.window) {
    return output_of(capture_window(display.get(), {*args.window, args.pid, true}));
  }
  const PickResult picked = pick_window(display.get(), deadline);
  if (std::holds_alternative<Cancelled>(picked)) return write_cancelled();
  if (const auto* failure = std::get_if<FailureCode>(&picked)) return write_failure(*failure);
  return output_of(capture_window(display.get(), {std::get<Picked>(picked).window, {}, false}));
}

struct Slot {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> output;
};

}  // namespace

HelperRun run_helper(const HelperArgs& args, const HelperLimits& limits) {
  const auto limit = args.window ? limits.dropped_window : limits.picker;
  const auto deadline = Clock::now() + limit;
  auto slot = std::make_shared<Slot>();
  std::thread worker([slot, args, deadline] {
    std::string output = capture(args, deadline);
    std::lock_guard lock(slot->mutex);
    slot->output = std::move(output);
    slot->done.notify_all();
  });

  // The picker watches the deadline itself and answers CAPTURE_TIMEOUT; the wait here is the
  // safety net for a capture stuck inside Xlib, so it gives the picker a moment more.
  const auto wait_until = args.window ? deadline : deadline + kPickerGrace;
  std::unique_lock lock(slot->mutex);
  if (slot->done.wait_until(lock, wait_until, [&] { return slot->output.has_value(); })) {
    HelperRun run{std::move(*slot->output), false};
    lock.unlock();
    worker.join();
    return run;
  }
  lock.unlock();
  worker.detach();
  return {write_failure(FailureCode::kTimeout), true};
}

}  // namespace tavro::capture_helper
