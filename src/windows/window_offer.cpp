/*
 * Stores and takes the single pending window offer under the state's lock. A lock that cannot be
 * taken makes storing do nothing and taking report the drop as expired.
 */
#include "windows/window_offer.hpp"

#include "capture/capture_errors.hpp"

namespace tavro::windows {

void store_window_offer(WindowDropState& state, WindowOffer offer) {
  if (auto guard = state.offer.lock()) **guard = std::move(offer);
}

Result<OfferedWindow> take_window_offer(WindowDropState& state, std::string_view token,
                                        std::chrono::steady_clock::time_point now) {
  auto guard = state.offer.lock();
  if (!guard) return capture::window_drop_expired_error();
  auto& pending = **guard;
  // Expiry is checked before the token, so a stale offer is removed even when the token is wrong.
  if (pending && now - pending->offered_at > kOfferLifetime) pending.reset();
  // A token whose length is not 36 never matches.
  if (!pending || token.size() != 36 || pending->token != token) {
    return capture::window_drop_expired_error();
  }
  const OfferedWindow offered{pending->window_id, pending->owner_pid};
  pending.reset();
  return offered;
}

}  // namespace tavro::windows
