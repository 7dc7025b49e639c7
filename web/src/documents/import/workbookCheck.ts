// The check every imported workbook passes, whichever reader made it.
import { WorkbookSchema, type Cell, type Workbook } from "../model/workbook";
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { TABLE_MESSAGES } from "./messages";
import { cellText } from "./tableText";

const SHEET_NAME = /^[^\\/*?:[\]]{1,31}$/;
const EXCEL_TEXT = 32_767;

export function checkWorkbook(value: unknown): Workbook {
  const candidate = value as Partial<Workbook> | null;
  const sheets = candidate?.sheets;
  if (Array.isArray(sheets)) {
    if (sheets.length < 1 || sheets.length > IMPORT_LIMITS.tableSheets) {
      fail(TABLE_MESSAGES.sheetCount);
    }
    const names = new Set<string>();
    for (const sheet of sheets) {
      const name = typeof sheet?.name === "string" ? sheet.name : "";
      if (!SHEET_NAME.test(name) || names.has(name.toLowerCase())) fail(TABLE_MESSAGES.sheetNames);
      names.add(name.toLowerCase());
    }
    let cells = 0;
    for (const sheet of sheets) {
      if (!Array.isArray(sheet.rows)) continue;
      if (sheet.rows.length > IMPORT_LIMITS.tableRows) fail(TABLE_MESSAGES.sheetRows);
      for (const row of sheet.rows) {
        cells += Array.isArray(row) ? row.length : 0;
        if (!Array.isArray(row)) continue;
        if (row.length > IMPORT_LIMITS.tableColumns || cells > IMPORT_LIMITS.tableCells) {
          fail(TABLE_MESSAGES.cellsOrColumns);
        }
      }
    }
  }
  // The specific messages first; the schema then catches anything else malformed.
  for (const sheet of Array.isArray(sheets) ? sheets : []) {
    for (const row of Array.isArray(sheet?.rows) ? sheet.rows : []) {
      for (const cell of Array.isArray(row) ? row : []) checkCell(cell);
    }
  }
  const parsed = WorkbookSchema.safeParse(value);
  if (!parsed.success) fail(TABLE_MESSAGES.cellType);
  return parsed.data;
}

function checkCell(cell: Cell): void {
  const values = cell.type === "formula" && cell.cached ? [cell, cell.cached] : [cell];
  for (const each of values) {
    if (each.type === "number" && !Number.isFinite(each.value)) fail(TABLE_MESSAGES.finiteNumbers);
    if (each.type === "date" && Number.isNaN(Date.parse(String(each.value)))) {
      fail(TABLE_MESSAGES.cellDate);
    }
  }
  if (cellText(cell).length > EXCEL_TEXT) fail(TABLE_MESSAGES.cellText);
}
