// tavro-native-host: started by the browser for one message from the Tavro extension.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "bridge/host_flow.hpp"
#include "tavro/common/clock.hpp"
#include "tavro/common/keychain.hpp"

int main(int argc, char** argv) {
  // A browser that closes the pipe early must not end the host by signal.
  std::signal(SIGPIPE, SIG_IGN);

  tavro::native_host::HostEnvironment environment;
  environment.arguments.assign(argv, argv + argc);
  if (const char* home = std::getenv("HOME")) environment.home = home;
  std::once_flag keychain_once;
  std::unique_ptr<tavro::Keychain> keychain;
  environment.keychain = [&]() -> tavro::Keychain& {
    std::call_once(keychain_once, [&] { keychain = tavro::make_system_keychain(); });
    return *keychain;
  };
  environment.unix_seconds = [] { return tavro::unix_seconds_now(); };

  if (!tavro::native_host::run(environment)) {
    // The reason is never written anywhere; the browser sees no reply.
    std::fflush(stdout);
    return 1;
  }
  return 0;
}
