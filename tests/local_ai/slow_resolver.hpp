// A stand-in for the system's name lookup in the test program: while a SlowResolver lives,
// looking up its host name takes `delay` and then finds nothing; every other name goes to the
// system as usual. libcurl's resolver threads call getaddrinfo, which the test program defines
// itself (it comes before the C library's in symbol lookup).
#pragma once

#include <chrono>
#include <string>

namespace tavro::testing_support {

class SlowResolver {
 public:
  SlowResolver(std::string host, std::chrono::milliseconds delay);
  // Waits until every slow lookup has returned, so no resolver thread outlives the test.
  ~SlowResolver();
  SlowResolver(const SlowResolver&) = delete;
  SlowResolver& operator=(const SlowResolver&) = delete;

  // Lookups of the host started so far.
  int lookups() const;
};

}  // namespace tavro::testing_support
