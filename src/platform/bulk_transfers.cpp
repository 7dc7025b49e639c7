#include "platform/bulk_transfers.hpp"

#include <array>
#include <cstdint>

#include "tavro/common/random.hpp"

namespace tavro::platform {
namespace {

constexpr std::size_t kTokenBytes = 32;

std::optional<std::string> new_token() {
  std::array<std::uint8_t, kTokenBytes> bytes{};
  if (!fill_random(bytes)) return std::nullopt;
  constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(kTokenBytes * 2);
  for (const auto b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0x0f]);
  }
  return token;
}

}  // namespace

bool BulkTransfers::reserve(const std::string& window, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  auto& running = running_[window];
  if (running + held(window, Kind::kReply) >= kMaxPendingBulk) return false;
  ++running;
  return true;
}

void BulkTransfers::release(const std::string& window) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(window);
  if (found != running_.end() && found->second > 0) --found->second;
}

std::optional<std::string> BulkTransfers::hold_reply(std::string window, std::string&& body,
                                                     Clock::time_point now) {
  auto token = new_token();
  if (!token) return std::nullopt;
  std::lock_guard lock(mutex_);
  drop_expired(now);
  // The slot its command took passes to the held reply.
  auto found = running_.find(window);
  if (found != running_.end() && found->second > 0) --found->second;
  entries_.emplace(*token, Entry{std::move(window), Kind::kReply, std::move(body), now});
  return token;
}

std::optional<std::string> BulkTransfers::allow_message(std::string window, Clock::time_point now) {
  auto token = new_token();
  if (!token) return std::nullopt;
  std::lock_guard lock(mutex_);
  drop_expired(now);
  if (held(window, Kind::kMessage) >= kMaxPendingBulk) return std::nullopt;
  entries_.emplace(*token, Entry{std::move(window), Kind::kMessage, {}, now});
  return token;
}

std::size_t BulkTransfers::held(std::string_view window, Kind kind) const {
  std::size_t count = 0;
  for (const auto& [token, entry] : entries_) {
    if (entry.window == window && entry.kind == kind) ++count;
  }
  return count;
}

std::size_t BulkTransfers::slots_taken(const std::string& window) const {
  std::lock_guard lock(mutex_);
  const auto found = running_.find(window);
  return (found == running_.end() ? 0 : found->second) + held(window, Kind::kReply);
}

std::optional<std::string> BulkTransfers::take(std::string_view token, std::string_view window,
                                               Kind kind, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  auto found = entries_.find(token);
  if (found == entries_.end()) return std::nullopt;
  Entry entry = std::move(found->second);
  entries_.erase(found);
  if (entry.window != window || entry.kind != kind) return std::nullopt;
  return std::move(entry.body);
}

std::size_t BulkTransfers::pending() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void BulkTransfers::drop_expired(Clock::time_point now) {
  std::erase_if(entries_,
                [now](const auto& item) { return now - item.second.issued > kBulkTokenLifetime; });
}

std::optional<std::string_view> bulk_token_of_path(std::string_view path) {
  if (!path.starts_with(kBulkPathPrefix)) return std::nullopt;
  const std::string_view token = path.substr(kBulkPathPrefix.size());
  if (token.size() != kTokenBytes * 2) return std::nullopt;
  for (const char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return token;
}

}  // namespace tavro::platform
