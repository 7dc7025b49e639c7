// The main of every native test program: each run gets a fresh home folder of its own, so
// what the code under test writes there (logs, crash entries, the bridge descriptor, stores)
// never lands in the developer's real folders. The XDG base variables are cleared so every
// folder follows the new HOME; the runtime and temporary folders are private ones inside it.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Marks the environment of an isolated run; a death test's child process, which runs this
// program again, keeps its parent's folders.
constexpr const char* kMarker = "TAVRO_TEST_HOME";

class IsolatedHome {
 public:
  IsolatedHome() {
    if (const char* inherited = std::getenv(kMarker);
        inherited != nullptr && inherited[0] != '\0') {
      return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tavro-test-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("tavro tests: no temporary home");
      std::exit(2);
    }
    root_ = pattern;
    owner_ = ::getpid();
    const auto runtime = root_ / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    // Temporary folders the tests make go inside too, so what a death test's child leaves
    // behind is removed with the rest.
    const auto scratch = root_ / "tmp";
    std::filesystem::create_directory(scratch);
    ::setenv("TMPDIR", scratch.c_str(), 1);
    ::setenv(kMarker, root_.c_str(), 1);
    ::setenv("HOME", root_.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
      ::unsetenv(name);
    }
  }
  ~IsolatedHome() {
    // Children of death tests end without running this; only the process that made it cleans.
    if (root_.empty() || ::getpid() != owner_) return;
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  IsolatedHome(const IsolatedHome&) = delete;
  IsolatedHome& operator=(const IsolatedHome&) = delete;

 private:
  std::filesystem::path root_;
  pid_t owner_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const IsolatedHome home;
  testing::InitGoogleMock(&argc, argv);
  return RUN_ALL_TESTS();
}
