// Cuts a streamed reply body into complete blocks: server-sent events end at the first empty
// line ("\n\n" or "\r\n\r\n", whichever begins first), newline-delimited JSON at each line
// feed. The unfinished rest is bounded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "local_ai/providers/provider_table.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

inline constexpr std::size_t kMaxBlockBuffer = 1048576;

class BlockCutter {
 public:
  explicit BlockCutter(providers::StreamKind kind)
      : lines_(kind == providers::StreamKind::kOllamaLines) {}

  // Adds a received chunk. AI_TOO_LARGE ("Ein Ereignis ...") when the unprocessed bytes
  // would pass kMaxBlockBuffer; nothing is added then.
  Status append(std::string_view chunk);

  // The next complete block without its delimiter, or nothing when none is complete yet.
  // AI_INVALID_RESPONSE when the block is not UTF-8. The view stays valid until the next
  // call of append or next_block.
  Result<std::optional<std::string_view>> next_block();

  // The unterminated bytes left over; taking them empties the cutter.
  std::string take_rest();

  std::size_t buffered() const { return buffer_.size() - start_; }

 private:
  bool lines_;
  std::string buffer_;
  std::size_t start_ = 0;     // first unprocessed byte
  std::size_t searched_ = 0;  // no delimiter begins before this position
};

}  // namespace tavro::local_ai
