// Texts of the Markdown reader: its refusal and the words it writes into documents.
import type { LocalizedText } from "../../i18n/language";

export const MARKDOWN_MESSAGES = {
  tooLarge: {
    de: "Das Dokument ist für den lokalen Editor zu groß.",
    en: "The document is too large for the local editor.",
  },
  notes: { de: "Anmerkungen", en: "Notes" },
} satisfies Record<string, LocalizedText>;

/** Labels of callouts written as alert markers ("[!TIP]"). */
export const ALERT_LABELS = {
  note: { de: "Hinweis", en: "Note" },
  tip: { de: "Tipp", en: "Tip" },
  important: { de: "Wichtig", en: "Important" },
  warning: { de: "Achtung", en: "Warning" },
  caution: { de: "Vorsicht", en: "Caution" },
} satisfies Record<string, LocalizedText>;

export type AlertKind = keyof typeof ALERT_LABELS;
