// The failures of the keychain, the sealed container and the store files. Each code has one
// German sentence; the front end keeps its own texts per code.
#pragma once

#include "tavro/common/native_error.hpp"

namespace tavro {

inline NativeError keychain_unavailable_error() {
  return native_error("KEYCHAIN_UNAVAILABLE",
                      "Der geschützte System-Schlüsselspeicher ist nicht verfügbar. Inhalte werden "
                      "nicht unverschlüsselt gespeichert.");
}

inline NativeError store_invalid_error() {
  return native_error("STORE_INVALID",
                      "Der gespeicherte Entwurf ist beschädigt oder hat ein unbekanntes Format.");
}

inline NativeError store_authentication_error() {
  return native_error(
      "STORE_AUTHENTICATION",
      "Der Entwurf konnte nicht authentifiziert werden. Die Originaldatei bleibt erhalten.");
}

inline NativeError store_encrypt_error() {
  return native_error("STORE_ENCRYPT", "Der Entwurf konnte nicht verschlüsselt werden.");
}

inline NativeError store_size_error() {
  return native_error("STORE_SIZE", "Der gespeicherte Entwurf ist zu groß.");
}

// The keychain answered, but the key that sealed the stored files is not in it (a keyring reset,
// a new login keyring): the files stay, and no new key is made over them.
inline NativeError workspace_key_missing_error() {
  return native_error("WORKSPACE_KEY_MISSING",
                      "Der Schlüssel deines gespeicherten Arbeitsbereichs fehlt im "
                      "System-Schlüsselspeicher. Ohne ihn lässt sich die gespeicherte Datei nicht "
                      "öffnen; sie bleibt erhalten.");
}

// Something other than a file (a folder, a device) lies where a store file belongs.
inline NativeError store_not_file_error() {
  return native_error("STORE_NOT_FILE",
                      "An der Stelle der gespeicherten Datei liegt ein Ordner oder etwas anderes "
                      "als eine Datei.");
}

inline NativeError store_data_invalid_error() {
  return native_error("STORE_DATA_INVALID", "Der gespeicherte Entwurf enthält ungültige Daten.");
}

inline NativeError file_io_error() {
  return native_error("FILE_IO",
                      "Die Datei konnte nicht sicher gelesen oder gespeichert werden. Prüfe "
                      "Zugriffsrechte und freien Speicher.");
}

}  // namespace tavro
