/*
 * Builds each AI failure as a NativeError from a fixed code and a fixed German sentence shown to
 * the user. Several factories share a code and differ only in text, so a caller that branches on
 * the code treats them alike while the user sees the more specific sentence.
 */
#include "local_ai/ai_errors.hpp"

#include <string>

namespace tavro::local_ai::errors {

NativeError request_invalid() {
  return native_error("AI_REQUEST_INVALID", "Die KI-Anfrage ist ungültig.");
}
NativeError request_too_large() {
  // Returned when a byte sum of the request is exceeded, as opposed to a malformed request.
  return native_error("AI_REQUEST_TOO_LARGE",
                      "Die Aufgabe ist für dieses Modell zu umfangreich geworden.");
}
NativeError not_configured() {
  return native_error("AI_NOT_CONFIGURED", "Tavros KI ist noch nicht verbunden.");
}
NativeError network() {
  return native_error("AI_NETWORK", "Die sichere Netzwerkverbindung ist nicht verfügbar.");
}
NativeError offline() {
  return native_error("AI_OFFLINE",
                      "Tavro erreicht die KI gerade nicht. Prüfe die Internetverbindung.");
}
NativeError local_unreachable(std::string_view provider_label) {
  // The provider label opens the sentence as given: a label "L" gives "L läuft gerade nicht auf
  // diesem Computer."
  std::string message(provider_label);
  message += " läuft gerade nicht auf diesem Computer.";
  return native_error("AI_LOCAL_UNREACHABLE", message);
}
NativeError timeout() {
  return native_error("AI_TIMEOUT", "Die KI hat zu lange nicht geantwortet.");
}
NativeError key_rejected() {
  return native_error("AI_KEY_REJECTED",
                      "Der Schlüssel wurde abgelehnt. Prüfe ihn in den Einstellungen.");
}
NativeError credits() {
  return native_error("AI_CREDITS", "Das Guthaben bei diesem KI-Dienst ist aufgebraucht.");
}
NativeError model_unavailable() {
  return native_error(
      "AI_MODEL_UNAVAILABLE",
      "Dieses Modell gibt es bei dem Dienst nicht. Wähle in den Einstellungen ein anderes.");
}
NativeError rate_limited() {
  return native_error(
      "AI_RATE_LIMITED",
      "Das Limit des KI-Dienstes ist gerade erreicht. Versuch es gleich noch einmal.");
}
NativeError builtin_rate_limited() {
  // Same code as rate_limited, so only the text tells the built-in service apart from other
  // providers.
  return native_error("AI_RATE_LIMITED",
                      "Tavro KI ist gerade stark ausgelastet. Versuch es gleich noch einmal.");
}
NativeError builtin_unavailable() {
  // The only code here without the AI_ prefix.
  return native_error("TAVRO_UNAVAILABLE",
                      "Tavro KI ist gerade nicht erreichbar. Versuch es gleich noch einmal.");
}
NativeError overloaded() {
  return native_error("AI_OVERLOADED",
                      "Der KI-Dienst ist gerade überlastet. Versuch es gleich noch einmal.");
}
NativeError rejected() {
  return native_error("AI_REJECTED",
                      "Die KI hat die Anfrage nicht angenommen. Versuch es noch einmal.");
}
NativeError failed() {
  return native_error("AI_FAILED", "Die KI konnte die Aufgabe nicht abschließen.");
}
NativeError filtered() {
  return native_error("AI_FILTERED", "Die KI konnte diese Aufgabe nicht beantworten.");
}
NativeError invalid_response() {
  return native_error("AI_INVALID_RESPONSE", "Die KI hat ungültige Daten geliefert.");
}
NativeError invalid_tool_call() {
  // Shares AI_INVALID_RESPONSE with invalid_response; only the text singles out a broken tool
  // call.
  return native_error("AI_INVALID_RESPONSE",
                      "Die KI hat einen ungültigen Werkzeugaufruf geliefert.");
}
NativeError reply_too_large() {
  // The three AI_TOO_LARGE factories differ only in text: whole reply body, one event, or answer
  // length.
  return native_error("AI_TOO_LARGE", "Die Antwort der KI ist zu groß.");
}
NativeError event_too_large() {
  return native_error("AI_TOO_LARGE", "Ein Ereignis der KI ist zu groß.");
}
NativeError answer_too_long() {
  return native_error("AI_TOO_LARGE", "Die Antwort der KI überschreitet die zulässige Länge.");
}
NativeError interrupted() {
  return native_error("AI_INTERRUPTED", "Die Verbindung zur KI wurde unterbrochen.");
}
NativeError empty() {
  // AI_EMPTY is for a reply with no answer, kept apart from an interrupted connection.
  return native_error("AI_EMPTY", "Die KI hat keine Antwort geliefert. Versuch es noch einmal.");
}
NativeError cancelled() { return native_error("AI_CANCELLED", "Abgebrochen."); }

}  // namespace tavro::local_ai::errors
