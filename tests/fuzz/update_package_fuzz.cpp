// Update packages: whatever the bytes, unpacking either succeeds inside its folder or leaves
// nothing behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "fuzz_input.hpp"
#include "updates/update_package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path base = [] {
    const fs::path path =
        fs::temp_directory_path() / ("tavro-package-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  const fs::path target = base / "tree";
  const tavro::updates::PackageLimits limits{
      .max_entries = 64, .max_unpacked_bytes = 1 << 20, .max_path_bytes = 256};
  const auto status = tavro::updates::unpack_update_package({data, size}, target, limits);
  if (!status) {
    tavro::fuzz::require(!fs::exists(target), "a refused package leaves nothing");
  }
  std::error_code ignored;
  fs::remove_all(target, ignored);
  // Nothing may appear beside the target.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(base)) ++entries;
  tavro::fuzz::require(entries == 0, "nothing is written outside the target");
  return 0;
}
