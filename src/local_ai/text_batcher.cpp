/*
 * Gives out held answer text. take_due gives it only when more than 159 bytes wait or 120 ms have
 * passed since the last batch, and take_rest gives it whenever any is left.
 */
#include "local_ai/text_batcher.hpp"

#include <utility>

namespace tavro::local_ai {

std::optional<std::string> TextBatcher::take_due(Clock::time_point now) {
  if (pending_.empty()) return std::nullopt;
  // Example: 100 bytes held 50 ms after the last batch stay held, while 160 bytes go out at once
  // whatever the time.
  if (pending_.size() <= kMaxHeldBytes && now - last_flush_ < kMaxHeldTime) return std::nullopt;
  last_flush_ = now;
  return std::exchange(pending_, std::string());
}

std::optional<std::string> TextBatcher::take_rest() {
  if (pending_.empty()) return std::nullopt;
  return std::exchange(pending_, std::string());
}

}  // namespace tavro::local_ai
