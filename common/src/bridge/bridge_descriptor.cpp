/*
 * Reads the bridge descriptor from the app's data folder and accepts it only if it is a regular
 * file no longer than kDescriptorMaxBytes whose JSON parses with the expected version and a
 * non-zero port. Failing to open, stat or read it reports the app as not running; any problem with
 * its content reports an invalid capture error.
 */
#include "tavro/common/bridge/bridge_descriptor.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "tavro/common/bridge/bridge_errors.hpp"
#include "tavro/common/bridge/unique_fd.hpp"

namespace tavro::bridge {

std::filesystem::path descriptor_path(const AppFolders& folders) {
  return folders.data / kDescriptorFileName;
}

Result<Descriptor> load_descriptor_file(const std::filesystem::path& path) {
  // Non-blocking open, so that a FIFO put in its place cannot stall the host.
  UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return app_not_running_error();
  struct stat status {};
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return app_not_running_error();
  }
  // One byte over the limit, so an oversized file fills the buffer and is refused below rather
  // than silently cut short.
  std::array<char, kDescriptorMaxBytes + 1> buffer{};
  std::size_t size = 0;
  while (size < buffer.size()) {
    const ssize_t got = ::read(file.get(), buffer.data() + size, buffer.size() - size);
    if (got > 0) {
      size += static_cast<std::size_t>(got);
    } else if (got == 0) {
      break;
    } else if (errno != EINTR) {
      return app_not_running_error();
    }
  }
  if (size > kDescriptorMaxBytes) return browser_capture_invalid_error();
  auto descriptor = read_descriptor(std::string_view(buffer.data(), size));
  if (!descriptor) return browser_capture_invalid_error();
  if (descriptor->version != kDescriptorVersion || descriptor->port == 0) {
    return browser_capture_invalid_error();
  }
  return descriptor;
}

}  // namespace tavro::bridge
