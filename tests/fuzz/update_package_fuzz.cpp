// Update packages: whatever the bytes, unpacking either succeeds inside its folder or leaves
// nothing behind. The first byte picks the layer: an even byte compresses the rest here, so the
// tar reader behind the gzip layer sees the mutations; an odd one hands the rest over as the
// compressed package itself.
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "fuzz_input.hpp"
#include "updates/update_package.hpp"

namespace {

std::vector<std::uint8_t> gzip(const std::uint8_t* data, std::size_t size) {
  z_stream stream{};
  // 16 + 15 window bits: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    std::abort();
  }
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(size)));
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  tavro::fuzz::require(deflate(&stream, Z_FINISH) == Z_STREAM_END, "gzip compresses the input");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static const fs::path base = [] {
    const fs::path path =
        fs::temp_directory_path() / ("tavro-package-fuzz-" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  if (size == 0 || size > 1024 * 1024) return 0;
  const bool compressed = (data[0] & 1) != 0;
  std::vector<std::uint8_t> package =
      compressed ? std::vector<std::uint8_t>(data + 1, data + size) : gzip(data + 1, size - 1);
  const fs::path target = base / "tree";
  const tavro::updates::PackageLimits limits{
      .max_entries = 64, .max_unpacked_bytes = 1 << 20, .max_path_bytes = 256};
  const auto status = tavro::updates::unpack_update_package(package, target, limits);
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
