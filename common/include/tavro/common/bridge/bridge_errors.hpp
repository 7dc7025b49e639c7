// The failures that the browser bridge raises in either program. Each code has one German
// sentence; the keychain, container and file failures come from storage_errors.hpp.
#pragma once

#include "tavro/common/native_error.hpp"

namespace tavro::bridge {

inline NativeError browser_capture_invalid_error() {
  return native_error("BROWSER_CAPTURE_INVALID", "Der Browser-Kontext ist ungültig oder zu groß.");
}

inline NativeError extension_denied_error() {
  return native_error("EXTENSION_DENIED", "Diese Erweiterung ist nicht für Tavro freigegeben.");
}

inline NativeError app_not_running_error() {
  return native_error("APP_NOT_RUNNING", "Öffne Tavro, bevor du Browser-Inhalte sendest.");
}

inline NativeError bridge_bind_error() {
  return native_error("BRIDGE_BIND", "Die lokale Browser-Verbindung konnte nicht geöffnet werden.");
}

}  // namespace tavro::bridge
