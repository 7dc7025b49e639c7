/*
 * Holds the one process-wide test route the HTTP client reads, plus a helper that finds a free
 * loopback port. A TestRoute sets the route under a mutex for as long as it lives and clears it
 * when destroyed, and a new TestRoute overwrites any route set before it.
 */
#include "local_ai/scripted_http_server.hpp"

namespace tavro {
namespace {
std::mutex route_mutex;
net::HttpTestRoute current_route;
bool route_set = false;
}  // namespace

// The test program's seam of the HTTP client (the desktop program has none).
const net::HttpTestRoute* net::http_test_route() {
  std::lock_guard lock(route_mutex);
  return route_set ? &current_route : nullptr;
}

namespace testing_support {

TestRoute::TestRoute(std::string_view host_port, int port, bool tls) {
  // The authority file is looked up before the route mutex is taken.
  const std::string ca_file = tls ? test_tls().ca_file : std::string();
  std::lock_guard lock(route_mutex);
  current_route.connect_to = std::string(host_port) + ":127.0.0.1:" + std::to_string(port);
  current_route.ca_file = ca_file;
  route_set = true;
}

TestRoute::~TestRoute() {
  std::lock_guard lock(route_mutex);
  route_set = false;
  current_route = {};
}

// Binding with port 0 lets the system pick a free port; closing the socket releases it, so nothing
// listens there afterwards.
int unused_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace testing_support
}  // namespace tavro
