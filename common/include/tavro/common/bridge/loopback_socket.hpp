// The host's end of the loopback connection.
#pragma once

#include <chrono>
#include <cstdint>

#include "tavro/common/bridge/unique_fd.hpp"
#include "tavro/common/result.hpp"

namespace tavro::bridge {

// A blocking, close-on-exec TCP connection to 127.0.0.1:port made within `timeout`, or
// APP_NOT_RUNNING (refused, unreachable or too slow).
Result<UniqueFd> connect_loopback(std::uint16_t port, std::chrono::milliseconds timeout);

// Sets the receive time-out, then the send time-out. False when either cannot be set.
bool set_socket_timeouts(int socket, std::chrono::milliseconds receive,
                         std::chrono::milliseconds send) noexcept;

}  // namespace tavro::bridge
