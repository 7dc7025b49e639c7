// Length-prefixed frames: four bytes of unsigned length in little-endian order, then that
// many body bytes. The same framing runs on the loopback connection (bodies are sealed
// containers) and between the browser and the host (bodies are JSON).
//
// All I/O repeats partial transfers and transfers interrupted by a signal. Sends never raise
// SIGPIPE. With a deadline, every wait is bounded by the time left until it, whatever the
// peer does; without one, the descriptor's own time-outs apply.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::bridge {

inline constexpr std::size_t kFrameHeaderSize = 4;

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

std::array<std::uint8_t, kFrameHeaderSize> encode_frame_length(std::uint32_t length) noexcept;
std::uint32_t decode_frame_length(std::span<const std::uint8_t, kFrameHeaderSize> header) noexcept;

// Sends the length and the body on a connected socket. BROWSER_CAPTURE_INVALID for a body
// over 1,048,576 bytes (nothing is sent), a failed send, a send that moves nothing, or the
// deadline passing.
Status write_bridge_frame(int socket, ByteView body, Deadline deadline = std::nullopt);

// Reads exactly four bytes, checks the length against 1..max_body before reserving memory,
// then reads exactly that many bytes; never more. Works on sockets and pipes alike.
// BROWSER_CAPTURE_INVALID for a short read, a read error, a time-out or a length out of range.
Result<std::vector<std::uint8_t>> read_bridge_frame(int fd, std::size_t max_body,
                                                    Deadline deadline = std::nullopt);

// The two halves of read_bridge_frame, for a reader whose deadline starts once a frame began
// to arrive: the checked length, then exactly that many body bytes.
Result<std::uint32_t> read_frame_length(int fd, std::size_t max_body,
                                        Deadline deadline = std::nullopt);
Result<std::vector<std::uint8_t>> read_frame_body(int fd, std::uint32_t length,
                                                  Deadline deadline = std::nullopt);

// Writes every byte to any descriptor (a pipe, a file), repeating partial and interrupted
// writes. False on any failure or a write that moves nothing.
bool write_all(int fd, ByteView bytes) noexcept;

}  // namespace tavro::bridge
