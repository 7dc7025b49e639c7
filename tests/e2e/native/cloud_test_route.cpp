// The desktop program for the end-to-end tests of the cloud commands: tavro-desktop with the
// HTTP client's test seam filled in. Cloud addresses must be public https hosts, so the tests
// keep those names and have libcurl connect them to a loopback server signed by a throw-away
// authority, given on the command line:
//   --test-connect-to=HOST:PORT:CONNECT-HOST:CONNECT-PORT   --test-ca-file=PATH
// The release program has no such seam: only this test build defines it.
#include <fstream>
#include <iterator>
#include <string>

#include "net/http_client.hpp"

namespace tavro::net {
namespace {

HttpTestRoute read_route() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  HttpTestRoute route;
  for (std::size_t start = 0; start < all.size();) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    const std::string argument = all.substr(start, end - start);
    if (argument.starts_with("--test-connect-to=")) route.connect_to = argument.substr(18);
    if (argument.starts_with("--test-ca-file=")) route.ca_file = argument.substr(15);
    start = end + 1;
  }
  return route;
}

}  // namespace

const HttpTestRoute* http_test_route() {
  static const HttpTestRoute route = read_route();
  return route.connect_to.empty() ? nullptr : &route;
}

}  // namespace tavro::net
