/*
 * Implements the rate window, the request age test and the replay table, each driven by clock
 * values the caller passes in.
 */
#include "bridge/bridge_admission.hpp"

#include <iterator>

namespace tavro::bridge {

bool RateWindow::admit(std::chrono::steady_clock::time_point now) {
  // The comparison is strict, so a connection exactly 60 seconds after start_ still counts toward
  // the old window. After the limit, each call keeps incrementing and returns false.
  if (now - start_ > kRateWindow) {
    start_ = now;
    count_ = 1;
    return true;
  }
  ++count_;
  return count_ <= kRateWindowConnections;
}

bool is_fresh(std::uint64_t sent_at, std::uint64_t now) {
  // Each difference is taken from the larger side, so unsigned subtraction never wraps. sent_at
  // 100 and now 131 give behind 31, which is over 30.
  const std::uint64_t ahead = sent_at > now ? sent_at - now : 0;
  const std::uint64_t behind = now > sent_at ? now - sent_at : 0;
  return ahead <= kMaxRequestLeadSeconds && behind <= kMaxRequestAgeSeconds;
}

void ReplayTable::forget_old(std::uint64_t now) {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // An entry stamped ahead of `now` is never old.
    const bool old = now > it->second && now - it->second >= kReplayForgetSeconds;
    it = old ? entries_.erase(it) : std::next(it);
  }
}

bool ReplayTable::remember(const std::string& request_id, std::uint64_t sent_at) {
  // A full table refuses even new identifiers until forget_old frees room. A duplicate keeps its
  // original sent_at.
  if (entries_.size() >= kReplayCapacity || entries_.contains(request_id)) return false;
  entries_.emplace(request_id, sent_at);
  return true;
}

}  // namespace tavro::bridge
