// Texts of the result view, the revision form and the source preview.
import type { LocalizedText } from "../../i18n/language";

export const RESULT_TEXTS = {
  canceled: { de: "Abgebrochen", en: "Canceled" },
  almostReady: { de: "Fast startklar", en: "Almost ready" },
  failed: { de: "Das hat nicht geklappt", en: "That didn't work" },
  setUpNow: { de: "Jetzt einrichten", en: "Set up now" },
  readyTitle: { de: "Startklar", en: "Ready" },
  readyEnd: {
    de: " ist verbunden. Soll ich deine Frage jetzt stellen?",
    en: " is connected. Shall I ask your question now?",
  },
  askNow: { de: "Jetzt fragen", en: "Ask now" },
  tryAgain: { de: "Nochmal versuchen", en: "Try again" },
  back: { de: "Zurück", en: "Back" },
  draft: { de: "Entwurf", en: "Draft" },
  working: { de: "Tavro arbeitet …", en: "Tavro is working …" },
  edit: { de: "Bearbeiten", en: "Edit" },
  copyText: { de: "Text kopieren", en: "Copy text" },
  adjustLabel: { de: "Ergebnis anpassen", en: "Adjust the result" },
  adjustPlaceholder: {
    de: "Noch etwas ändern? z. B. „kürzer“ oder „mehr Beispiele“",
    en: 'Change anything? e.g. "shorter" or "more examples"',
  },
  adjust: { de: "Anpassen", en: "Adjust" },
  isReady: { de: " ist fertig", en: " is ready" },
  allLocal: { de: "Alles lokal erledigt.", en: "All done locally." },
  save: { de: "Speichern", en: "Save" },
  cancel: { de: "Abbrechen", en: "Cancel" },
  plan: { de: "Tavros Plan", en: "Tavro's plan" },
  steps: { de: "Schritte", en: "Steps" },
  sourceGone: {
    de: "Diese Quelle ist nicht mehr vorhanden.",
    en: "This source no longer exists.",
  },
  otherVersion: {
    de: "Die Stelle bezieht sich auf eine andere Fassung der Datei.",
    en: "This passage refers to a different version of the file.",
  },
  source: { de: "Quelle", en: "Source" },
  close: { de: "Schließen", en: "Close" },
  stepDone: { de: "erledigt", en: "done" },
  stepEmpty: { de: "nichts gefunden", en: "nothing found" },
  stepActive: { de: "läuft", en: "in progress" },
  stepFailed: { de: "fehlgeschlagen", en: "failed" },
  stepPending: { de: "ausstehend", en: "pending" },
  resultActions: { de: "Ergebnis-Aktionen", en: "Result actions" },
} satisfies Record<string, LocalizedText>;
