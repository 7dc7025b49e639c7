// Hands fuzz input to a reader of file descriptors: the bytes wait in a pipe whose writing end
// is closed, so a reader that wants more than arrived sees the end of input instead of waiting.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "tavro/common/bridge/bridge_frame.hpp"
#include "tavro/common/bridge/unique_fd.hpp"

namespace tavro::fuzz {

// A pipe holds 64 KiB without a reader; longer inputs are cut there.
inline constexpr std::size_t kPipeInputMax = 65'536;

inline bridge::UniqueFd pipe_with(const std::uint8_t* data, std::size_t size) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) std::abort();
  bridge::UniqueFd read_end(ends[0]);
  bridge::UniqueFd write_end(ends[1]);
  const auto kept = std::min(size, kPipeInputMax);
  if (kept > 0 && !bridge::write_all(write_end.get(), {data, kept})) std::abort();
  return read_end;
}

}  // namespace tavro::fuzz
