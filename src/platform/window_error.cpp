/*
 * Builds the error for a missing window, with kWindowUnavailableCode and a German message quoting
 * the label.
 */
#include "platform/window_error.hpp"

#include <string>

namespace tavro::platform {

NativeError window_unavailable(std::string_view label) {
  std::string message = "Das Fenster „";
  message += label;
  message += "“ ist nicht verfügbar.";
  return native_error(kWindowUnavailableCode, message);
}

}  // namespace tavro::platform
