// Capture of one window from the start of the helper to the reply the page gets, and the idle
// CPU share of the window-drop thread. bench/run-capture-bench.sh runs it under Xvfb beside
// ImageMagick on the same window.
//
// Usage: capture_bench capture <window id> <runs>
//        capture_bench drop-idle <seconds>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "capture/capture_task.hpp"
#include "capture/helper_image.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/x11/x11_desktop.hpp"
#include "windows/window_drop_thread.hpp"

namespace {

using namespace tavro;
using Clock = std::chrono::steady_clock;

// Each of the `runs` captures is timed from helper start to the serialized reply. Only the mean
// milliseconds goes to stdout, so a script can read it as a bare number, and the reply size goes
// to stderr.
int bench_capture(const std::string& window, int runs) {
  const auto folder = std::filesystem::temp_directory_path() / "tavro-capture-bench";
  capture::CaptureHelperSetup setup;
  setup.cache_folder = folder;
  setup.image = capture::embedded_capture_helper();
  double total_ms = 0;
  std::size_t png_bytes = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    auto result = capture::capture_task(setup, {"--window", window}, true);
    // A failed result prints its error code. A result that holds no capture is reported as
    // cancelled.
    if (!result || !result->has_value()) {
      std::fprintf(stderr, "capture failed: %s\n",
                   result ? "cancelled" : std::string(result.error().code).c_str());
      return 1;
    }
    // The reply as the page receives it.
    const std::string reply = capture::write_window_capture(*result).dump();
    // The clock stops only after dump(), so JSON encoding of the reply is part of every run.
    total_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // png_bytes holds the length of the last serialized reply, not of an image.
    png_bytes = reply.size();
  }
  // The cache folder is removed once, after the last run.
  std::filesystem::remove_all(folder);
  std::printf("%.1f\n", total_ms / runs);
  std::fprintf(stderr, "reply of %zu bytes\n", png_bytes);
  return 0;
}

int bench_drop_idle(int seconds) {
  auto desktop = std::shared_ptr<platform::X11Desktop>(platform::X11Desktop::open(1));
  // A null desktop ends the benchmark with status 1 before any thread starts.
  if (!desktop) return 1;
  platform::FakePlatform platform;
  windows::WindowDropState state;
  windows::StopFlag stop;
  double cpu_seconds = 0;
  // The thread reads its own CPU clock after window_drop_loop returns, so cpu_seconds covers this
  // thread alone and is written before join() returns to main.
  std::thread thread([&] {
    windows::window_drop_loop(
        platform, state,
        {desktop, desktop,
         [] {
           // Every call returns the same bar frame.
           return std::optional<windows::BarFrame>(windows::BarFrame{800, 0, 320, 220});
         }},
        stop);
    timespec used{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    cpu_seconds = static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) / 1e9;
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  stop.set();
  thread.join();
  // CPU seconds as a percentage of wall seconds. For example, 0.05 s of CPU over 10 s prints
  // 0.500.
  std::printf("%.3f\n", 100.0 * cpu_seconds / seconds);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  // atoi turns a non-numeric count into 0.
  if (mode == "capture" && argc == 4) return bench_capture(argv[2], std::atoi(argv[3]));
  if (mode == "drop-idle" && argc == 3) return bench_drop_idle(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: capture_bench capture <window id> <runs> | drop-idle <seconds>\n");
  // Any other argument list prints usage and exits with status 2.
  return 2;
}
