import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import {
  defaultFormat,
  detectRequestedFormat,
  planRevision,
  planTask,
  type PlanSource,
} from "./planTask";
import { buildCloudBrief } from "./cloudBrief";
import { namedRevisionFormat } from "./revisionFormat";
import { suggestionChips } from "./suggestions";

const pdf = (name = "skript.pdf"): PlanSource => ({ kind: "pdf", name });
const word: PlanSource = { kind: "document", name: "hausarbeit.docx" };
const sheet: PlanSource = { kind: "table", name: "umsatz.xlsx" };
const text: PlanSource = { kind: "text", name: "Notiz" };

describe("planTask", () => {
  it.each([
    ["blank prompt", "   ", [pdf()], { kind: "need-prompt" }],
    ["conversion to PDF", "Mach daraus ein PDF", [word], { kind: "convert", format: "pdf" }],
    [
      "work stem blocks the conversion",
      "Erstelle einen Lernzettel mit den wichtigsten Punkten als PDF",
      [word],
      { kind: "ai", format: "pdf" },
    ],
    ["translation is work", "Übersetze das als Word", [pdf()], { kind: "ai", format: "docx" }],
    [
      "merge of two PDFs",
      "Füge die PDFs zu einer Datei zusammen",
      [pdf("a.pdf"), pdf("b.pdf")],
      { kind: "merge-pdf", format: "pdf" },
    ],
    [
      "merge with one PDF is AI work",
      "Füge die PDFs zu einer Datei zusammen",
      [pdf()],
      { kind: "ai", format: "pdf" },
    ],
    [
      "a work stem between the merge words blocks the merge",
      "Füge die Zusammenfassungen beider PDFs zusammen",
      [pdf("a.pdf"), pdf("b.pdf")],
      { kind: "ai", format: "pdf" },
    ],
    [
      "English merge",
      "Merge the PDFs into one file",
      [pdf("a.pdf"), pdf("b.pdf")],
      { kind: "merge-pdf", format: "pdf" },
    ],
    ["no format word, only PDFs", "Worum geht es hier?", [pdf()], { kind: "ai", format: "pdf" }],
    [
      "no format word, with a spreadsheet",
      "Was steht da drin?",
      [pdf(), sheet],
      { kind: "ai", format: "xlsx" },
    ],
    [
      "conversion without a source is AI work",
      "Mach daraus ein PDF",
      [],
      { kind: "ai", format: "pdf" },
    ],
    [
      "English conversion",
      "Convert the PDF into a Word document",
      [pdf()],
      { kind: "convert", format: "docx" },
    ],
    ["turn … into", "Turn the notes file into a PDF", [text], { kind: "ai", format: "pdf" }],
    ["make it a", "Make it a PDF", [text], { kind: "convert", format: "pdf" }],
    ["save as CSV", "Speichere die Tabelle als CSV", [sheet], { kind: "convert", format: "csv" }],
    [
      "Excel cleaning is work",
      "Räum die Tabelle auf und gib sie als Excel-Tabelle zurück",
      [sheet],
      { kind: "ai", format: "xlsx" },
    ],
    [
      "table with … is work",
      "Exportiere eine Tabelle mit allen Terminen als Excel",
      [text],
      { kind: "ai", format: "xlsx" },
    ],
  ] as const)("%s", (_case, prompt, sources, plan) => {
    expect(planTask(prompt, sources)).toEqual(plan);
  });

  const twoPdfs = [pdf("a.pdf"), pdf("b.pdf")];
  // Long pasted texts that once took seconds each: a merge word is looked for at word starts.
  it.each([
    ["a DNA sequence", "acgt".repeat(20_000), { kind: "ai", format: "pdf" }],
    [
      "a long URL",
      `https://example.org/${"pfad/".repeat(4_000)}${"x".repeat(40_000)}`,
      { kind: "ai", format: "pdf" },
    ],
    [
      "a merge word after a long word",
      `${"a".repeat(80_000)} merge`,
      { kind: "merge-pdf", format: "pdf" },
    ],
    [
      "a merge word inside a long word",
      `${"a".repeat(80_000)}merge`,
      { kind: "merge-pdf", format: "pdf" },
    ],
    [
      "a long word between füge and zusammen",
      `füge ${"a".repeat(80_000)} zusammen`,
      { kind: "ai", format: "pdf" },
    ],
  ] as const)("reads %s in one pass", (_case, prompt, plan) => {
    expect(planTask(prompt, twoPdfs)).toEqual(plan);
  });

  it("finds merge words inside longer words and after digits", () => {
    expect(planTask("PDFs zusammenfügen", twoPdfs)).toEqual({ kind: "merge-pdf", format: "pdf" });
    expect(planTask("2merge", twoPdfs)).toEqual({ kind: "merge-pdf", format: "pdf" });
  });
});

describe("planTask: a local conversion where the student asks to convert the materials", () => {
  const five: PlanSource[] = [
    text,
    pdf("bericht.pdf"),
    sheet,
    word,
    { kind: "text", name: "eigen.md" },
  ];
  const three: PlanSource[] = [
    { kind: "document", name: "notes.docx" },
    { kind: "document", name: "seen.docx" },
    { kind: "text", name: "meine-gliederung.md" },
  ];
  const two: PlanSource[] = [
    { kind: "document", name: "notes.docx" },
    { kind: "text", name: "meine-gliederung.md" },
  ];
  const all = (format: string) => ({ kind: "convert", format });
  const only = (format: string, ...materials: number[]) => ({ kind: "convert", format, materials });
  const ai = (format: string) => ({ kind: "ai", format });
  it.each([
    // The student asks to convert the material itself.
    ["Mach daraus ein PDF", [word], all("pdf")],
    ["Wandle das PDF in ein Word-Dokument um", [pdf()], all("docx")],
    ["Kannst du die Datei bitte als PDF speichern?", [text], all("pdf")],
    ["Could you turn this into a PDF please?", [text], all("pdf")],
    ["Konvertiere skript.pdf nach Word", [pdf()], only("docx", 0)],
    ["Save umsatz.xlsx as CSV", [sheet], only("csv", 0)],
    // Content to write, gather or save is the AI's, in the format named.
    ["Speichere die Fakten als PDF", [pdf()], ai("pdf")],
    ["Save the facts as PDF", [text], ai("pdf")],
    ["Export the key facts as a Word file", [pdf()], ai("docx")],
    ["Make a table of the facts as Excel", [text], ai("xlsx")],
    ["Speichere die wichtigsten Punkte als Word", [word], ai("docx")],
    ["Make a PDF of the key points", [word], ai("pdf")],
    ["Mach ein PDF aus den Fakten", [word], ai("pdf")],
    ["I need the key points as a PDF", [word], ai("pdf")],
    ["Die Fakten als PDF abspeichern", [word], ai("pdf")],
    // Several materials are converted together only when that is all the request asks.
    ["Speichere die Fakten als PDF", five, ai("pdf")],
    ["Make a table of the facts as Excel", five, ai("xlsx")],
    ["Mach daraus ein PDF", five, all("pdf")],
    ["Wandle das PDF in ein Word-Dokument um", [pdf("a.pdf"), pdf("b.pdf")], all("docx")],
    // Ordinary ways of asking, with words around the conversion.
    ["Als PDF abspeichern", two, all("pdf")],
    ["Bitte als PDF abspeichern", [word], all("pdf")],
    ["Wandle alle Dateien in PDF um", two, all("pdf")],
    ["Konvertiere beide Dateien in PDF", two, all("pdf")],
    ["Convert both files to PDF", two, all("pdf")],
    ["Convert each file to Word", two, all("docx")],
    ["Convert all files to PDF please", two, all("pdf")],
    ["Convert it to PDF, I need to print it", [word], all("pdf")],
    ["I need to print it as a PDF", [word], all("pdf")],
    ["I need to print it as a PDF for my seminar", [word], all("pdf")],
    ["Als PDF die Fakten speichern", [word], ai("pdf")],
    ["Ich brauche es zum Ausdrucken als PDF", [word], all("pdf")],
    ["Konvertiere das bitte in PDF", [word], all("pdf")],
    ["Convert to PDF", two, all("pdf")],
    // A named material converts that material only, whatever words its name holds.
    ["Konvertiere seen.docx in PDF", three, only("pdf", 1)],
    ["Konvertiere seen in PDF", three, only("pdf", 1)],
    ["Convert notes.docx to PDF", three, only("pdf", 0)],
    ["Convert notes.docx and seen.docx to PDF", three, only("pdf", 0, 1)],
    ["Wandle meine-gliederung.md in ein Word-Dokument um", three, only("docx", 2)],
    ["Make a PDF from notes.docx", three, only("pdf", 0)],
    ["Speichere meine-gliederung.md bitte als PDF ab", three, only("pdf", 2)],
    // A work word outside the name is still work.
    ["Fasse notes.docx als PDF zusammen", three, ai("pdf")],
    ["Turn my notes into a PDF", [word], ai("pdf")],
    // … unless it is the name of the material.
    ["Turn my notes into a PDF", two, only("pdf", 0)],
    // The target format, not the first format word.
    ["Mach aus der CSV eine Excel-Tabelle", [{ kind: "table", name: "daten.csv" }], all("xlsx")],
    [
      "Mach aus daten.csv eine Excel-Tabelle",
      [{ kind: "table", name: "daten.csv" }],
      only("xlsx", 0),
    ],
    ["Convert the PDF into Markdown", [pdf()], all("md")],
    ["Wandle die Word-Datei in ein PDF um", [word], all("pdf")],
  ] as const)("%j with %#", (prompt, sources, plan) => {
    expect(planTask(prompt, sources)).toEqual(plan);
  });
});

describe("planRevision", () => {
  // The instruction a student types under a result: AI work always, never a conversion of the
  // result and its cited sources, whatever conversion or merge words it holds.
  it.each([
    ["Stelle die Fakten als Word-Datei neu zusammen", "pdf", "docx"],
    ["Put the facts together again as a Word file", "pdf", "docx"],
    ["Mach daraus ein PDF", "docx", "pdf"],
    ["Wandle es in Markdown um", "pdf", "md"],
    ["Zeig die Zahlen als Tabelle", "pdf", "xlsx"],
    ["Show the figures as a spreadsheet", "docx", "xlsx"],
    ["Ergänze einen Absatz mit einer Tabelle", "pdf", "pdf"],
    ["kürzer", "docx", "docx"],
  ] as const)("%j of a %s result", (prompt, format, expected) => {
    expect(planRevision(prompt, format)).toEqual({ kind: "ai", format: expected });
  });

  // Formats as students name them, anywhere in the instruction; a word that names a thing, is
  // ruled out or is an English noun keeps the result's format.
  it.each([
    ["word please", "pdf", "docx"],
    ["pdf pls", "docx", "pdf"],
    ["save as md", "pdf", "md"],
    ["Markdown bitte", "pdf", "md"],
    ["spreadsheet please", "pdf", "xlsx"],
    ["in eine Tabelle umwandeln", "docx", "xlsx"],
    ["Bring die Termine in eine Tabelle", "pdf", "xlsx"],
    ["I need this in Excel", "pdf", "xlsx"],
    ["kannst du das in Word machen?", "pdf", "docx"],
    ["Kürzer, und dann als CSV", "pdf", "csv"],
    ["Mach es kürzer. Word", "pdf", "docx"],
    ["convert the pdf to word", "pdf", "docx"],
    ["from PDF to Markdown", "pdf", "md"],
    ["Ergänze die Seitenzahlen aus dem PDF", "docx", "docx"],
    ["Add the key points from the pdf", "docx", "docx"],
    ["Replace the word 'Zelle' with 'cell'", "pdf", "pdf"],
    ["Use a better word for growth", "pdf", "pdf"],
    ["Explain it in a word or two", "pdf", "pdf"],
    ["Nicht als PDF, lieber als Word", "pdf", "docx"],
    // "the … version" is the target, although "the" stands before it.
    ["give me the markdown version", "pdf", "md"],
    ["Ich hätte gern die Word-Fassung", "pdf", "docx"],
    ["Fasse die Zahlen in einer Tabelle zusammen", "pdf", "pdf"],
  ] as const)("%j of a %s result", (prompt, format, expected) => {
    expect(planRevision(prompt, format)).toEqual({ kind: "ai", format: expected });
  });

  it.each([
    ["mach Folien daraus", "Folien"],
    ["as slides please", "slides"],
    ["Kannst du eine PowerPoint draus machen?", "PowerPoint"],
    ["mach mir eine Präsentation daraus", "Präsentation"],
    ["Turn it into a presentation", "presentation"],
    ["Erstelle eine Präsentation", "Präsentation"],
    ["Make me a short presentation", "presentation"],
    ["Wandle es in eine PowerPoint um", "PowerPoint"],
  ])("names a format Tavro does not make: %j", (prompt, word) => {
    expect(namedRevisionFormat(prompt)).toEqual({ kind: "unmade", word });
  });

  // Slides and presentations a lecture showed, or content about them, are no request.
  it.each([
    "Ergänze, was die Folien der Vorlesung zeigen",
    "Ergänze den Lernzettel zu Folien 3 bis 5",
    "Add what the presentation said about ATP",
    "Add a presentation date",
    "Was steht in Folien 2 und 3?",
  ])("reads %j as no format", (prompt) => {
    expect(namedRevisionFormat(prompt)).toBeUndefined();
  });

  it("asks for an instruction when there is none", () => {
    expect(planRevision("  ", "pdf")).toEqual({ kind: "need-prompt" });
  });

  it("leaves the ordinary request as it was: naming a format without work converts", () => {
    expect(planTask("Mach daraus ein Word-Dokument", [text])).toEqual({
      kind: "convert",
      format: "docx",
    });
  });
});

describe("detectRequestedFormat", () => {
  it.each([
    ["als PDF speichern", "pdf"],
    ["Wandle das PDF in ein Word-Dokument um", "docx"],
    ["PDF-Datei erstellen", "pdf"],
    ["Erstelle bitte daraus eine schöne Excel-Tabelle", "xlsx"],
    ["export to markdown", "md"],
    ["Schreib das als docx", "docx"],
    // A format word must be a whole word: "document" is not "doc", "password" not "word".
    ["Schick mir das document zurück", undefined],
    ["Mein password ist weg", undefined],
    // A sentence end between the verb and the format word breaks the connection.
    ["Erstelle eine Übersicht. PDF ist egal", undefined],
    // The target, wherever the request names what it converts from.
    ["Mach aus der CSV eine Excel-Tabelle", "xlsx"],
    ["PDF in Word umwandeln", "docx"],
    ["Make a Word file from the PDF", "docx"],
    ["Turn the CSV into the Excel format", "xlsx"],
    ["give me the markdown version", "md"],
    ["Ich hätte gern die Word-Fassung", "docx"],
    ["Konvertiere das PDF", undefined],
  ] as const)("%s → %s", (prompt, format) => {
    expect(detectRequestedFormat(prompt)).toBe(format);
  });
});

describe("defaultFormat", () => {
  it.each([
    ["table word without paper sources", [text], "Mach eine Tabelle der Termine", "xlsx"],
    ["table word with a PDF source", [pdf()], "Mach eine Tabelle der Termine", "pdf"],
    ["spalten as a whole word only", [], "Erkläre Spaltenbreiten", "docx"],
    ["any spreadsheet source", [word, sheet], "Hilf mir", "xlsx"],
    ["a Word source", [pdf(), word], "Hilf mir", "docx"],
    ["only PDFs", [pdf(), pdf()], "Hilf mir", "pdf"],
    ["no sources", [], "Hilf mir", "docx"],
    ["mixed PDF and text", [pdf(), text], "Hilf mir", "docx"],
  ] as const)("%s", (_case, sources, prompt, format) => {
    expect(defaultFormat(sources, prompt)).toBe(format);
  });
});

describe("suggestionChips", () => {
  beforeEach(() => setLanguage("de"));

  it("offers requests to complete when there are no materials", () => {
    const chips = suggestionChips([]);
    expect(chips.map((chip) => chip.label)).toEqual([
      "Bewerbung schreiben",
      "Hausarbeit gliedern",
      "Lernplan",
      "Tabelle erstellen",
    ]);
    expect(chips.every((chip) => !chip.run)).toBe(true);
  });

  it.each([
    [
      "PDF and text: the repeated label is dropped and the list cut to five",
      [pdf(), text],
      ["Zusammenfassen", "Lernzettel", "In Word umwandeln", "Karteikarten", "Als PDF"],
    ],
    [
      "two PDFs start with merging",
      [pdf("a.pdf"), pdf("b.pdf")],
      ["PDFs zusammenfügen", "Zusammenfassen", "Lernzettel", "In Word umwandeln", "Karteikarten"],
    ],
    [
      "table then document",
      [word, sheet],
      ["Auswerten", "Aufräumen", "Als PDF", "Korrigieren", "Kürzer"],
    ],
    ["window capture", [{ kind: "snapshot" } as PlanSource], ["Text als Word", "Zusammenfassen"]],
  ] as const)("%s", (_case, sources, labels) => {
    const chips = suggestionChips(sources);
    expect(chips.map((chip) => chip.label)).toEqual(labels);
    expect(chips.every((chip) => chip.run)).toBe(true);
  });

  // The chips' requests go through the planner: a conversion chip must really convert locally
  // and a work chip must reach the AI, in both languages.
  it.each(["de", "en"] as const)("chip requests plan as their labels promise (%s)", (language) => {
    setLanguage(language);
    const twoPdfs = [pdf("a.pdf"), pdf("b.pdf")];
    const localOnly = [
      "Als PDF",
      "As PDF",
      "In Word umwandeln",
      "Convert to Word",
      "Als Word",
      "As Word",
      "Text als Word",
      "Text as Word",
    ];
    const merge = ["PDFs zusammenfügen", "Merge PDFs"];
    for (const kind of ["pdf", "document", "table", "text", "snapshot"] as const) {
      for (const sources of kind === "pdf" ? [twoPdfs, [pdf()]] : [[{ kind }]]) {
        for (const chip of suggestionChips(sources)) {
          const expected = merge.includes(chip.label)
            ? "merge-pdf"
            : localOnly.includes(chip.label)
              ? "convert"
              : "ai";
          expect(planTask(chip.prompt, sources).kind, chip.prompt).toBe(expected);
        }
      }
    }
  });
});

describe("buildCloudBrief", () => {
  beforeEach(() => setLanguage("de"));

  it("appends the brief with sources and the table instruction", () => {
    const brief = buildCloudBrief("  Werte die Zahlen aus  ", "xlsx", [sheet, text]);
    expect(brief).toBe(
      "Werte die Zahlen aus\n\n[Tavro-Auftrag: Erledige die Aufgabe vollständig und selbstständig, ohne Rückfragen und ohne Einleitungssatz wie „Hier ist“. Arbeite mit den mitgegebenen Unterlagen (umsatz.xlsx, Notiz). Liefere die Daten als eine oder mehrere saubere Markdown-Tabellen (erste Zeile Spaltennamen, keine leeren Spalten). Jede Tabelle wird ein Tabellenblatt; setze vor jede Tabelle eine kurze ##-Überschrift als Blattname. Zielformat: Excel.]",
    );
  });

  it("cuts the prompt and the list of names", () => {
    const names = Array.from({ length: 40 }, (_, i) => ({
      kind: "text" as const,
      name: `Quelle-${i}`,
    }));
    const brief = buildCloudBrief("x".repeat(9_000), "pdf", names);
    expect(brief.indexOf("\n\n[")).toBe(7_400);
    const listed = /Unterlagen \(([^)]*)\)/.exec(brief)![1]!;
    expect(listed.length).toBe(300);
    expect(brief.endsWith("Zielformat: PDF.]")).toBe(true);
  });
});
