// Verifying and unpacking a 100 MiB update package, beside Debian's `minisign -V` followed by
// `tar xzf` on the same files, alternately in one run; prints both medians and their ratio.
// Ours also flushes every unpacked file to disk before it answers (tar does not), so a power
// cut never leaves a half-written version behind.
// Usage: update_package_bench [rounds]   (needs minisign and tar on the PATH)
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tavro/common/update/minisign.hpp"
#include "updates/update_package.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// 100 MiB of payload, split over four files.
constexpr std::size_t kPayloadBytes = 100u << 20;

std::vector<std::uint8_t> make_package() {
  // The fixed seed makes every run build the same package.
  std::mt19937_64 random(42);
  std::vector<char> payload(kPayloadBytes / 4);
  // Random bytes barely compress, so the output buffer is the payload size plus 8 MiB of room for
  // gzip and tar overhead.
  std::vector<std::uint8_t> out(kPayloadBytes + (8u << 20));
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  // `used` receives the number of bytes written into `out`.
  archive_write_open_memory(writer, out.data(), out.size(), &used);
  for (int file = 0; file < 4; ++file) {
    // Each file gets fresh bytes. The cast keeps only the low byte of each 64-bit draw.
    for (auto& c : payload) c = static_cast<char>(random());
    archive_entry* entry = archive_entry_new();
    // File 0 is bin/tavro-desktop, and files 1 to 3 become lib/part1 to lib/part3.
    const std::string name = file == 0 ? "bin/tavro-desktop" : "lib/part" + std::to_string(file);
    archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0755);
    archive_entry_set_size(entry, static_cast<la_int64_t>(payload.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, payload.data(), payload.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  // Shrinks the buffer to the bytes the writer actually produced.
  out.resize(used);
  return out;
}

// Writes `size` bytes to `path`, replacing any file already there.
void write(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream(path, std::ios::binary)
      .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Takes a copy so sorting leaves the caller's order alone. For an even count it returns the upper
// middle value, so four values give index 2, the third smallest.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavro;
  // Defaults to 5 rounds. A zero, negative or non-numeric argument becomes 1, so median never sees
  // an empty vector.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The shell returns non-zero if either tool is missing from the PATH.
  if (std::system("command -v minisign >/dev/null && command -v tar >/dev/null") != 0) {
    std::fprintf(stderr, "update_package_bench: minisign and tar are needed\n");
    return 1;
  }
  // The process id in the folder name keeps simultaneous runs apart.
  const fs::path work =
      fs::temp_directory_path() / ("tavro-update-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  const auto package = make_package();
  // A fresh key is generated per run. Both verifiers check the same signature, written to
  // package.minisig.
  const auto key = minisign::generate_secret_key();
  const auto public_key = minisign::public_key_of(key);
  const std::string signature = minisign::sign(key, package, "version:9.9.9");
  write(work / "package.tar.gz", package.data(), package.size());
  const std::string public_text = minisign::public_key_file(public_key);
  write(work / "release.pub", public_text.data(), public_text.size());
  write(work / "package.minisig", signature.data(), signature.size());
  std::printf("package: %.1f MiB compressed, %zu MiB unpacked\n",
              static_cast<double>(package.size()) / (1 << 20), kPayloadBytes >> 20);

  // The command recreates an empty "theirs" folder on every round, as the tavro side removes
  // "ours", so neither extracts over an earlier copy.
  const std::string counterpart =
      "cd '" + work.string() +
      "' && rm -rf theirs && mkdir theirs && minisign -Vq -p release.pub "
      "-m package.tar.gz -x package.minisig && tar xzf package.tar.gz -C theirs";
  std::vector<double> ours;
  std::vector<double> theirs;
  for (int round = 0; round < rounds; ++round) {
    {
      // The old unpacked tree is removed before the clock starts, so cleanup is not timed.
      fs::remove_all(work / "ours");
      const auto start = Clock::now();
      // The timing includes reading the package from disk and parsing the signature text, as the
      // counterpart also reads its inputs from files.
      std::ifstream in(work / "package.tar.gz", std::ios::binary);
      std::vector<std::uint8_t> bytes(fs::file_size(work / "package.tar.gz"));
      in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      const auto parsed = minisign::parse_signature(signature);
      // A parse failure, any verdict other than kValid, or a failed unpack ends the benchmark with
      // status 1.
      if (!parsed || minisign::verify(public_key, *parsed, bytes) != minisign::Verdict::kValid ||
          !updates::unpack_update_package(bytes, work / "ours")) {
        std::fprintf(stderr, "update_package_bench: our verify or unpack failed\n");
        return 1;
      }
      ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    {
      const auto start = Clock::now();
      // The measured time includes starting the shell and both tools.
      if (std::system(counterpart.c_str()) != 0) {
        std::fprintf(stderr, "update_package_bench: minisign or tar failed\n");
        return 1;
      }
      theirs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  fs::remove_all(work);
  const double our_median = median(ours);
  const double their_median = median(theirs);
  std::printf("verify + unpack (tavro):          median %.0f ms over %d rounds\n", our_median,
              rounds);
  std::printf("minisign -V + tar xzf (Debian):   median %.0f ms\n", their_median);
  // A value above 1 means the tavro path took longer.
  std::printf("ratio tavro / minisign+tar:       %.2f\n", our_median / their_median);
  return 0;
}
