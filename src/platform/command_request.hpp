// One command message from a page, as the native side sees it once the web view delivered it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavro::platform {

using Json = nlohmann::ordered_json;

// The arguments of a command: one JSON value (normally an object of named arguments) or raw
// bytes.
using CommandPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// Answers one request exactly once, from any thread. The platform delivers the answer to the
// web view that sent the request. A Reply dropped without an answer rejects the request with
// NATIVE_STATE, so a page never waits forever on a lost request.
class Reply {
 public:
  // ok=true resolves with value; ok=false rejects with value (a {"code","message"} object or a
  // plain text).
  using Sink = std::function<void(bool ok, Json value)>;

  Reply() = default;
  explicit Reply(Sink sink);
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&&) noexcept = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(Json value);
  void reject(Json value);
  bool answered() const;

 private:
  struct State {
    Sink sink;
    std::atomic<bool> answered{false};
  };
  void answer(bool ok, Json value);
  std::shared_ptr<State> state_;
};

struct CommandRequest {
  std::string command;        // as sent, case-sensitive
  std::string window_label;   // from the platform's own records, never from the message
  std::string webview_label;
  std::string origin;         // e.g. "tavro://localhost"
  CommandPayload payload;
  Reply reply;
};

}  // namespace tavro::platform
