// Ready-made requests that fit the materials at hand.
import { localized, type LocalizedText } from "../../i18n/language";
import type { PlanSource } from "./planTask";

export type SuggestionChip = {
  label: string;
  prompt: string;
  /** True: sent at once. False: put into the ask field for the student to complete. */
  run: boolean;
};

type Chip = { label: LocalizedText; prompt: LocalizedText };

const WITHOUT_SOURCES: readonly Chip[] = [
  {
    label: { de: "Bewerbung schreiben", en: "Write an application" },
    prompt: {
      de: "Schreib mir ein Bewerbungsanschreiben als Word-Dokument für: ",
      en: "Write me a cover letter as a Word document for: ",
    },
  },
  {
    label: { de: "Hausarbeit gliedern", en: "Outline a paper" },
    prompt: {
      de: "Erstelle eine Gliederung für eine Hausarbeit zum Thema: ",
      en: "Create an outline for a term paper on: ",
    },
  },
  {
    label: { de: "Lernplan", en: "Study plan" },
    prompt: {
      de: "Erstelle mir einen Lernplan als PDF für meine Prüfung in: ",
      en: "Create a study plan as a PDF for my exam in: ",
    },
  },
  {
    label: { de: "Tabelle erstellen", en: "Create a table" },
    prompt: { de: "Erstelle eine Excel-Tabelle mit ", en: "Create an Excel spreadsheet with " },
  },
];

const MERGE: readonly Chip[] = [
  {
    label: { de: "PDFs zusammenfügen", en: "Merge PDFs" },
    prompt: { de: "Füge die PDFs zu einer Datei zusammen", en: "Merge the PDFs into one file" },
  },
];

const FOR_TABLE: readonly Chip[] = [
  {
    label: { de: "Auswerten", en: "Analyse" },
    prompt: {
      de: "Werte die Tabelle aus und fasse die wichtigsten Ergebnisse zusammen",
      en: "Analyse the table and summarise the key findings",
    },
  },
  {
    label: { de: "Aufräumen", en: "Clean up" },
    prompt: {
      de: "Räum die Tabelle auf und gib sie als Excel-Tabelle zurück",
      en: "Clean up the table and return it as an Excel spreadsheet",
    },
  },
  {
    label: { de: "Als PDF", en: "As PDF" },
    prompt: { de: "Speichere die Tabelle als PDF", en: "Save the table as a PDF" },
  },
];

const FOR_DOCUMENT: readonly Chip[] = [
  {
    label: { de: "Korrigieren", en: "Proofread" },
    prompt: {
      de: "Korrigiere Rechtschreibung und Grammatik und gib das Dokument als Word zurück",
      en: "Correct spelling and grammar and return the document as Word",
    },
  },
  {
    label: { de: "Als PDF", en: "As PDF" },
    prompt: { de: "Mach daraus ein PDF", en: "Make it a PDF" },
  },
  {
    label: { de: "Kürzer", en: "Shorter" },
    prompt: { de: "Kürze den Text auf das Wesentliche", en: "Shorten the text to the essentials" },
  },
  {
    label: { de: "Professioneller", en: "More professional" },
    prompt: {
      de: "Formuliere den Text professioneller",
      en: "Rephrase the text more professionally",
    },
  },
];

const FOR_PDF: readonly Chip[] = [
  {
    label: { de: "Zusammenfassen", en: "Summarise" },
    prompt: {
      de: "Fasse das Dokument verständlich zusammen",
      en: "Summarise the document clearly",
    },
  },
  {
    label: { de: "Lernzettel", en: "Study sheet" },
    prompt: {
      de: "Erstelle einen Lernzettel mit den wichtigsten Punkten als PDF",
      en: "Create a study sheet with the key points as a PDF",
    },
  },
  {
    label: { de: "In Word umwandeln", en: "Convert to Word" },
    prompt: {
      de: "Wandle das PDF in ein Word-Dokument um",
      en: "Convert the PDF into a Word document",
    },
  },
  {
    label: { de: "Karteikarten", en: "Flashcards" },
    prompt: {
      de: "Erstelle Karteikarten (Frage und Antwort) zum Lernen",
      en: "Create flashcards (question and answer) for studying",
    },
  },
];

const FOR_SNAPSHOT: readonly Chip[] = [
  {
    label: { de: "Text als Word", en: "Text as Word" },
    prompt: { de: "Mach daraus ein Word-Dokument", en: "Make it a Word document" },
  },
  {
    label: { de: "Zusammenfassen", en: "Summarise" },
    prompt: { de: "Fasse den Inhalt zusammen", en: "Summarise the content" },
  },
];

const FOR_TEXT: readonly Chip[] = [
  {
    label: { de: "Zusammenfassen", en: "Summarise" },
    prompt: { de: "Fasse den Text zusammen", en: "Summarise the text" },
  },
  {
    label: { de: "Als PDF", en: "As PDF" },
    prompt: { de: "Mach daraus ein PDF", en: "Make it a PDF" },
  },
  {
    label: { de: "Als Word", en: "As Word" },
    prompt: { de: "Mach daraus ein Word-Dokument", en: "Make it a Word document" },
  },
  {
    label: { de: "Erklären", en: "Explain" },
    prompt: { de: "Erkläre mir den Inhalt einfach", en: "Explain the content to me simply" },
  },
];

const MAX_CHIPS = 5;

export function suggestionChips(sources: readonly PlanSource[]): SuggestionChip[] {
  const localize = (chip: Chip, run: boolean): SuggestionChip => ({
    label: localized(chip.label),
    prompt: localized(chip.prompt),
    run,
  });
  if (sources.length === 0) return WITHOUT_SOURCES.map((chip) => localize(chip, false));

  const has = (...kinds: string[]) => sources.some((source) => kinds.includes(source.kind));
  const groups: (readonly Chip[])[] = [];
  if (sources.filter((source) => source.kind === "pdf").length >= 2) groups.push(MERGE);
  if (has("table")) groups.push(FOR_TABLE);
  if (has("document")) groups.push(FOR_DOCUMENT);
  if (has("pdf")) groups.push(FOR_PDF);
  if (has("snapshot")) groups.push(FOR_SNAPSHOT);
  if (has("text", "url", "browser")) groups.push(FOR_TEXT);

  // The first chip of a label wins; later ones with the same label are dropped.
  const chips: SuggestionChip[] = [];
  const labels = new Set<string>();
  for (const chip of groups.flat()) {
    const shown = localize(chip, true);
    if (labels.has(shown.label)) continue;
    labels.add(shown.label);
    chips.push(shown);
  }
  return chips.slice(0, MAX_CHIPS);
}
