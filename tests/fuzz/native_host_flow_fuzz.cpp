// One run of the native-messaging host with the fuzz input as what the browser sent: it ends
// with one reply or a refusal, whatever the bytes. No application runs, so a capture that
// passes every check ends as "app not running".
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "bridge/host_flow.hpp"
#include "fuzz_input.hpp"
#include "pipe_input.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"
#include "tavro/common/in_memory_keychain.hpp"

namespace {

// A home of its own without the application's descriptor, made once per fuzzing process.
const std::string& empty_home() {
  static const std::string home = [] {
    std::string path = "/tmp/tavro-fuzz-home-XXXXXX";
    if (::mkdtemp(path.data()) == nullptr) std::abort();
    return path;
  }();
  return home;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  static const bridge::UniqueFd discard(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  const auto input = fuzz::pipe_with(data, size);
  InMemoryKeychain keychain;

  native_host::HostEnvironment environment;
  environment.arguments = {"tavro-native-host", std::string(bridge::kAdmittedOrigin)};
  environment.input = input.get();
  environment.output = discard.get();
  environment.home = empty_home();
  environment.keychain = [&keychain]() -> Keychain& { return keychain; };
  environment.unix_seconds = [] { return std::uint64_t{1'714'557'600}; };
  (void)native_host::run(environment);
  return 0;
}
