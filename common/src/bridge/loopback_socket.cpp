#include "tavro/common/bridge/loopback_socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>

#include "tavro/common/bridge/bridge_errors.hpp"

namespace tavro::bridge {
namespace {

timeval to_timeval(std::chrono::milliseconds duration) {
  timeval value{};
  // 1500 ms becomes 1 s and 500000 µs; a zero duration gives a zero timeval, which the socket
  // takes as no time-out.
  value.tv_sec = static_cast<time_t>(duration.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((duration.count() % 1000) * 1000);
  return value;
}

}  // namespace

Result<UniqueFd> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return app_not_running_error();
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // An interrupted non-blocking connect goes on in the background, like one in progress.
    if (errno != EINPROGRESS && errno != EINTR) return app_not_running_error();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return app_not_running_error();
      pollfd entry{socket.get(), POLLOUT, 0};
      const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
      if (ready > 0) break;
      if (ready == 0 || errno != EINTR) return app_not_running_error();
    }
    int error = 0;
    socklen_t size = sizeof error;
    // Writability only says the attempt finished; SO_ERROR tells whether it connected, e.g.
    // ECONNREFUSED when nothing listens on the port.
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      return app_not_running_error();
    }
  }
  // An immediate connect skips the wait and comes straight here.
  const int flags = ::fcntl(socket.get(), F_GETFL);
  if (flags < 0 || ::fcntl(socket.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return app_not_running_error();
  }
  return socket;
}

bool set_socket_timeouts(int socket, std::chrono::milliseconds receive,
                         std::chrono::milliseconds send) noexcept {
  const timeval receive_value = to_timeval(receive);
  const timeval send_value = to_timeval(send);
  return ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &receive_value, sizeof receive_value) == 0 &&
         ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &send_value, sizeof send_value) == 0;
}

}  // namespace tavro::bridge
