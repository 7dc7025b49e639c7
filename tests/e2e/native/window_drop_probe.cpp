// The test build's view into the window-drop thread: with --test-drop-probe=PATH the program
// writes the thread's counts to PATH after every pass, as {"passes":N,"freshLists":M}, so an
// end-to-end test can see when the thread asks for the window list. The release program has
// no such seam: only this test build defines the probe.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "windows/window_drop_thread.hpp"

namespace tavro::windows {
namespace {

std::string probe_path() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view kPrefix = "--test-drop-probe=";
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    const std::string_view argument(all.data() + start, end - start);
    if (argument.starts_with(kPrefix)) return std::string(argument.substr(kPrefix.size()));
    start = end + 1;
  }
  return {};
}

}  // namespace

void window_drop_pass_probe(const WindowDropCounts& counts) {
  static const std::string path = probe_path();
  if (path.empty()) return;
  // Whole or not at all: the reader never sees a half-written file.
  const std::string partial = path + ".part";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << R"({"passes":)" << counts.passes << R"(,"freshLists":)" << counts.fresh_lists << "}";
  }
  std::rename(partial.c_str(), path.c_str());
}

}  // namespace tavro::windows
