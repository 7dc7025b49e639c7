// Large command messages and replies travel as bytes through the program's own address
// (tavro://localhost/.bulk/TOKEN) instead of as script text, which the web view copies and
// converts several times over. A large string reply is the exception: the page needs it as a
// string anyway, and handed over as one it skips the JSON around it and the small pieces the
// web view reads such a response in. Each transfer has its own token: random, for one window, good
// for one use within a short time. This store holds them; the platform serves them.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::platform {

// Messages and replies up to this size go as script text; larger ones as bytes.
inline constexpr std::size_t kBulkThreshold = 512 * 1024;
// The largest message a page may send as bytes: the largest draft, written as JSON text with
// every character escaped, and room for the rest of the message.
inline constexpr std::size_t kMaxBulkUpload = 6 * 64 * 1024 * 1024 + 64 * 1024;
// A token not used within this time is gone.
inline constexpr auto kBulkTokenLifetime = std::chrono::seconds(30);
// Replies waiting to be fetched, at most; the oldest gives way.
inline constexpr std::size_t kMaxPendingBulk = 16;
// The message text by which a page asks leave to post a large message as bytes.
inline constexpr std::string_view kBulkMessageRequest = R"({"bulk":"message"})";
// The path under the application's origin that serves the transfers.
inline constexpr std::string_view kBulkPathPrefix = "/.bulk/";

class BulkTransfers {
 public:
  using Clock = std::chrono::steady_clock;

  // A reply for `window` to fetch once; its token, or nothing when no randomness is at hand.
  std::optional<std::string> hold_reply(std::string window, std::string body,
                                        Clock::time_point now);
  // A message `window` may post once; its token, or nothing when no randomness is at hand.
  std::optional<std::string> allow_message(std::string window, Clock::time_point now);

  // Takes a transfer by the path's token for the asking window: the reply's body, or for an
  // allowed message an empty body. Nothing when the token is unknown, spent, expired, of
  // another window or of the other kind; a token asked for by the wrong window is spent.
  enum class Kind { kReply, kMessage };
  std::optional<std::string> take(std::string_view token, std::string_view window, Kind kind,
                                  Clock::time_point now);

  std::size_t pending() const;

 private:
  struct Entry {
    std::string window;
    Kind kind;
    std::string body;
    Clock::time_point issued;
  };
  std::optional<std::string> add(Entry entry);
  void drop_expired(Clock::time_point now);

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// The token of a transfer path ("/.bulk/" and 64 lower-case hex digits), or nothing.
std::optional<std::string_view> bulk_token_of_path(std::string_view path);

}  // namespace tavro::platform
