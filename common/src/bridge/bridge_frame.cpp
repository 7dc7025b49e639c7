/*
 * Moves length-prefixed frames over a socket: a four-byte little-endian length followed by that
 * many body bytes. Readers take the length first, refuse zero or anything over the caller's
 * maximum, then read exactly that body; writers refuse bodies over kRequestBodyMax. An optional
 * deadline bounds each wait through poll; without one, calls block and rely on the socket's own
 * time-outs. Every framing or transfer failure becomes the same invalid capture error.
 */
#include "tavro/common/bridge/bridge_frame.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tavro/common/bridge/bridge_errors.hpp"
#include "tavro/common/bridge/bridge_protocol.hpp"

namespace tavro::bridge {
namespace {

// Waits until `fd` is ready for `events` or the deadline passes. Without a deadline there is
// nothing to wait for here: the blocking call itself waits under the descriptor's time-outs.
bool wait_ready(int fd, short events, const Deadline& deadline) {
  if (!deadline) return true;
  while (true) {
    // Rounded up, so 0.4 ms left polls for 1 ms instead of giving up early or polling with a zero
    // wait.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool read_exact(int fd, std::span<std::uint8_t> out, const Deadline& deadline) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Polls before every read, so the deadline also covers a peer that sends its bytes slowly in
    // small pieces.
    if (!wait_ready(fd, POLLIN, deadline)) return false;
    const ssize_t got = ::read(fd, out.data() + done, out.size() - done);
    if (got > 0) {
      done += static_cast<std::size_t>(got);
    } else if (got == 0) {
      return false;  // the peer closed early
    } else if (errno != EINTR) {
      return false;  // includes the socket's own receive time-out
    }
  }
  return true;
}

bool send_all(int socket, ByteView bytes, const Deadline& deadline) {
  std::size_t done = 0;
  // With a deadline a send must not block past it, so it moves only what fits now.
  const int flags = MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0);
  while (done < bytes.size()) {
    if (!wait_ready(socket, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    const ssize_t sent = ::send(socket, bytes.data() + done, bytes.size() - done, flags);
    if (sent > 0) {
      done += static_cast<std::size_t>(sent);
    } else if (sent == 0) {
      return false;
    } else if (errno == EINTR || (deadline && (errno == EAGAIN || errno == EWOULDBLOCK))) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::array<std::uint8_t, kFrameHeaderSize> encode_frame_length(std::uint32_t length) noexcept {
  // Least significant byte first: 300 becomes 0x2C 0x01 0x00 0x00.
  return {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>((length >> 8) & 0xFF),
          static_cast<std::uint8_t>((length >> 16) & 0xFF),
          static_cast<std::uint8_t>((length >> 24) & 0xFF)};
}

std::uint32_t decode_frame_length(std::span<const std::uint8_t, kFrameHeaderSize> header) noexcept {
  return static_cast<std::uint32_t>(header[0]) | (static_cast<std::uint32_t>(header[1]) << 8) |
         (static_cast<std::uint32_t>(header[2]) << 16) |
         (static_cast<std::uint32_t>(header[3]) << 24);
}

Status write_bridge_frame(int socket, ByteView body, Deadline deadline) {
  // Checked before the cast, so the length always fits the 32-bit header.
  if (body.size() > kRequestBodyMax) return browser_capture_invalid_error();
  const auto header = encode_frame_length(static_cast<std::uint32_t>(body.size()));
  if (!send_all(socket, header, deadline) || !send_all(socket, body, deadline)) {
    return browser_capture_invalid_error();
  }
  return Ok{};
}

Result<std::uint32_t> read_frame_length(int fd, std::size_t max_body, Deadline deadline) {
  std::array<std::uint8_t, kFrameHeaderSize> header{};
  if (!read_exact(fd, header, deadline)) return browser_capture_invalid_error();
  const std::uint32_t length = decode_frame_length(header);
  // In read_bridge_frame this bound is checked before read_frame_body allocates length bytes, so
  // an oversized header value never reaches the allocation.
  if (length == 0 || length > max_body) return browser_capture_invalid_error();
  return length;
}

Result<std::vector<std::uint8_t>> read_frame_body(int fd, std::uint32_t length, Deadline deadline) {
  std::vector<std::uint8_t> body(length);
  if (!read_exact(fd, body, deadline)) return browser_capture_invalid_error();
  return body;
}

Result<std::vector<std::uint8_t>> read_bridge_frame(int fd, std::size_t max_body,
                                                    Deadline deadline) {
  auto length = read_frame_length(fd, max_body, deadline);
  // A length failure is passed on without reading any body.
  if (!length) return std::move(length).error();
  return read_frame_body(fd, *length, deadline);
}

bool write_all(int fd, ByteView bytes) noexcept {
  // Plain write with no deadline or framing; a zero-byte write counts as failure so the loop
  // cannot spin.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote > 0) {
      done += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace tavro::bridge
