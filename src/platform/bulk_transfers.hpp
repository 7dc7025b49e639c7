// Large command messages and replies travel as bytes through the program's own address
// (tavro://localhost/.bulk/TOKEN) instead of as script text, which the web view copies and
// converts several times over. A large string reply is the exception: the page needs it as a
// string anyway, and handed over as one it skips the JSON around it and the small pieces the
// web view reads such a response in; a very large one goes as strings too, in parts the page
// takes by message (kReplyPartSize). Each transfer has its own token: random, for one window,
// good for one use within a short time. This store holds them; the platform serves them.
//
// A reply is never dropped to make room for another: every command a window sends takes one of
// its slots before it runs, and keeps it until its reply went out as script text or, held
// here, was fetched (or expired unfetched). A window with every slot taken is refused before
// the command runs, so what ran is always delivered.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::platform {

// Messages and replies up to this size go as script text; larger ones as bytes.
inline constexpr std::size_t kBulkThreshold = 512 * 1024;
// The largest message a page may send as bytes: the largest draft, written as JSON text with
// every character escaped, and room for the rest of the message.
inline constexpr std::size_t kMaxBulkUpload = 6 * 64 * 1024 * 1024 + 64 * 1024;
// A token not used within this time is gone.
inline constexpr auto kBulkTokenLifetime = std::chrono::seconds(30);
// Commands running or replies waiting to be fetched, per window, at most; likewise allowed
// messages not posted yet.
inline constexpr std::size_t kMaxPendingBulk = 16;
// The message text by which a page asks leave to post a large message as bytes.
inline constexpr std::string_view kBulkMessageRequest = R"({"bulk":"message"})";
// A message posted as bytes carries this header, set only by the page's bridge, which reads every
// body into bytes first. The web view hands a Blob, a form or a stream to the native side only
// as a reference it cannot resolve there, and asking for such a body ends the program; nothing
// the native side can see tells such a body apart beforehand. So the header's value is a key
// chosen per process and known only to the bridge (frames and workers the page makes do not
// have it): a post without it is refused unread.
inline constexpr std::string_view kBulkBodyHeader = "Tavro-Body";
// The key's form: this prefix and 32 lower-case hex digits.
inline constexpr std::string_view kBulkBodyKeyPrefix = "bytes-";
// What a page hears when its message came in another form.
inline constexpr std::string_view kBulkBodyRefusal = "A message to Tavro is sent as text or bytes.";
// The refusal of a command sent while all of its window's slots are taken.
inline constexpr std::string_view kSlotsTakenCode = "NATIVE_BUSY";
inline constexpr std::string_view kSlotsTakenMessage =
    "Dieses Fenster wartet noch auf zu viele Antworten. Warte kurz und versuche es erneut.";
// The path under the application's origin that serves the transfers.
inline constexpr std::string_view kBulkPathPrefix = "/.bulk/";
// A large string reply goes to the page in parts of about this size, at most kMaxReplyParts of
// them, each fetched by a message of its own ({"part":"TOKEN"}). The web view hands one string
// over in two steps that each take the better part of a second for tens of megabytes, one in
// this process and one in the page's; in parts, the page takes one part over while the next is
// made ready here.
inline constexpr std::size_t kReplyPartSize = 2 * 1024 * 1024;
inline constexpr std::size_t kMaxReplyParts = 8;

class BulkTransfers {
 public:
  using Clock = std::chrono::steady_clock;

  // Takes one of `window`'s slots for a command about to run; false when all are taken.
  bool reserve(const std::string& window, Clock::time_point now);
  // Gives back a slot whose reply went out without being held.
  void release(const std::string& window);
  // A reply for `window` to fetch once, in the slot its command took; its token, or nothing
  // when no randomness is at hand (the slot and the body are then still the caller's).
  std::optional<std::string> hold_reply(std::string window, std::string&& body,
                                        Clock::time_point now);
  // A message `window` may post once; its token, or nothing when no randomness is at hand or
  // the window has kMaxPendingBulk messages allowed and not posted.
  std::optional<std::string> allow_message(std::string window, Clock::time_point now);
  // The parts of one reply for `window` to take once each, in the one slot its command took;
  // their tokens in order, or nothing when no randomness is at hand (the slot and the parts are
  // then still the caller's).
  std::optional<std::vector<std::string>> hold_reply_parts(std::string window,
                                                           std::vector<std::string>&& parts,
                                                           Clock::time_point now);

  // Takes a transfer by the path's token for the asking window: the reply's body, or for an
  // allowed message an empty body. Nothing when the token is unknown, spent, expired, of
  // another window or of the other kind; a token asked for by the wrong window is spent.
  enum class Kind { kReply, kMessage, kReplyPart };
  std::optional<std::string> take(std::string_view token, std::string_view window, Kind kind,
                                  Clock::time_point now);

  std::size_t pending() const;
  // Slots `window` holds now: commands running and replies not fetched.
  std::size_t slots_taken(const std::string& window) const;

 private:
  struct Entry {
    std::string window;
    Kind kind;
    std::string body;
    Clock::time_point issued;
    std::uint64_t group = 0;  // the reply a part belongs to
  };
  std::size_t held(std::string_view window, Kind kind) const;  // under mutex_
  // Replies `window` holds, whole or in parts not all taken yet; under mutex_.
  std::size_t held_replies(std::string_view window) const;
  void drop_expired(Clock::time_point now);

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::string, std::size_t, std::less<>> running_;  // commands holding a slot
  std::uint64_t groups_ = 0;
};

// The token of a transfer path ("/.bulk/" and 64 lower-case hex digits), or nothing.
std::optional<std::string_view> bulk_token_of_path(std::string_view path);
// The token of a page's message asking for a reply's part ({"part":"TOKEN"}), or nothing.
std::optional<std::string_view> part_token_of_message(std::string_view text);
// `text` cut into the parts it goes to the page in (see kReplyPartSize): one when it is small,
// else as even as the UTF-8 characters allow, never cutting one.
std::vector<std::string> reply_parts(std::string&& text);

}  // namespace tavro::platform
