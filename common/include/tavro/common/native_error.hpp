// The one failure record of both native programs: a stable code and a German sentence.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavro {

struct NativeError {
  std::string_view code;  // fixed at build time, e.g. "NATIVE_STATE"
  std::string message;    // complete German sentence
  // A failure about one of several files names it, and says why in a word the page turns into
  // its own sentence (e.g. "encrypted"); both stay empty otherwise and are then not sent.
  std::string file;
  std::string_view reason;  // fixed at build time

  bool operator==(const NativeError&) const = default;
};

NativeError native_error(std::string_view code, std::string_view message);

// Command failure value: {"code": ..., "message": ...}, then "file" and "reason" when set.
nlohmann::ordered_json native_error_reply(NativeError error);

// Compact event payload text, "code" before "message".
std::string native_error_event_payload(const NativeError& error);

// "CODE: message" as used in logs, standard error and dialogs.
std::string native_error_display(const NativeError& error);

// "NativeError { code: ..., message: ... }".
std::string native_error_debug(const NativeError& error);

// A NativeError travelling where any exception-like error is expected.
class BoxedNativeError : public std::runtime_error {
 public:
  explicit BoxedNativeError(NativeError error);
  const NativeError& error() const noexcept { return error_; }

 private:
  NativeError error_;
};

std::unique_ptr<std::exception> box_native_error(NativeError error);

// Display text of any error: the NativeError display form for boxed records, what() otherwise.
std::string error_text(const std::exception& error);

// The pair raised whenever a broken lock is met.
NativeError native_state_error_record();

namespace codes {
inline constexpr std::string_view kNativeState = "NATIVE_STATE";
inline constexpr std::string_view kNativeStateMessage = "Der native Zustand ist gerade nicht verfügbar.";
}  // namespace codes

}  // namespace tavro
