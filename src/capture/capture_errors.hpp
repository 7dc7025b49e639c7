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

// The one capture failure the student can fix, so it speaks their language. The causes: a
// session without an X server, or another program holding the pointer the picker needs.
inline NativeError capture_permission_error(bool english) {
  return native_error(
      "CAPTURE_PERMISSION",
      english ? "Tavro can't read other windows right now. It needs an X server: in a "
                "Wayland-only session Tavro can't see other windows. If another program is "
                "holding the pointer, try again once it lets go."
              : "Tavro kann gerade keine anderen Fenster lesen. Dafür braucht es einen X-Server: "
                "In einer reinen Wayland-Sitzung sieht Tavro keine anderen Fenster. Hält ein "
                "anderes Programm gerade den Mauszeiger, versuche es danach erneut.");
}

inline NativeError window_drop_expired_error() {
  return native_error("WINDOW_DROP_EXPIRED",
                      "Der Fenster-Drop ist abgelaufen. Ziehe das Fenster erneut zu Tavro oder "
                      "nutze die Fensteraufnahme.");
}

}  // namespace tavro::capture
