/*
 * Builds NativeError records and renders them in four forms. The reply is a JSON object that adds
 * file and reason only when they are set. The event payload holds just code and message. The
 * display form is "code: message", and the debug form has JSON-quoted fields. BoxedNativeError
 * turns a record into an exception whose what() is the display text.
 */
#include "tavro/common/native_error.hpp"

namespace tavro {

NativeError native_error(std::string_view code, std::string_view message) {
  return NativeError{code, std::string(message)};
}

nlohmann::ordered_json native_error_reply(NativeError error) {
  nlohmann::ordered_json reply;
  reply["code"] = std::string(error.code);
  reply["message"] = std::move(error.message);
  // file and reason are left out when empty, so such a reply carries only code and message.
  if (!error.file.empty()) reply["file"] = std::move(error.file);
  if (!error.reason.empty()) reply["reason"] = std::string(error.reason);
  return reply;
}

std::string native_error_event_payload(const NativeError& error) {
  nlohmann::ordered_json payload;
  payload["code"] = std::string(error.code);
  payload["message"] = error.message;
  return payload.dump();
}

std::string native_error_display(const NativeError& error) {
  std::string text(error.code);
  text += ": ";
  text += error.message;
  return text;
}

std::string native_error_debug(const NativeError& error) {
  std::string text = "NativeError { code: ";
  // Dumping through JSON quotes and escapes the text, so quotes or control characters in a message
  // cannot break the debug layout.
  text += nlohmann::json(std::string(error.code)).dump();
  text += ", message: ";
  text += nlohmann::json(error.message).dump();
  text += " }";
  return text;
}

BoxedNativeError::BoxedNativeError(NativeError error)
    : std::runtime_error(native_error_display(error)), error_(std::move(error)) {}

std::unique_ptr<std::exception> box_native_error(NativeError error) {
  return std::make_unique<BoxedNativeError>(std::move(error));
}

std::string error_text(const std::exception& error) { return error.what(); }

NativeError native_state_error_record() {
  return native_error(codes::kNativeState, codes::kNativeStateMessage);
}

}  // namespace tavro
