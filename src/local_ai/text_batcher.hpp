// Batches answer text for the page: a batch goes out when it is longer than 159 bytes or
// 120 ms have passed since the last one. Checked only after a received chunk; there is no
// timer flushing while nothing arrives.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::local_ai {

class TextBatcher {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxHeldBytes = 159;
  static constexpr std::chrono::milliseconds kMaxHeldTime{120};

  explicit TextBatcher(Clock::time_point start) : last_flush_(start) {}

  void add(std::string_view text) { pending_ += text; }

  // Starts the flush clock anew (when the reply head arrives).
  void restart(Clock::time_point now) { last_flush_ = now; }

  // The batch to send now, if one is due; restarts the flush clock when it gives one.
  std::optional<std::string> take_due(Clock::time_point now);

  // Whatever is left, at the end of the turn.
  std::optional<std::string> take_rest();

 private:
  std::string pending_;
  Clock::time_point last_flush_;
};

}  // namespace tavro::local_ai
