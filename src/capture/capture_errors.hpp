// The failures of window capture and window drops.
#pragma once

#include "tavro/common/native_error.hpp"

namespace tavro::capture {

inline NativeError capture_failed_error() {
  return native_error("CAPTURE_FAILED",
                      "Dieses Fenster kann nicht aufgenommen werden. Es ist möglicherweise "
                      "geschützt, minimiert oder die Freigabe fehlt. Füge eine Datei oder Text "
                      "hinzu.");
}

// The one capture failure the student can fix, so it speaks their language. On Linux the
// cause is a session without an X server or another program holding the screen.
inline NativeError capture_permission_error(bool english) {
  return native_error(
      "CAPTURE_PERMISSION",
      english ? "Allow Tavro screen recording (System Settings → Privacy & Security) so it can "
                "read a window you drop on it."
              : "Erlaube Tavro die Bildschirmaufnahme (Systemeinstellungen → Datenschutz & "
                "Sicherheit), damit es ein abgelegtes Fenster lesen kann.");
}

inline NativeError window_drop_expired_error() {
  return native_error("WINDOW_DROP_EXPIRED",
                      "Der Fenster-Drop ist abgelaufen. Ziehe das Fenster erneut zu Tavro oder "
                      "nutze die Fensteraufnahme.");
}

}  // namespace tavro::capture
