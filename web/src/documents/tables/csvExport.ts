// One sheet of a workbook as CSV: byte-order mark, CRLF line ends, the language's delimiter, and
// every text that a spreadsheet program would run as a formula protected by an apostrophe.
import { currentLanguage, localized } from "../../i18n/language";
import type { Cell, Workbook } from "../model/workbook";
import { csvNumberText, type Notation } from "../numbers/cells";
import { isoDateText } from "../numbers/dates";
import { exportFileName } from "../worker/export/fileName";
import { ExportError, type ExportFile } from "../worker/export/messages";

const FORMULA_START = /^\s*[=+\-@\t\r]/;
// A sign before nothing but digits, separators, spaces, percent and currency signs cannot call
// anything: "+49 151 12345678", "-3 %", "-$3", "-1,234.5", "-".
const SIGNED_DIGITS = /^ *[+-][\d .,'’\u00a0\u202f%‰\p{Sc}]*$/u;

function valueText(cell: Cell, notation: Notation): string {
  switch (cell.type) {
    case "empty":
      return "";
    case "boolean":
      return cell.value ? "TRUE" : "FALSE";
    case "number":
      return csvNumberText(cell, notation);
    case "date":
      // "2026-12-14", "2026-12-14 09:30:05": read as a date by spreadsheet programs of every
      // language and shown as written, with its seconds. "01.12.2026" would be text in an
      // English one, and "2026-12-14T09:30:00Z" is text in all.
      return isoDateText(cell.value);
    case "formula":
      return cell.cached !== undefined
        ? valueText(cell.cached, notation)
        : `=${cell.formula}${localized({ de: " (kein gespeicherter Wert)", en: " (no stored value)" })}`;
    default:
      return cell.value;
  }
}

/** Whether the cell, or the stored result of a formula cell, is a number. */
function isNumber(cell: Cell): boolean {
  const shown = cell.type === "formula" ? cell.cached : cell;
  return shown?.type === "number";
}

function quoted(text: string, delimiter: string): string {
  return /["\r\n]/.test(text) || text.includes(delimiter) ? `"${text.replace(/"/g, '""')}"` : text;
}

export type CsvOptions = { sheetIndex?: number; delimiter?: string };

const LANGUAGE_DELIMITER: Record<Notation, string> = { de: ";", en: "," };

/** The language a delimiter stands for, when a workbook names no notation of its own. */
function delimiterNotation(delimiter: string | undefined): Notation | undefined {
  if (delimiter === ";") return "de";
  return delimiter === "," ? "en" : undefined;
}

export function csvExport(workbook: Workbook, options: CsvOptions = {}): ExportFile {
  const sheet = workbook.sheets[options.sheetIndex ?? 0];
  if (sheet === undefined) {
    throw new ExportError({
      de: "Dieses Tabellenblatt existiert nicht.",
      en: "This sheet does not exist.",
    });
  }
  // A CSV source is written in the notation it was read in; a spreadsheet or a result in the
  // student's language, with that language's delimiter.
  const given = options.delimiter ?? workbook.delimiter;
  const notation = workbook.notation ?? delimiterNotation(given) ?? currentLanguage();
  const delimiter = given ?? LANGUAGE_DELIMITER[notation];
  let protectedCells = 0;
  const rows = sheet.rows.map((row) =>
    row
      .map((cell) => {
        let text = valueText(cell, notation);
        // A number is written so that the file's language reads it; it starts no formula.
        if (!isNumber(cell) && FORMULA_START.test(text) && !SIGNED_DIGITS.test(text)) {
          // Every text form is guarded, also a formula's stored text such as =HYPERLINK(…).
          text = `'${text}`;
          protectedCells += 1;
        }
        return quoted(text, delimiter);
      })
      .join(delimiter),
  );
  const several = workbook.sheets.length > 1;
  const base = several
    ? `${workbook.name.replace(/\.xlsx$/i, "")}-${sheet.name}`
    : workbook.name.replace(/\.(?:csv|xlsx)$/i, "");
  const warnings: string[] = [];
  if (several) {
    warnings.push(
      localized({
        de: `CSV enthält ausschließlich das Blatt „${sheet.name}“.`,
        en: `The CSV contains only the sheet “${sheet.name}”.`,
      }),
    );
  }
  if (protectedCells > 0) {
    warnings.push(
      localized({
        de: `${protectedCells} Textzellen wurden gegen die Ausführung als Tabellenformel geschützt.`,
        en:
          protectedCells === 1
            ? "1 text cell was protected so it cannot run as a spreadsheet formula."
            : `${protectedCells} text cells were protected so they cannot run as spreadsheet formulas.`,
      }),
    );
  }
  return {
    name: exportFileName(base, "csv"),
    bytes: new TextEncoder().encode(`\ufeff${rows.join("\r\n")}\r\n`),
    mime: "text/csv;charset=utf-8",
    ...(warnings.length > 0 && { warnings }),
  };
}
