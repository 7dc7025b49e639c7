// Texts of the chat view.
import type { LocalizedText } from "../../i18n/language";

export const CHAT_TEXTS = {
  log: { de: "Unterhaltung", en: "Conversation" },
  document: { de: "Dokument", en: "Document" },
  gone: { de: "nicht mehr vorhanden", en: "no longer available" },
  open: { de: "Öffnen", en: "Open" },
  thinking: { de: "Denkt nach …", en: "Thinking …" },
  setUp: { de: "Einrichten", en: "Set up" },
  tryAgain: { de: "Nochmal", en: "Try again" },
  incomplete: {
    de: "Diese Antwort ist unvollständig – die Verbindung zur KI ist mehrmals abgebrochen.",
    en: "This answer is incomplete – the connection to the AI broke off several times.",
  },
  cutOff: {
    de: "Tavro wurde beendet, bevor diese Antwort fertig war.",
    en: "Tavro ended before this answer was finished.",
  },
  stop: { de: "Stopp", en: "Stop" },
  page: { de: "S.", en: "p." },
  citations: { de: "Quellen", en: "Sources" },
} satisfies Record<string, LocalizedText>;
