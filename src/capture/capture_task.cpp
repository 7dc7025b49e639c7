#include "capture/capture_task.hpp"

#include <mutex>

#include "capture/capture_errors.hpp"
#include "capture/helper_image.hpp"
#include "tavro/common/atomic_file.hpp"

namespace tavro::capture {
namespace {

// Captures may run side by side and all write the same file. Writing it and starting it under
// one lock keeps another capture from replacing the file between our write and our exec.
std::mutex& helper_file_mutex() {
  static std::mutex mutex;
  return mutex;
}

Result<HelperProcess> write_and_start(const std::filesystem::path& program, ByteView image,
                                      const std::vector<std::string>& args,
                                      std::shared_ptr<RunningHelpers> running) {
  std::lock_guard lock(helper_file_mutex());
  // Made 0700 before it gets its name, so it can be run as soon as it has one.
  if (auto written = write_private_executable_atomic(program, image); !written.ok()) {
    return std::move(written).error();
  }
  auto process = HelperProcess::start(program, args, std::move(running));
  if (!process) return capture_failed_error();
  return std::move(*process);
}

}  // namespace

CaptureHelperSetup default_capture_helper_setup() {
  CaptureHelperSetup setup;
  setup.image = embedded_capture_helper();
  return setup;
}

Result<std::optional<WindowCapture>> capture_task(const CaptureHelperSetup& setup,
                                                  const std::vector<std::string>& args,
                                                  bool english) {
  if (!setup.cache_folder || setup.image.empty()) return capture_failed_error();
  // The program is ending: no helper starts to take the pointer now.
  if (setup.running && setup.running->stopped()) return capture_failed_error();
  auto process =
      write_and_start(*setup.cache_folder / kHelperFileName, setup.image, args, setup.running);
  if (!process) return std::move(process).error();
  return read_capture_output(process->collect(setup.bounds), english);
}

}  // namespace tavro::capture
