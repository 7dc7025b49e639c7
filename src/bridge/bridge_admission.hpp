// The server's memory between connections, kept apart from sockets so that it can be tested
// with made-up clocks: the rate window, the age rule and the replay table.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace tavro::bridge {

inline constexpr std::chrono::seconds kRateWindow{60};
inline constexpr std::size_t kRateWindowConnections = 60;
inline constexpr std::uint64_t kMaxRequestAgeSeconds = 30;
inline constexpr std::uint64_t kMaxRequestLeadSeconds = 5;
inline constexpr std::uint64_t kReplayForgetSeconds = 31;
inline constexpr std::size_t kReplayCapacity = 4'096;

// At most 60 connections per window. A window starts with the first connection that comes
// more than 60 seconds after the current one began, not on a fixed grid.
class RateWindow {
 public:
  explicit RateWindow(std::chrono::steady_clock::time_point start) : start_(start) {}

  // Counts the connection; false when it is over the limit and must be closed unread.
  bool admit(std::chrono::steady_clock::time_point now);

 private:
  std::chrono::steady_clock::time_point start_;
  std::size_t count_ = 0;
};

// `sent_at` at most 30 seconds behind `now` and at most 5 seconds ahead of it.
bool is_fresh(std::uint64_t sent_at, std::uint64_t now);

// Request identifiers seen lately, byte for byte as received (so one UUID in two spellings is
// two entries).
class ReplayTable {
 public:
  // Drops the entries whose `sent_at` is 31 or more seconds before `now`.
  void forget_old(std::uint64_t now);
  // Records the identifier; false when it is already known or the table is full.
  bool remember(const std::string& request_id, std::uint64_t sent_at);
  std::size_t size() const { return entries_.size(); }

 private:
  std::unordered_map<std::string, std::uint64_t> entries_;
};

}  // namespace tavro::bridge
