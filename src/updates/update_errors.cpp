/*
 * Builds each update error as a fixed code with a German message shown to the student.
 * check_failed, download_failed and install_failed share the kGeneric text, so those three differ
 * only in their code.
 */
#include "updates/update_errors.hpp"

namespace tavro::updates::errors {

NativeError denied() {
  return native_error("UPDATE_DENIED", "Updates sind nur im Tavro-Arbeitsbereich verfügbar.");
}
NativeError config_invalid() {
  return native_error("UPDATE_CONFIG_INVALID",
                      "Die Update-Konfiguration ist unvollständig oder nicht sicher. Verwende "
                      "eine offizielle Tavro-Version.");
}
NativeError not_configured() {
  return native_error("UPDATE_NOT_CONFIGURED",
                      "Für diese Tavro-Version ist noch kein signierter Update-Dienst "
                      "konfiguriert.");
}
NativeError busy() { return native_error("UPDATE_BUSY", "Eine Update-Aktion läuft bereits."); }
NativeError check_timeout() {
  return native_error("UPDATE_CHECK_TIMEOUT",
                      "Die Update-Prüfung hat zu lange gedauert. Versuche es erneut.");
}
NativeError check_failed() { return native_error("UPDATE_CHECK_FAILED", kGeneric); }
NativeError source_denied() {
  return native_error("UPDATE_SOURCE_DENIED",
                      "Die Update-Datei stammt nicht vom konfigurierten Tavro-Release-Dienst.");
}
// updater_check uses this for an empty or oversized signature.
NativeError signature_missing() {
  return native_error("UPDATE_SIGNATURE_MISSING", "Dem Update fehlt eine gültige Signatur.");
}
// Used when install finds no stored check, including after an earlier install attempt cleared it.
NativeError not_checked() {
  return native_error("UPDATE_NOT_CHECKED", "Prüfe zuerst auf Updates.");
}
NativeError stale() {
  return native_error("UPDATE_STALE",
                      "Prüfe erneut auf Updates, bevor du die Installation startest.");
}
// updater_install uses this when the download passes the limit while it runs; size_invalid is for
// a finished package that is empty or over the limit.
NativeError size() {
  return native_error("UPDATE_SIZE", "Die Update-Datei überschreitet die erlaubte Größe.");
}
NativeError download_timeout() {
  return native_error("UPDATE_DOWNLOAD_TIMEOUT",
                      "Der Update-Download hat zu lange gedauert. Versuche es erneut.");
}
NativeError download_failed() { return native_error("UPDATE_DOWNLOAD_FAILED", kGeneric); }
NativeError size_invalid() {
  return native_error("UPDATE_SIZE_INVALID", "Die Update-Datei hat keine gültige Größe.");
}
NativeError install_failed() { return native_error("UPDATE_INSTALL_FAILED", kGeneric); }
// updater_install also uses this for any failed package verification. The text tells the student
// the installed program was left as it was.
NativeError signature_invalid() {
  return native_error("UPDATE_SIGNATURE_INVALID",
                      "Die Signatur oder signierte Version des Updates ist ungültig. Tavro wurde "
                      "nicht ersetzt.");
}

}  // namespace tavro::updates::errors
