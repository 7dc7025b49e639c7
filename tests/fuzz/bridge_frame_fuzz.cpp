// Length-prefixed bridge frames read from a descriptor: never more than announced, never more
// than the limit, and a short frame is refused rather than waited for.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "pipe_input.hpp"
#include "tavro/common/bridge/bridge_frame.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  constexpr std::size_t kLimit = 4'096;
  const auto input = fuzz::pipe_with(data, size);
  const auto frame = bridge::read_bridge_frame(input.get(), kLimit);
  if (!frame) return 0;
  fuzz::require(size >= bridge::kFrameHeaderSize, "a frame has its header");
  const auto announced = bridge::decode_frame_length(
      std::span<const std::uint8_t, bridge::kFrameHeaderSize>(data, bridge::kFrameHeaderSize));
  fuzz::require(frame->size() == announced && announced >= 1 && announced <= kLimit,
                "the body is as long as announced and within the limit");
  fuzz::require(std::equal(frame->begin(), frame->end(), data + bridge::kFrameHeaderSize),
                "the body is the bytes after the header");
  return 0;
}
