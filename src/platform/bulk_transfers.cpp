/*
 * Keeps each window's one-use transfer tokens together with the slot count that bounds how much a
 * window may have outstanding. A command takes a slot with reserve. If its reply goes out
 * directly, release gives the slot back; if the reply is parked with hold_reply or
 * hold_reply_parts, the slot moves from running_ to the held entry. take removes an entry whatever
 * the outcome. Every call that changes state first discards entries older than kBulkTokenLifetime,
 * and that also frees their slots, because held_replies counts only the entries still present. All
 * state sits under one mutex.
 */
#include "platform/bulk_transfers.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "tavro/common/random.hpp"

namespace tavro::platform {
namespace {

constexpr std::size_t kTokenBytes = 32;

// Draws 32 random bytes and writes each as two lower-case hex digits, high nibble first, giving
// the 64-character form that is_token accepts; nothing when fill_random fails.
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

constexpr std::string_view kPartMessageStart = R"({"part":")";
constexpr std::string_view kPartMessageEnd = R"("})";

bool is_token(std::string_view token) {
  if (token.size() != kTokenBytes * 2) return false;
  for (const char c : token) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; }

}  // namespace

bool BulkTransfers::reserve(const std::string& window, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  auto& running = running_[window];
  // A window's slots are its running commands plus its held replies, with a reply in parts
  // counting once: 15 running plus 1 held is 16, which reaches kMaxPendingBulk, so reserve
  // refuses.
  if (running + held_replies(window) >= kMaxPendingBulk) return false;
  ++running;
  return true;
}

void BulkTransfers::release(const std::string& window) {
  std::lock_guard lock(mutex_);
  auto found = running_.find(window);
  // The count never drops below zero, so a release without a matching reserve is ignored.
  if (found != running_.end() && found->second > 0) --found->second;
}

std::optional<std::string> BulkTransfers::hold_reply(std::string window, std::string&& body,
                                                     Clock::time_point now) {
  // The token is drawn before the lock is taken. If drawing fails, running_ is untouched and the
  // caller still owns the slot.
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
  // Allowed messages have a count of their own and take no slots, so this bound is separate from
  // the one in reserve.
  if (held(window, Kind::kMessage) >= kMaxPendingBulk) return std::nullopt;
  entries_.emplace(*token, Entry{std::move(window), Kind::kMessage, {}, now});
  return token;
}

std::optional<std::vector<std::string>> BulkTransfers::hold_reply_parts(
    std::string window, std::vector<std::string>&& parts, Clock::time_point now) {
  std::vector<std::string> tokens;
  tokens.reserve(parts.size());
  // Every token is drawn before anything is stored, so a failure on any of them leaves the store,
  // the slot and the parts untouched.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto token = new_token();
    if (!token) return std::nullopt;
    tokens.push_back(std::move(*token));
  }
  std::lock_guard lock(mutex_);
  drop_expired(now);
  // The slot its command took passes to the parts together, until the last is taken.
  auto found = running_.find(window);
  if (found != running_.end() && found->second > 0) --found->second;
  // Each call gets a fresh group number, so held_replies counts these parts as one reply until the
  // last of them is taken or expires.
  const auto group = ++groups_;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    entries_.emplace(tokens[i], Entry{window, Kind::kReplyPart, std::move(parts[i]), now, group});
  }
  return tokens;
}

std::size_t BulkTransfers::held_replies(std::string_view window) const {
  std::size_t count = 0;
  std::vector<std::uint64_t> groups;
  // Three parts of one reply plus one whole reply count as 2: each distinct group is collected
  // once in groups.
  for (const auto& [token, entry] : entries_) {
    if (entry.window != window) continue;
    if (entry.kind == Kind::kReply) ++count;
    if (entry.kind == Kind::kReplyPart &&
        std::find(groups.begin(), groups.end(), entry.group) == groups.end()) {
      groups.push_back(entry.group);
    }
  }
  return count + groups.size();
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
  return (found == running_.end() ? 0 : found->second) + held_replies(window);
}

std::optional<std::string> BulkTransfers::take(std::string_view token, std::string_view window,
                                               Kind kind, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  drop_expired(now);
  auto found = entries_.find(token);
  if (found == entries_.end()) return std::nullopt;
  Entry entry = std::move(found->second);
  // The entry is erased before its window and kind are checked, so a token offered by the wrong
  // window or for the wrong kind is spent all the same.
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
  if (!is_token(token)) return std::nullopt;
  return token;
}

std::optional<std::string_view> part_token_of_message(std::string_view text) {
  // Only the exact form {"part":"TOKEN"}, without spaces, matches. The token is what lies between
  // the two fixed pieces.
  if (!text.starts_with(kPartMessageStart) || !text.ends_with(kPartMessageEnd)) return std::nullopt;
  text.remove_prefix(kPartMessageStart.size());
  text.remove_suffix(kPartMessageEnd.size());
  if (!is_token(text)) return std::nullopt;
  return text;
}

std::vector<std::string> reply_parts(std::string&& text) {
  std::vector<std::string> parts;
  if (text.size() <= kReplyPartSize) {
    parts.push_back(std::move(text));
    return parts;
  }
  // 5,242,880 bytes in 2,097,152-byte parts rounds up to 3 parts. 20 MiB would need 10, which is
  // capped to 8 parts of about 2.5 MiB each.
  const std::size_t count =
      std::min(kMaxReplyParts, (text.size() + kReplyPartSize - 1) / kReplyPartSize);
  parts.reserve(count);
  std::size_t from = 0;
  for (std::size_t i = 1; i <= count; ++i) {
    // Gives size*i/count exactly without multiplying the full size by i: for 10 bytes in 3 parts
    // the cuts fall at 3 and 6, and the last part ends at 10.
    const std::size_t even = text.size() / count * i + text.size() % count * i / count;
    std::size_t to = i == count ? text.size() : even;
    // Back to the start of the character the cut would fall into (at most three bytes).
    while (to > from && to < text.size() && continues_character(text[to])) --to;
    if (to == from) to = even;  // not UTF-8 there: cut where it falls
    parts.push_back(text.substr(from, to - from));
    from = to;
  }
  // Frees the input's buffer as soon as every part has been copied out, instead of when the
  // caller's string is destroyed.
  text.clear();
  text.shrink_to_fit();
  return parts;
}

}  // namespace tavro::platform
