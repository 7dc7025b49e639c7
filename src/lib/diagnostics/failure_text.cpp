/*
 * Builds a dialog text from three choices: crash or start-up headline, English or German, and
 * whether a log path is known. For example, a crash in English with a log gives the headline, a
 * blank line, "Please start Tavro again.", a blank line, the log note and the path on its own
 * line.
 */
#include "lib/diagnostics/failure_text.hpp"

namespace tavro::diagnostics {

std::string failure_dialog_text(bool crash, bool english, const std::optional<std::string>& log_path) {
  std::string text;
  if (crash) {
    text = english ? "Tavro ran into an unexpected error and has to close."
                   : "Tavro ist auf einen unerwarteten Fehler gestoßen und wird beendet.";
  } else {
    text = english ? "Tavro could not start." : "Tavro konnte nicht gestartet werden.";
  }
  text += "\n\n";
  text += english ? "Please start Tavro again." : "Starte Tavro erneut.";
  text += "\n\n";
  // Without a path, only the could-not-save note replaces the log lines.
  if (log_path) {
    text += english ? "A log without document contents is saved here:"
                    : "Ein Protokoll ohne Dokumentinhalte liegt hier:";
    text += "\n";
    text += *log_path;
  } else {
    text += english ? "The log could not be saved." : "Das Protokoll konnte nicht gespeichert werden.";
  }
  return text;
}

}  // namespace tavro::diagnostics
