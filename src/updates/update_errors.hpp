// The codes and texts of the update commands.
#pragma once

#include <string_view>

#include "tavro/common/native_error.hpp"

namespace tavro::updates::errors {

// The shared message of check_failed, download_failed and install_failed, asking the student to
// check the connection and try again. Kept here so all three use the same literal.
inline constexpr std::string_view kGeneric =
    "Die Update-Aktion konnte nicht abgeschlossen werden. Prüfe die Verbindung und versuche es "
    "erneut.";

NativeError denied();
NativeError config_invalid();
NativeError not_configured();
NativeError busy();
NativeError check_timeout();
NativeError check_failed();
NativeError source_denied();
NativeError signature_missing();
NativeError not_checked();
NativeError stale();
NativeError size();
NativeError download_timeout();
NativeError download_failed();
NativeError size_invalid();
NativeError install_failed();
NativeError signature_invalid();

}  // namespace tavro::updates::errors
