// A result document's tables as a workbook: each table a sheet named after the heading above
// it, the text around the tables kept as notes, and its charts attached to the last sheet.
import { withoutMarkers } from "../markdown/citationMarkers";
import { readCallout } from "../charts/callout";
import { readChartBlock, storedChartSpec } from "../charts/read";
import { chartBlocks, chartWarning, chartWarnings } from "../charts/warnings";
import { plainInline } from "../editor/parseInline";
import { localized } from "../../i18n/language";
import { languageReading, mixedNotationWarning, readTable, typeCellText } from "../numbers/cells";
import { listEntries, listNumbers } from "../model/lists";
import { documentLocale } from "../model/locale";
import type { TavroDocument } from "../model/schema";
import type { Cell, ChartSpec, SheetNote, Workbook } from "../model/workbook";
import { polishDocument } from "../polish/polish";
import { cutSheetName } from "./sheetNames";

const NOTE_LIMIT = 4_000;
const NOTES = 200;
const SHEETS = 50;
const CHARTS = 20;
const EXTENSION = ".xlsx";
const NAME_LIMIT = 240;

function cleanNote(text: string): string {
  return withoutMarkers(text)
    .replace(/[ \t\u00a0]+/g, " ")
    .trim()
    .slice(0, NOTE_LIMIT);
}

/** A cell's text as it shows: inline markup read (bold, code, escapes), trimmed. */
function cleanCell(text: string): string {
  return plainInline(text).trim();
}

// Why a readable chart still finds no place in the workbook.
const NO_PLACE = {
  beforeTable: {
    de: "Es steht vor der ersten Tabelle, und eine Tabellendatei zeigt Diagramme nur neben einer Tabelle.",
    en: "it comes before the first table, and a spreadsheet shows charts only beside a table.",
  },
  tooMany: {
    de: `Eine Tabellendatei nimmt höchstens ${CHARTS} Diagramme auf.`,
    en: `a spreadsheet holds at most ${CHARTS} charts.`,
  },
};

const documentReading = (german: boolean) => languageReading(german ? "de" : "en");

/** The text a cell is typed from: as it shows, without citation markers ("83.200 [S1]"). */
function valueText(text: string): string {
  return cleanCell(withoutMarkers(text));
}

/** A typed value; a cell that stays text keeps all it shows, its citation markers too. */
function shownCell(text: string, typed: Cell): Cell {
  if (typed.type !== "text" && typed.type !== "empty") return typed;
  const shown = cleanCell(text);
  return shown === "" ? { type: "empty", value: null } : { type: "text", value: shown };
}

/**
 * One body cell typed on its own in the document's language, as a CSV cell would be: German
 * thousands dots dropped, English thousands commas dropped, a number keeping the way it was
 * written. (A table's columns are read as a whole.)
 */
export function typedBodyCell(text: string, german: boolean): Cell {
  return shownCell(text, typeCellText(valueText(text), documentReading(german)));
}

function sheetName(title: string | undefined, count: number, german: boolean): string {
  const fallback = `${german ? "Tabelle" : "Sheet"} ${count + 1}`;
  const cleaned = (title ?? "")
    .replace(/[\\/*?:[\]]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
  const cut = cutSheetName(cleaned, 28).trim();
  return cut === "" ? fallback : cut;
}

function freeName(name: string, taken: readonly string[]): string {
  const keys = new Set(taken.map((entry) => entry.toLowerCase()));
  if (!keys.has(name.toLowerCase())) return name;
  for (let suffix = 2; ; suffix += 1) {
    const candidate = `${cutSheetName(name, 26)} ${suffix}`;
    if (!keys.has(candidate.toLowerCase())) return candidate;
  }
}

/** The workbook's file name: the title cut so that title and extension stay within the limit. */
function workbookName(title: string): string {
  const segments = [...new Intl.Segmenter(undefined, { granularity: "grapheme" }).segment(title)];
  let name = "";
  for (const { segment } of segments) {
    if (name.length + segment.length + EXTENSION.length > NAME_LIMIT) break;
    name += segment;
  }
  return `${name.trimEnd()}${EXTENSION}`;
}

export function tableWorkbookFromDocument(document: TavroDocument): Workbook | undefined {
  const german = documentLocale(document) === "de";
  const sheets: Workbook["sheets"] = [];
  const charts: NonNullable<Workbook["charts"]> = [];
  const early: SheetNote[] = [];
  const language = german ? "de" : "en";
  // Polishing drops the charts that give none: those are told first, the others keep their
  // place among all the document's charts.
  const warnings = chartWarnings(document.blocks, language);
  const readable = chartBlocks(document.blocks)
    .filter(({ text }) => "chart" in readChartBlock(text, language))
    .map(({ position }) => position);
  let readCharts = 0;
  let pending: string | undefined;

  const addNote = (note: SheetNote) => {
    const text = cleanNote(note.text);
    if (text === "") return;
    const target = sheets.at(-1);
    const notes = target === undefined ? early : (target.notes ??= []);
    if (pending !== undefined) {
      if (notes.length < NOTES) notes.push({ kind: "title", text: cleanNote(pending) });
      pending = undefined;
    }
    if (notes.length < NOTES) notes.push({ ...note, text });
  };

  for (const block of polishDocument(document)) {
    switch (block.type) {
      case "heading":
        if (block.level >= 2) pending = block.text;
        break;
      case "paragraph":
        addNote({ kind: "text", text: block.text });
        break;
      case "list": {
        const numbers = listNumbers(block);
        listEntries(block).forEach((entry, index) => {
          const label =
            entry.marker === "number"
              ? `${numbers[index] ?? 1}.`
              : entry.marker === "todo"
                ? "☐"
                : entry.marker === "done"
                  ? "☑"
                  : "•";
          addNote({ kind: "item", text: entry.text, label });
        });
        break;
      }
      case "quote": {
        const callout = readCallout(block.text);
        if (callout.label === "") addNote({ kind: "text", text: block.text });
        else
          addNote({
            kind: "callout",
            text: callout.body,
            tone: callout.tone,
            label: callout.label.slice(0, 60),
          });
        break;
      }
      case "code": {
        if (block.language !== "chart") break;
        const reading = readChartBlock(block.text, language);
        if ("problem" in reading) break;
        const { chart } = reading;
        const chartPosition = readable[readCharts] ?? readCharts + 1;
        readCharts += 1;
        if (chart.type === "stats") {
          if (chart.items.length === 0) break;
          pending ??= german ? "Kennzahlen" : "Key figures";
          for (const item of chart.items) {
            const note = item.note === undefined ? "" : ` – ${item.note}`;
            addNote({ kind: "item", label: "•", text: `**${item.label}:** ${item.value}${note}` });
          }
        } else if (sheets.length > 0 && charts.length < CHARTS) {
          charts.push({ sheet: sheets.at(-1)!.name, spec: storedChartSpec(chart) as ChartSpec });
        } else {
          const reason = sheets.length === 0 ? NO_PLACE.beforeTable : NO_PLACE.tooMany;
          warnings.push(chartWarning(chart.title, chartPosition, reason));
        }
        break;
      }
      case "table": {
        if (sheets.length >= SHEETS) break;
        const name = freeName(
          sheetName(pending, sheets.length, german),
          sheets.map((sheet) => sheet.name),
        );
        const header: Cell[] = block.headers.map((text) => ({
          type: "text",
          value: cleanCell(text) === "" ? " " : cleanCell(text),
        }));
        const table = readTable(
          [block.headers.map(cleanCell), ...block.rows.map((row) => row.map(valueText))],
          documentReading(german),
        );
        for (const column of table.mixed) {
          warnings.push(localized(mixedNotationWarning(column, name)));
        }
        const body = block.rows.map((row, index) =>
          row.map((text, column) => shownCell(text, table.cells[index + 1]![column]!)),
        );
        sheets.push({ name, rows: [header, ...body] });
        pending = undefined;
        break;
      }
      default:
        break;
    }
  }
  if (sheets.length === 0) return undefined;
  const first = sheets[0]!;
  const together = [...early, ...(first.notes ?? [])].slice(0, NOTES);
  if (together.length > 0) first.notes = together;
  return {
    id: crypto.randomUUID(),
    name: workbookName(document.title),
    sheets,
    // What the workbook leaves out of the result: charts without a place or a reading.
    warnings: warnings.slice(0, 200),
    design: "tavro",
    ...(charts.length > 0 && { charts }),
  };
}
