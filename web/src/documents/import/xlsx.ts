// Reading a spreadsheet source: the strict ZIP check, the raw-XML pre-scan, then ExcelJS.
// Formulas are never evaluated; a formula cell keeps the result the file stored.
import ExcelJS from "exceljs";
import { currentLanguage } from "../../i18n/language";
import type { Cell, Sheet, ValueCell, Workbook } from "../model/workbook";
import { readOfficeZip } from "../zip/officeZip";
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { TABLE_MESSAGES } from "./messages";
import { serialOfDate, timeCell, timeFormat } from "../numbers/times";
import { numberShape } from "./numberFormat";
import { prescanXlsx } from "./xlsxPrescan";

const EMPTY: ValueCell = { type: "empty", value: null };

function dateCell(value: Date): ValueCell {
  if (Number.isNaN(value.getTime())) fail(TABLE_MESSAGES.invalidDate);
  return { type: "date", value: value.toISOString() };
}

/**
 * A stored value (a cell's own or a formula's result) as a typed cell. A number keeps the
 * percent or currency sign its format shows it with. A cell in a time format ("[h]:mm",
 * "hh:mm") is a duration or time of day, never a date: the library reads it as a moment of
 * 1899, which is taken back to its number of days.
 */
function valueCell(value: unknown, format?: string, date1904 = false): ValueCell {
  if (value === null || value === undefined) return EMPTY;
  const time = timeFormat(format);
  if (time !== undefined && (typeof value === "number" || value instanceof Date)) {
    const days = typeof value === "number" ? value : serialOfDate(value, date1904);
    if (!Number.isFinite(days)) fail(TABLE_MESSAGES.invalidNumber);
    return timeCell(days, time);
  }
  if (typeof value === "number") {
    if (!Number.isFinite(value)) fail(TABLE_MESSAGES.invalidNumber);
    return { type: "number", value, ...numberShape(format) };
  }
  if (typeof value === "string") return { type: "text", value };
  if (typeof value === "boolean") return { type: "boolean", value };
  if (value instanceof Date) return dateCell(value);
  if (typeof value === "object") {
    const record = value as Record<string, unknown>;
    if (typeof record.error === "string") return { type: "error", value: record.error };
    if (Array.isArray(record.richText)) {
      const runs = record.richText as { text?: unknown }[];
      return { type: "text", value: runs.map((run) => String(run.text ?? "")).join("") };
    }
    if (typeof record.text === "string") return { type: "text", value: record.text };
    if (Array.isArray((record.text as { richText?: unknown } | undefined)?.richText)) {
      return valueCell(record.text);
    }
  }
  fail(TABLE_MESSAGES.cellType);
}

function convertCell(cell: ExcelJS.Cell, date1904: boolean): Cell {
  if (cell.type === ExcelJS.ValueType.Merge) return EMPTY;
  if (cell.type === ExcelJS.ValueType.Formula) {
    const formula = cell.formula ?? "";
    const result: unknown = cell.result;
    const converted: Cell = { type: "formula", formula, value: formula };
    if (result !== undefined && result !== null)
      converted.cached = valueCell(result, cell.numFmt, date1904);
    return converted;
  }
  return valueCell(cell.value, cell.numFmt, date1904);
}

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

  const date1904 = book.properties?.date1904 === true;
  let formulas = 0;
  const sheets: Sheet[] = book.worksheets.map((worksheet) => {
    const rows: Cell[][] = [];
    for (let r = 1; r <= worksheet.rowCount; r += 1) {
      const row = worksheet.getRow(r);
      const cells: Cell[] = [];
      for (let c = 1; c <= worksheet.columnCount; c += 1) {
        const cell = convertCell(row.getCell(c), date1904);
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
