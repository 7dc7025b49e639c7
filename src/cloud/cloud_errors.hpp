// The failures of the cloud transport, the session token and the cloud tasks: each code with
// its one German sentence.
#pragma once

#include <string_view>

#include "tavro/common/native_error.hpp"

namespace tavro::cloud::errors {

// The sentence that network_error carries, declared on its own so it can be named without building
// the error.
inline constexpr std::string_view kNetworkErrorMessage =
    "Die sichere Cloud-Verbindung ist unterbrochen oder hat das Zeitlimit erreicht.";

// Each builder returns a new NativeError with a stable code and one German sentence for the
// student. Callers tell failures apart by code: SESSION_UNREADABLE and SESSION_TOKEN_INVALID share
// one sentence.
inline NativeError service_denied() {
  return native_error("SERVICE_DENIED", "Dieser Dienst ist nicht freigegeben.");
}
inline NativeError not_configured() {
  return native_error("NOT_CONFIGURED", "Der Cloud-Dienst ist noch nicht eingerichtet.");
}
inline NativeError path_denied() {
  return native_error("PATH_DENIED", "Dieser Cloud-Pfad ist nicht freigegeben.");
}
inline NativeError route_denied() {
  return native_error("ROUTE_DENIED", "Diese Cloud-Aktion ist nicht freigegeben.");
}
// Only the message; no limit value is held in this header.
inline NativeError request_size() {
  return native_error("REQUEST_SIZE", "Die Anfrage überschreitet 2 MB.");
}
inline NativeError method_denied() {
  return native_error("METHOD_DENIED", "Ungültige Cloud-Aktion.");
}
inline NativeError header_denied() {
  return native_error("HEADER_DENIED", "Ein Anfrage-Header ist nicht freigegeben.");
}
inline NativeError network_setup() {
  return native_error("NETWORK_SETUP", "Die sichere Netzwerkverbindung ist nicht verfügbar.");
}
inline NativeError network_error() { return native_error("NETWORK_ERROR", kNetworkErrorMessage); }
// Its number matches kAccountExportLimit; response_size_error picks this error when the limit
// equals that constant.
inline NativeError account_export_size() {
  return native_error("ACCOUNT_EXPORT_SIZE", "Der Account-Export überschreitet 10.000.000 Bytes.");
}
// 4 MiB is kResponseLimit, 4,194,304 = 4 × 1,048,576 bytes.
inline NativeError response_size() {
  return native_error("RESPONSE_SIZE", "Die Cloud-Antwort überschreitet 4 MiB.");
}
inline NativeError response_format() {
  return native_error("RESPONSE_FORMAT", "Die Cloud-Antwort enthält ungültigen Text.");
}

// Returned by read_access_token when no session is stored for the address.
inline NativeError auth_required() {
  return native_error("AUTH_REQUIRED", "Melde dich für Cloud-KI an.");
}
inline NativeError session_unreadable() {
  return native_error("SESSION_UNREADABLE", "Melde dich erneut an.");
}
inline NativeError session_token_invalid() {
  return native_error("SESSION_TOKEN_INVALID", "Melde dich erneut an.");
}

}  // namespace tavro::cloud::errors
