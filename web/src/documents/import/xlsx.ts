// Reading a spreadsheet source: the strict ZIP check, the raw-XML pre-scan, then ExcelJS.
// Formulas are never evaluated; a formula cell keeps the result the file stored.
import ExcelJS from "exceljs";
import { currentLanguage } from "../../i18n/language";
import type { Cell, Sheet, ValueCell, Workbook } from "../model/workbook";
import { readOfficeZip } from "../zip/officeZip";
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { TABLE_MESSAGES } from "./messages";
import { beforeSpreadsheetDays, ownDateFormat, shownDateText } from "../numbers/dates";
import { serialOfDate, timeCell, timeFormat } from "../numbers/times";
import { numberShape } from "./numberFormat";
import { prescanXlsx } from "./xlsxPrescan";

const EMPTY: ValueCell = { type: "empty", value: null };
const MS_PER_DAY = 86_400_000;
// Days from 1900-01-00 to 1904-01-01: the same serial is that much later in a 1904 workbook.
const DAYS_1904 = 1_462;

/** How the workbook counts its dates, and how the library counted them while reading. */
type DateSystem = { date1904: boolean; library1904: boolean };

/**
 * A date as the workbook means it, with its own format ("dd.mm.yyyy", "d. mmm yyyy"). The
 * library reads the 1904 system only where the file writes it "1", not "true" as some office
 * programs do; such a date is taken the 1,462 days forward it was read short. A date before
 * March 1900, which has no serial every program counts alike, stays text as the file shows it.
 */
function dateCell(value: Date, format: string | undefined, system: DateSystem): ValueCell {
  if (Number.isNaN(value.getTime())) fail(TABLE_MESSAGES.invalidDate);
  const shift = system.date1904 && !system.library1904 ? DAYS_1904 * MS_PER_DAY : 0;
  const own = ownDateFormat(format);
  const cell: ValueCell = {
    type: "date",
    value: new Date(value.getTime() + shift).toISOString(),
    ...(own !== undefined && { format: own }),
  };
  if (beforeSpreadsheetDays(cell.value)) {
    return { type: "text", value: shownDateText(cell, currentLanguage()) };
  }
  return cell;
}

/**
 * A stored value (a cell's own or a formula's result) as a typed cell. A number keeps the
 * percent or currency sign its format shows it with. A cell in a time format ("[h]:mm",
 * "hh:mm") is a duration or time of day, never a date: the library reads it as a moment of
 * 1899, which is taken back to its number of days.
 */
function valueCell(value: unknown, format: string | undefined, system: DateSystem): ValueCell {
  if (value === null || value === undefined) return EMPTY;
  const time = timeFormat(format);
  if (time !== undefined && (typeof value === "number" || value instanceof Date)) {
    // The library's moment taken back to the serial the file holds.
    const days = typeof value === "number" ? value : serialOfDate(value, system.library1904);
    if (!Number.isFinite(days)) fail(TABLE_MESSAGES.invalidNumber);
    return timeCell(days, time);
  }
  if (typeof value === "number") {
    if (!Number.isFinite(value)) fail(TABLE_MESSAGES.invalidNumber);
    return { type: "number", value, ...numberShape(format) };
  }
  if (typeof value === "string") return { type: "text", value };
  if (typeof value === "boolean") return { type: "boolean", value };
  if (value instanceof Date) return dateCell(value, format, system);
  if (typeof value === "object") {
    const record = value as Record<string, unknown>;
    if (typeof record.error === "string") return { type: "error", value: record.error };
    if (Array.isArray(record.richText)) {
      const runs = record.richText as { text?: unknown }[];
      return { type: "text", value: runs.map((run) => String(run.text ?? "")).join("") };
    }
    if (typeof record.text === "string") return { type: "text", value: record.text };
    if (Array.isArray((record.text as { richText?: unknown } | undefined)?.richText)) {
      return valueCell(record.text, undefined, system);
    }
  }
  fail(TABLE_MESSAGES.cellType);
}

function convertCell(cell: ExcelJS.Cell, system: DateSystem): Cell {
  if (cell.type === ExcelJS.ValueType.Merge) return EMPTY;
  if (cell.type === ExcelJS.ValueType.Formula) {
    const formula = cell.formula ?? "";
    const result: unknown = cell.result;
    const converted: Cell = { type: "formula", formula, value: formula };
    if (result !== undefined && result !== null)
      converted.cached = valueCell(result, cell.numFmt, system);
    return converted;
  }
  return valueCell(cell.value, cell.numFmt, system);
}

// The workbook's 1904 date system, written "1" or "true".
const DATE_1904 = /<(?:\w+:)?workbookPr\b[^>]*\bdate1904\s*=\s*["'](?:1|true)["']/;

function formulaWarning(count: number): string {
  if (currentLanguage() === "de") {
    return `${count} Formelzellen enthalten nur gespeicherte Ergebnisse. Sie können veraltet sein; Tavro berechnet sie nicht neu.`;
  }
  return count === 1
    ? "1 formula cell contains only a stored result. It may be out of date; Tavro does not recalculate it."
    : `${count} formula cells contain only stored results. They may be out of date; Tavro does not recalculate them.`;
}

export async function readXlsx(bytes: Uint8Array, name: string): Promise<Workbook> {
  const { parts } = readOfficeZip(bytes, "xlsx");
  const workbookXml = parts.get("xl/workbook.xml");
  prescanXlsx(parts);
  const book = new ExcelJS.Workbook();
  await book.xlsx.load(bytes.slice().buffer);

  let area = 0;
  for (const sheet of book.worksheets) {
    if (
      sheet.rowCount > IMPORT_LIMITS.tableRows ||
      sheet.columnCount > IMPORT_LIMITS.tableColumns
    ) {
      fail(TABLE_MESSAGES.sheetRange);
    }
    area += Math.max(sheet.rowCount, 1) * Math.max(sheet.columnCount, 1);
    if (area > IMPORT_LIMITS.tableCells) fail(TABLE_MESSAGES.rectangles);
  }

  const library1904 = book.properties?.date1904 === true;
  const system: DateSystem = {
    library1904,
    date1904:
      library1904 ||
      (workbookXml !== undefined &&
        DATE_1904.test(new TextDecoder().decode(workbookXml.subarray(0, 65_536)))),
  };
  let formulas = 0;
  const sheets: Sheet[] = book.worksheets.map((worksheet) => {
    const rows: Cell[][] = [];
    for (let r = 1; r <= worksheet.rowCount; r += 1) {
      const row = worksheet.getRow(r);
      const cells: Cell[] = [];
      for (let c = 1; c <= worksheet.columnCount; c += 1) {
        const cell = convertCell(row.getCell(c), system);
        if (cell.type === "formula") formulas += 1;
        cells.push(cell);
      }
      rows.push(cells);
    }
    if (rows.length === 0 || rows[0]!.length === 0) rows.splice(0, rows.length, [EMPTY]);
    const sheet: Sheet = { name: worksheet.name, rows };
    if (worksheet.state !== "visible") sheet.hidden = true;
    return sheet;
  });

  return {
    id: crypto.randomUUID(),
    name,
    sheets,
    warnings: formulas > 0 ? [formulaWarning(formulas)] : [],
  };
}
