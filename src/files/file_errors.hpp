// The failures of file import and export. Each code has one German sentence; the pages keep
// their own texts per code.
#pragma once

#include <string>
#include <string_view>

#include "tavro/common/native_error.hpp"
#include "tavro/common/storage_errors.hpp"

namespace tavro::files {

// The failure as one file's: the page names the file and, with a reason, says why.
inline NativeError about_file(NativeError error, std::string file, std::string_view reason = {}) {
  // The error is taken by value and handed back with the file and reason set, so callers wrap a
  // fresh error from the builders below.
  error.file = std::move(file);
  // An empty reason still replaces any reason the error already carried.
  error.reason = reason;
  return error;
}

inline NativeError file_count_error() {
  return native_error("FILE_COUNT", "Wähle höchstens 12 Dateien gleichzeitig.");
}

inline NativeError drop_file_count_error() {
  return native_error("DROP_FILE_COUNT", "Ziehe 1 bis 12 Dateien auf Tavro.");
}

// take_drop_grants returns this when a path has no grant or an expired one.
inline NativeError file_grant_required_error() {
  return native_error("FILE_GRANT_REQUIRED",
                      "Diese Datei wurde nicht vom Betriebssystem an Tavro übergeben. Verwende "
                      "die Dateiauswahl.");
}

// The 25 MB in the sentence is kImportFileLimit, 26,214,400 bytes, which is 25 MiB.
inline NativeError file_size_error() {
  return native_error("FILE_SIZE", "Die Datei muss zwischen 1 Byte und 25 MB groß sein.");
}

inline NativeError unsupported_file_error() {
  return native_error("UNSUPPORTED_FILE",
                      "Unterstützt werden echte PDF-, DOCX-, XLSX-, CSV-, Markdown-, UTF-8-Text- "
                      "und Bilddateien (PNG, JPEG, WebP).");
}

// open_origin_token returns this for every failure, whether bad base64, a wrong key or a bad
// value, so the page cannot tell the causes apart.
inline NativeError source_origin_invalid_error() {
  return native_error("SOURCE_ORIGIN_INVALID",
                      "Die importierte Originalversion kann nicht sicher geprüft werden. "
                      "Importiere die Originaldatei erneut.");
}

inline NativeError source_conflict_error() {
  return native_error(
      "SOURCE_CONFLICT",
      "Die Originaldatei stimmt nicht mehr mit der importierten Version überein oder kann nicht "
      "gelesen werden. Sie bleibt unverändert. Speichere das Ergebnis als neue Kopie oder "
      "importiere die aktuelle Originaldatei erneut.");
}

inline NativeError export_name_error() {
  return native_error("EXPORT_NAME", "Der Dateiname ist nicht gültig.");
}

inline NativeError export_format_error() {
  return native_error("EXPORT_FORMAT", "Dieses Exportformat wird nicht unterstützt.");
}

// The 64 MiB is kExportSizeLimit, 67,108,864 bytes; save_export also returns this for empty
// content.
inline NativeError export_size_error() {
  return native_error("EXPORT_SIZE", "Die Exportdatei muss zwischen 1 Byte und 64 MiB groß sein.");
}

}  // namespace tavro::files
