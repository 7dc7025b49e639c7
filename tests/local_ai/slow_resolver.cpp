/*
 * Defines getaddrinfo for the whole test program: while a SlowResolver names a host, lookups of
 * that host sleep for its delay and then report no such name, and any other lookup goes on to the
 * next definition found through dlsym. The shared state is one function-local static guarded by a
 * mutex. lookups() reports how many slow lookups have started, and the destructor waits on a
 * condition variable until none is still sleeping.
 */
#include "local_ai/slow_resolver.hpp"

#include <dlfcn.h>
#include <netdb.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace tavro::testing_support {
namespace {

// running counts slow lookups sleeping right now; started counts those begun since the last
// SlowResolver was made.
struct SlowName {
  std::mutex mutex;
  std::condition_variable idle;
  std::string host;  // empty: nothing is slow
  std::chrono::milliseconds delay{0};
  int running = 0;
  int started = 0;
};

SlowName& slow_name() {
  static SlowName state;
  return state;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

}  // namespace

SlowResolver::SlowResolver(std::string host, std::chrono::milliseconds delay) {
  auto& state = slow_name();
  std::lock_guard lock(state.mutex);
  state.host = std::move(host);
  state.delay = delay;
  // Only the start count is reset, so a lookup still sleeping from before keeps counting in
  // running.
  state.started = 0;
}

SlowResolver::~SlowResolver() {
  auto& state = slow_name();
  std::unique_lock lock(state.mutex);
  // Clearing the host first stops new lookups from turning slow while the destructor waits.
  state.host.clear();
  state.idle.wait(lock, [&] { return state.running == 0; });
}

int SlowResolver::lookups() const {
  auto& state = slow_name();
  std::lock_guard lock(state.mutex);
  return state.started;
}

}  // namespace tavro::testing_support

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** result) {
  using namespace tavro::testing_support;
  auto& state = slow_name();
  std::chrono::milliseconds delay{0};
  {
    std::lock_guard lock(state.mutex);
    // The match is decided under the lock, but the sleep happens outside it so lookups() and other
    // names are not held up.
    if (node != nullptr && !state.host.empty() && state.host == node) {
      delay = state.delay;
      ++state.running;
      ++state.started;
    }
  }
  if (delay.count() > 0) {
    std::this_thread::sleep_for(delay);
    std::lock_guard lock(state.mutex);
    --state.running;
    state.idle.notify_all();
    // The count drops and the waiting destructor is woken before the lookup reports that nothing
    // was found.
    return EAI_NONAME;
  }
  // Looked up once; RTLD_NEXT skips this definition, and EAI_FAIL is returned if no other
  // definition is found.
  static const auto system = reinterpret_cast<GetAddrInfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
  return system != nullptr ? system(node, service, hints, result) : EAI_FAIL;
}
