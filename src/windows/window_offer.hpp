// The window last dropped onto the bar, offered to the page under a random token for 10 s.
// The window-drop thread stores it; capture_dropped_window takes it, once.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tavro/common/result.hpp"
#include "tavro/common/state_lock.hpp"

namespace tavro::windows {

inline constexpr auto kOfferLifetime = std::chrono::seconds(10);

struct WindowOffer {
  std::string token;  // version-4 UUID, hyphenated lower case
  std::chrono::steady_clock::time_point offered_at;
  std::uint32_t window_id = 0;
  std::int32_t owner_pid = 0;
};

// Managed state: at most one pending offer; a new one replaces the old.
struct WindowDropState {
  StateLock<std::optional<WindowOffer>> offer;
};

struct OfferedWindow {
  std::uint32_t window_id = 0;
  std::int32_t owner_pid = 0;

  bool operator==(const OfferedWindow&) const = default;
};

// A broken lock drops the offer silently: the student simply drags again.
void store_window_offer(WindowDropState& state, WindowOffer offer);

// The offer for exactly this token, removed from the state; an offer older than 10 s is
// discarded first. WINDOW_DROP_EXPIRED otherwise, leaving an offer of another token pending.
Result<OfferedWindow> take_window_offer(WindowDropState& state, std::string_view token,
                                        std::chrono::steady_clock::time_point now);

}  // namespace tavro::windows
