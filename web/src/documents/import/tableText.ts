// The text of table cells and of a whole workbook as the assistant reads it.
import { currentLanguage, localized } from "../../i18n/language";
import type { Cell, Workbook } from "../model/workbook";
import { shownNumberText } from "../numbers/cells";
import { shownDateText } from "../numbers/dates";
import { fail } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { TABLE_MESSAGES } from "./messages";

/** A cell as text: its value, or a formula's stored result, or the formula itself. */
export function cellText(cell: Cell): string {
  switch (cell.type) {
    case "empty":
      return "";
    case "boolean":
      return cell.value ? "TRUE" : "FALSE";
    case "formula":
      return cell.cached === undefined
        ? `=${cell.formula}${localized(TABLE_MESSAGES.noStoredValue)}`
        : cellText(cell.cached);
    // A number and a date as the student sees them ("€ -12,00", "01.12.2026 09:30:05"), never
    // as the bare value or a machine stamp.
    case "number":
      return shownNumberText(cell, currentLanguage());
    case "date":
      return shownDateText(cell, currentLanguage());
    default:
      return String(cell.value);
  }
}

function counted(count: number, singular: string, plural: string): string {
  return `${count} ${count === 1 ? singular : plural}`;
}

function formulaCount(rows: readonly (readonly Cell[])[]): number {
  let count = 0;
  for (const row of rows) for (const cell of row) if (cell.type === "formula") count += 1;
  return count;
}

function sheetLine(sheet: Workbook["sheets"][number]): string {
  const german = currentLanguage() === "de";
  const rows = sheet.rows.length;
  const columns = Math.max(0, ...sheet.rows.map((row) => row.length));
  const formulas = formulaCount(sheet.rows);
  if (german) {
    let line = `\nBlatt „${sheet.name}“${sheet.hidden ? " (ausgeblendet)" : ""}: ${rows} Zeilen, ${columns} Spalten`;
    if (formulas > 0) line += `, ${formulas} Formeln (nur gespeicherte Werte; nicht neu berechnet)`;
    return `${line}.`;
  }
  let line = `\nSheet “${sheet.name}”${sheet.hidden ? " (hidden)" : ""}: ${counted(rows, "row", "rows")}, ${counted(columns, "column", "columns")}`;
  if (formulas > 0) {
    line += `, ${counted(formulas, "formula", "formulas")} (stored values only; not recalculated)`;
  }
  return `${line}.`;
}

/** The plain-text rendering of every sheet that serves as a table source's context text. */
export function tableContextText(workbook: Workbook): string {
  const count = workbook.sheets.length;
  const lines = [
    currentLanguage() === "de"
      ? `${workbook.name}: ${count} Tabellenblatt/Tabellenblätter.`
      : `${workbook.name}: ${counted(count, "sheet", "sheets")}.`,
  ];
  let length = lines[0]!.length;
  for (const sheet of workbook.sheets) {
    const line = sheetLine(sheet);
    lines.push(line);
    length += line.length + 1;
    for (const [index, row] of sheet.rows.entries()) {
      const text = `${index + 1}: ${row.map(cellText).join(" | ")}`;
      lines.push(text);
      length += text.length + 1;
      // Stop building as soon as the limit is passed instead of joining a huge text first.
      if (length - 1 > IMPORT_LIMITS.textCharacters) fail(TABLE_MESSAGES.contextTooLong);
    }
  }
  const text = lines.join("\n");
  if (text.length > IMPORT_LIMITS.textCharacters) fail(TABLE_MESSAGES.contextTooLong);
  return text;
}

/** "2 Tabellenblatt/Tabellenblätter; typisierte Zellwerte" and its English form. */
export function tableScope(workbook: Workbook): string {
  const count = workbook.sheets.length;
  // Only stored formula results go unrecalculated; other warnings (a column of mixed number
  // notation) say nothing about formulas.
  const recalculation = workbook.sheets.some((sheet) =>
    sheet.rows.some((row) => row.some((cell) => cell.type === "formula")),
  );
  if (currentLanguage() === "de") {
    return `${count} Tabellenblatt/Tabellenblätter; typisierte Zellwerte${recalculation ? "; keine Formelneuberechnung" : ""}`;
  }
  return `${counted(count, "sheet", "sheets")}; typed cell values${recalculation ? "; no formula recalculation" : ""}`;
}
