// tavro-capture-helper: takes one still image of one window and prints the result as one JSON
// object. Exit status 0 in every handled case; nothing on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "helper_args.hpp"
#include "helper_run.hpp"

namespace {

void write_all(const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const auto n = ::write(STDOUT_FILENO, text.data() + written, text.size() - written);
    if (n <= 0) return;  // the reader went away; nobody is left to tell
    written += static_cast<std::size_t>(n);
  }
}

// Libraries print warnings of their own (libpng, Xlib); the protocol allows none.
void silence_standard_error() {
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  ::dup2(null, STDERR_FILENO);
  ::close(null);
}

}  // namespace

int main(int argc, char** argv) {
  silence_standard_error();
  std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const auto run = tavro::capture_helper::run_helper(tavro::capture_helper::parse_helper_args(args),
                                                     tavro::capture_helper::HelperLimits{});
  write_all(run.output);
  // A capture thread still blocked in Xlib must not be joined or torn down.
  if (run.abandoned) ::_exit(0);
  return 0;
}
