// Texts of the ask handler: hints under the ask field, progress steps and run outcomes.
import type { LocalizedText } from "../../i18n/language";
import { RESULT_COPY_SCOPE } from "../../workspace/resultCopies";

export const ASK_TEXTS = {
  waitingForImport: {
    de: "Einen Moment – ich lese die Datei noch fertig ein …",
    en: "One moment – I'm still reading the file …",
  },
  importTooSlow: {
    de: "Das Einlesen dauert ungewöhnlich lange. Versuch es gleich noch einmal.",
    en: "Reading the file is taking unusually long. Try again in a moment.",
  },
  notSentRefused: {
    de: "Deine Frage wurde nicht gesendet, weil nicht alles eingelesen werden konnte, worauf sie wartete.",
    en: "Your question was not sent because not everything it waited for could be read.",
  },
  questionBack: {
    de: "Sie steht wieder im Eingabefeld.",
    en: "It is back in the ask field.",
  },
  questionBackAbove: {
    de: "Sie steht wieder oben im Eingabefeld, vor dem, was du inzwischen geschrieben hast.",
    en: "It is back at the top of the ask field, ahead of what you typed since.",
  },
  needPromptWithSources: {
    de: "Was soll ich damit machen? Tipp auf einen Vorschlag oder schreib es kurz.",
    en: "What should I do with it? Tap a suggestion or write it briefly.",
  },
  needPrompt: {
    de: "Schreib mir kurz, was du brauchst – oder zieh eine Datei rein.",
    en: "Tell me briefly what you need – or drag a file in.",
  },
  readOne: { de: " gelesen", en: " read" },
  readMany: { de: " Dateien gelesen", en: " files read" },
  recognise: { de: "Text erkennen", en: "Recognize text" },
  recognised: { de: "Text erkannt", en: "Text recognized" },
  recognisedUnsure: { de: "Text erkannt, aber unsicher", en: "Text recognized, but unsure" },
  noTextRecognised: { de: "Kein Text erkannt", en: "No text recognized" },
  merge: { de: "PDFs zusammenfügen", en: "Merge PDFs" },
  convertStart: { de: "In ", en: "Convert to " },
  convertEnd: { de: " umwandeln", en: "" },
  understand: { de: "Aufgabe verstehen", en: "Understand the task" },
  understood: { de: "Aufgabe verstanden", en: "Task understood" },
  write: { de: "Schreiben", en: "Write" },
  fileStart: { de: "", en: "Finish the " },
  fileEnd: { de: "-Datei fertigstellen", en: " file" },
  offline: {
    de: "Du bist offline. Für Schreiben & Zusammenfassen braucht Tavro Internet – Umwandeln klappt auch offline, und mit Ollama oder LM Studio arbeitet Tavro ganz ohne Internet.",
    en: "You're offline. Tavro needs the internet for writing & summarising – converting works offline too, and with Ollama or LM Studio Tavro works entirely without the internet.",
  },
  desktopOnly: {
    de: "Schreiben & Zusammenfassen funktioniert in der Desktop-App mit Tavros KI.",
    en: "Writing & summarising works in the desktop app with Tavro's AI.",
  },
  round: { de: "Runde", en: "round" },
  rounds: { de: "Runden", en: "rounds" },
  remembered: { de: "Gemerkt: ", en: "Remembered: " },
  forgotten: { de: "Vergessen: ", en: "Forgotten: " },
  incomplete: {
    de: "Die Antwort ist unvollständig: Die Verbindung zur KI ist mehrmals abgebrochen.",
    en: "This answer is incomplete: the connection to the AI broke off several times.",
  },
  noAnswer: {
    de: "Tavro hat keine Antwort geliefert. Versuch es noch einmal.",
    en: "Tavro gave no answer. Please try again.",
  },
  noDocument: {
    de: "Tavro hat keine fertige Fassung erhalten. Versuch es bitte noch einmal.",
    en: "Tavro didn't receive a finished version. Please try again.",
  },
  noTable: {
    de: "Im Ergebnis war keine Tabelle – Tavro hat es als Word-Dokument vorbereitet.",
    en: "The result had no table – Tavro prepared it as a Word document.",
  },
  cancelled: {
    de: "Abgebrochen. Deine Dateien sind noch da.",
    en: "Canceled. Your files are still here.",
  },
  result: { de: "Ergebnis", en: "Result" },
  resultCited: {
    de: "Eine Quellenangabe nannte ein früheres Tavro-Ergebnis statt deiner Unterlagen und wurde weggelassen.",
    en: "A citation named an earlier Tavro result instead of your materials and was left out.",
  },
  revisionBusy: {
    de: "Tavro arbeitet gerade noch an einer Anfrage. Deine Anweisung bleibt hier stehen – schick sie ab, sobald die Anfrage fertig ist.",
    en: "Tavro is still working on a request. Your instruction stays here – send it once that request is done.",
  },
  revisionScope: RESULT_COPY_SCOPE,
} as const satisfies Record<string, LocalizedText>;

/**
 * A format Tavro does not make was asked for (`word` as the student wrote it, presentations by
 * that name) and the content came as a document in `label`'s format instead.
 */
export function unmadeFormatNotice(
  word: string,
  presentation: boolean,
  label: string,
): LocalizedText {
  const de = presentation ? "Präsentationen" : word;
  const en = presentation ? "presentations" : word;
  return {
    de: `${de} kann Tavro nicht erstellen – Tavro hat den Inhalt als ${label}-Dokument vorbereitet.`,
    en: `Tavro can't make ${en} – it prepared the content as ${label === "Excel" ? "an" : "a"} ${label} document.`,
  };
}
