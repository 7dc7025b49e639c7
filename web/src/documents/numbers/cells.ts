// The one reading of a table cell's text: its value and how it is shown (sign, grouping, decimal
// mark, percent, currency, parentheses), given the language its numbers are written in. Result
// tables, imported CSV files and charts are read here, and the CSV writer writes number cells
// back with it, so one cell means one number in every file of a result.
import type { Language, LocalizedText } from "../../i18n/language";
import type { Cell } from "../model/workbook";
import { columnDayOrder, shortYear, typedDate, type DayOrder } from "./dates";
import { csvTimeText, typedTime } from "./times";

export type NumberReading = {
  /** "1,5" is one and a half. */
  decimalComma: boolean;
  /** "1.000" is a thousand, not one. */
  dotGroups: boolean;
  /** "35,000" is thirty-five thousand; a comma that cannot group is read as `decimalComma` says. */
  commaGroups?: boolean;
  /** Which of "01/12/2026" is the day; without it only a number above 12 tells. */
  dayOrder?: DayOrder;
};

export type NumberCell = Extract<Cell, { type: "number" }>;

/**
 * How numbers in a result's text are written: German with a decimal comma and thousands dots;
 * English with thousands commas and a decimal point ("2,5" still reads as a decimal comma).
 */
export function languageReading(language: Language): NumberReading {
  return language === "de"
    ? { decimalComma: true, dotGroups: true, dayOrder: "dmy" }
    : { decimalComma: true, dotGroups: false, commaGroups: true, dayOrder: "mdy" };
}

const GERMAN_NOTATION: NumberReading = { decimalComma: true, dotGroups: true };
const ENGLISH_NOTATION: NumberReading = {
  decimalComma: false,
  dotGroups: false,
  commaGroups: true,
};

// A leading "+" is read by `shapedNumber`, which keeps it.
const NUMBER = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?$/;
const DECIMAL_COMMA = /^(-?\d+),(\d+(?:[eE][+-]?\d+)?)$/;
// "1.000", "1.234.567" or "1.234,5": dots that group thousands, as German texts write them.
const DOT_GROUPED = /^-?[1-9]\d{0,2}(?:\.\d{3})+(?:,\d+)?$/;
// "35,000" or "1,234.50": commas that group thousands, as English texts write them.
const COMMA_GROUPED = /^-?[1-9]\d{0,2}(?:,\d{3})+(?:\.\d+)?$/;
// Notations that can be read one way only, whatever the document's language: both marks
// ("1.234,50", "1,234.50") or one mark repeated ("1.234.567", "1,234,567").
const ONLY_GERMAN = /^-?[1-9]\d{0,2}(?:(?:\.\d{3})+,\d+|(?:\.\d{3}){2,})$/;
const ONLY_ENGLISH = /^-?[1-9]\d{0,2}(?:(?:,\d{3})+\.\d+|(?:,\d{3}){2,})$/;
// One separator between digits: a decimal point or comma, or a thousands group.
const ONE_SEPARATOR = { ".": /^-?\d+\.\d+(?:[eE][+-]?\d+)?$/, ",": /^-?\d+,\d+(?:[eE][+-]?\d+)?$/ };
// Thousands grouped with blanks (also no-break and narrow no-break spaces) or apostrophes, the
// same mark throughout: "1 234,5", "1 234 567", "1'234.50", "1’000". The decimal mark after
// such groups can be read one way only.
const MARK_GROUPED = /^(-?[1-9]\d{0,2})((?:[ \u00a0\u202f'’]\d{3})+)([.,]\d+)?$/;
// The typographic minus that word processors and the assistant write.
const MINUS = /^\u2212(?=\d)/;
const MOST_DIGITS = 15;

/** A number with the way it was written: its decimals, e-notation and thousands groups. */
function typedNumber(text: string, grouped: boolean): NumberCell | undefined {
  if (!NUMBER.test(text)) return undefined;
  const [mantissa = "", exponent] = text.split(/[eE]/);
  const digits = mantissa.replace(/\D/g, "").length;
  const value = Number(text);
  if (!Number.isFinite(value) || digits > MOST_DIGITS) return undefined;
  const decimals = mantissa.split(".")[1]?.length ?? 0;
  return {
    type: "number",
    value,
    ...(decimals > 0 && { decimals }),
    ...(exponent !== undefined && { scientific: true }),
    ...(grouped && { grouped: true }),
  };
}

/** Digits grouped by blanks or apostrophes as plain digits with a decimal point, or none. */
function markGrouped(signed: string): string | undefined {
  const match = MARK_GROUPED.exec(signed);
  if (match === null) return undefined;
  const groups = match[2]!;
  // Regular grouping uses one mark: "1 234'567" is no number.
  if (new Set(groups.replace(/\d/g, "")).size !== 1) return undefined;
  return `${match[1]}${groups.replace(/\D/g, "")}${(match[3] ?? "").replace(",", ".")}`;
}

/** The notation of a number's digits: German ("1.234,5") or English ("1,234.5"). */
export type Notation = "de" | "en";

/**
 * The notation a number's digits can be read in one way only, or none when they fit both:
 * German for both marks ("1.234,50"), repeated dots ("1.234.567") or a comma that cannot group
 * thousands ("99,90", "0,125"); English for the mirror images ("1,234.50", "2.5"). After
 * groups of blanks or apostrophes the decimal mark decides ("1 234,5", "1'234.50").
 */
function digitsNotation(signed: string): Notation | undefined {
  if (ONLY_GERMAN.test(signed)) return "de";
  if (ONLY_ENGLISH.test(signed)) return "en";
  const marked = MARK_GROUPED.exec(signed);
  if (marked !== null) {
    if (marked[3] === undefined || markGrouped(signed) === undefined) return undefined;
    return marked[3].startsWith(",") ? "de" : "en";
  }
  if (ONE_SEPARATOR[","].test(signed) && !COMMA_GROUPED.test(signed)) return "de";
  if (ONE_SEPARATOR["."].test(signed) && !DOT_GROUPED.test(signed)) return "en";
  return undefined;
}

const NOTATIONS: Record<Notation, NumberReading> = { de: GERMAN_NOTATION, en: ENGLISH_NOTATION };

/** How numbers of one notation are read: its decimal mark and its thousands groups only. */
export function notationReading(notation: Notation): NumberReading {
  return NOTATIONS[notation];
}

/** A number written with digits, separators, a minus and an exponent only. */
function plainNumber(text: string, given: NumberReading): NumberCell | undefined {
  const signed = text.replace(MINUS, "-");
  const marked = markGrouped(signed);
  if (marked !== undefined) return typedNumber(marked, true);
  const notation = digitsNotation(signed);
  const reading = notation === undefined ? given : NOTATIONS[notation];
  let numeric = signed;
  let grouped = false;
  if (reading.dotGroups && DOT_GROUPED.test(signed)) {
    grouped = true;
    numeric = signed.replace(/\./g, "");
  } else if (reading.commaGroups === true && COMMA_GROUPED.test(signed)) {
    grouped = true;
    numeric = signed.replace(/,/g, "");
  }
  if (reading.decimalComma) numeric = numeric.replace(DECIMAL_COMMA, "$1.$2");
  return typedNumber(numeric, grouped);
}

// The signs a number may be written with besides its digits: a currency sign before or after it
// ("€ 12", "$1,234.50", "1.234,50 €", "¥500") or a percent sign after it ("12,5 %"), each with
// or without a space.
// Currency codes count as currency signs, before or after the number ("CHF 1'234.50",
// "1.234,50 EUR").
// "SFr." is the Swiss franc as Swiss prices write it ("SFr. 12.50", "1'250.00 SFr.").
const CODES =
  "EUR|USD|GBP|CHF|JPY|CNY|AUD|CAD|NZD|SEK|NOK|DKK|PLN|CZK|HUF|RON|TRY|INR|HKD|SGD|ZAR|SFr\\.";
const MONEY = `(?:\\p{Sc}|(?:${CODES})(?![\\p{L}]))`;
// A minus may follow the sign: "CHF -62.30", "€ -12,00", "$-3.00".
const PREFIX = new RegExp(
  `^(?:\\p{Sc}[ \\u00a0\\u202f]?|(?:${CODES})[ \\u00a0\\u202f]?)(?=[-\\u2212]?\\d)`,
  "u",
);
const SUFFIX = new RegExp(
  `(?<=\\d)[ \\u00a0\\u202f]?(?:\\p{Sc}|%|(?<![\\p{L}])(?:${CODES}))$`,
  "u",
);
const MINUS_BEFORE_CURRENCY = new RegExp(`^[-\\u2212](?=${MONEY})`, "u");
const MONEY_SIGN = new RegExp(`^${MONEY}$`, "u");
const CODE_ONLY = new RegExp(`^\\s*(?:${CODES})$`, "u");
/** Whether a prefix or suffix names money: a currency sign or code. */
export const isMoneySign = (sign: string | undefined) =>
  sign !== undefined && MONEY_SIGN.test(sign.trim());
// Digits, also in blank-separated groups ("+49 151 123"), as a phone number writes them.
const BARE_DIGITS = /^\d+(?:[ \u00a0\u202f]\d+)*$/;
export const PHONE_DIGITS = 7;

// A bank's minus after the amount, which has cents: "1.234,56-", "12,00-". Without cents the
// dash may mean something else ("2-" is a school grade, "2019-" an open range).
const TRAILING_MINUS = /(?<=\d[.,]\d{2})[-\u2212]$/;
// A whole amount with a dash for its cents: "12,-", "12.–", "1'234.–".
const DASH_CENTS = /(?<=\d)[.,][-\u2013\u2014]$/;
// Whole digits, also in thousands groups of one mark that is not the dash's decimal mark.
const WHOLE_DIGITS = /^(?:\d+|[1-9]\d{0,2}(?:([.,'’ \u00a0\u202f])\d{3})(?:\1\d{3})*)$/;
// The Swiss franc as people abbreviate it, taken as a currency before a dash amount only
// ("Fr. 12" may as well be a Friday).
const FRANC = /^S?Fr\.[ \u00a0\u202f]?(?=\d)/;

/** A whole amount with a dash for its cents ("12,-") as digits, or none. */
function dashAmount(rest: string): NumberCell | undefined {
  const dash = DASH_CENTS.exec(rest);
  if (dash === null) return undefined;
  const digits = rest.slice(0, dash.index);
  const group = WHOLE_DIGITS.exec(digits);
  if (group === null || group[1] === dash[0][0]) return undefined;
  return typedNumber(`${digits.replace(/\D/g, "")}.00`, group[1] !== undefined);
}

/**
 * A number written with a sign that is no minus: a leading "+" ("+1,5"), parentheses
 * ("(1.234)", read as a negative here; `readTable` decides by the table), a currency or percent
 * sign ("-$3", "12,5 %", "CHF -62.30"), a minus after the amount ("1.234,56-") or a dash for
 * its cents ("12,-", "Fr. 12.–"). A percentage is held as its fraction. "+" before seven or more
 * bare digits is a phone number and no number.
 */
function shapedNumber(text: string, reading: NumberReading): NumberCell | undefined {
  let rest = text;
  const parentheses = rest.length > 2 && rest.startsWith("(") && rest.endsWith(")");
  if (parentheses) rest = rest.slice(1, -1);
  let sign: "" | "+" | "-" = "";
  if (!parentheses && rest.startsWith("+")) sign = "+";
  else if (!parentheses && MINUS_BEFORE_CURRENCY.test(rest)) sign = "-";
  if (sign !== "") rest = rest.slice(1);
  const dashed = DASH_CENTS.test(rest);
  const prefix = PREFIX.exec(rest)?.[0] ?? (dashed ? FRANC.exec(rest)?.[0] : undefined) ?? "";
  rest = rest.slice(prefix.length);
  // "€ -12,00": the minus after the currency sign.
  if (prefix !== "" && sign === "" && !parentheses && /^[-\u2212]\d/.test(rest)) {
    sign = "-";
    rest = rest.slice(1);
  }
  const suffix = prefix === "" ? (SUFFIX.exec(rest)?.[0] ?? "") : "";
  rest = rest.slice(0, rest.length - suffix.length);
  const trailing = !parentheses && sign === "" && suffix === "" && TRAILING_MINUS.test(rest);
  if (trailing) {
    sign = "-";
    rest = rest.slice(0, -1);
  }
  if (!parentheses && sign === "" && prefix === "" && suffix === "" && !dashed) return undefined;
  // The sign is written once, before the digits.
  if ((parentheses || sign !== "") && !/^\d/.test(rest)) return undefined;
  if (sign === "+" && prefix === "" && suffix === "" && BARE_DIGITS.test(rest)) {
    if (rest.replace(/\D/g, "").length >= PHONE_DIGITS) return undefined;
  }
  const number = dashed ? dashAmount(rest) : plainNumber(rest, reading);
  if (number === undefined || number.scientific === true) return undefined;
  const percent = suffix.endsWith("%");
  let value = sign === "-" || parentheses ? -number.value : number.value;
  // The fraction without the binary noise of the division: 12.3 % is 0.123.
  if (percent) value = Number((value / 100).toPrecision(MOST_DIGITS));
  return {
    ...number,
    value: value === 0 ? 0 : value,
    ...(sign === "+" && { plus: true }),
    ...(parentheses && { parentheses: true }),
    ...(percent && { percent: true }),
    ...(prefix !== "" && { prefix }),
    ...(suffix !== "" && { suffix }),
    written: text,
  };
}

// Blanks around a cell's text, as "Rent, 1200.50" writes them after each delimiter.
const PADDED = /^[ \t\u00a0]|[ \t\u00a0]$/;

/** The typed cell for one cell text on its own, read with the given number conventions. */
export function typeCellText(text: string, reading: NumberReading): Cell {
  if (text === "") return { type: "empty", value: null };
  if (PADDED.test(text)) {
    // A value between blanks is that value; any other text keeps its blanks as written.
    const inner = text.replace(/^[ \t\u00a0]+|[ \t\u00a0]+$/g, "");
    const typed = inner === "" ? undefined : typeCellText(inner, reading);
    return typed !== undefined && typed.type !== "text" ? typed : { type: "text", value: text };
  }
  const lower = text.toLowerCase();
  if (lower === "true" || lower === "false") return { type: "boolean", value: lower === "true" };
  const date = typedDate(text, reading.dayOrder) ?? typedTime(text);
  if (date !== undefined) return date;
  return plainNumber(text, reading) ?? shapedNumber(text, reading) ?? { type: "text", value: text };
}

/** The digits of a number without its parentheses, "+", currency or percent sign. */
function numberCore(text: string): string {
  const bare = text
    .trim()
    .replace(/^\((.*)\)$/, "$1")
    .replace(/^\+/, "")
    .replace(MINUS, "-");
  const sign = /^-(?=\D)/.test(bare) ? "-" : "";
  return `${sign}${bare.slice(sign.length).replace(PREFIX, "").replace(SUFFIX, "")}`;
}

/** The notation a cell's number can be read in one way only, or none. */
function cellNotation(text: string): Notation | undefined {
  return digitsNotation(numberCore(text).replace(/(?<=\d)[-\u2212]$/, ""));
}

/** How the numbers of one column are read, decided once from all its body cells. */
type ColumnNotation = {
  reading: NumberReading;
  /** Cells of both notations: the first German and the first English one as written. */
  mixed?: { de: string; en: string };
};

/**
 * The reading of each column: the cells whose notation is unambiguous decide how the ambiguous
 * ones in their column are read ("1.234,50" makes "99,90" and "1.000" German, "2.5" makes
 * "1,234" English); a column without such a cell keeps the given reading. Where the cells
 * contradict each other the column is marked mixed and keeps the given reading, each
 * unambiguous cell still read its own way.
 */
function columnNotations(
  rows: readonly (readonly string[])[],
  reading: NumberReading,
): ColumnNotation[] {
  const width = Math.max(0, ...rows.map((row) => row.length));
  const body = rows.slice(1);
  return Array.from({ length: width }, (_, column) => {
    const found: Partial<Record<Notation, string>> = {};
    for (const row of body) {
      const text = row[column] ?? "";
      const notation = cellNotation(text);
      if (notation !== undefined) found[notation] ??= text.trim();
    }
    if (found.de !== undefined && found.en !== undefined) {
      return { reading, mixed: { de: found.de, en: found.en } };
    }
    if (found.de !== undefined) return { reading: GERMAN_NOTATION };
    if (found.en !== undefined) return { reading: ENGLISH_NOTATION };
    return { reading };
  });
}

/** The notation of most of the cells whose notation is unambiguous, or none on a tie. */
function mostCellsNotation(rows: readonly (readonly string[])[]): Notation | undefined {
  const counts: Record<Notation, number> = { de: 0, en: 0 };
  for (const row of rows.slice(1)) {
    for (const text of row) {
      const notation = cellNotation(text);
      if (notation !== undefined) counts[notation] += 1;
    }
  }
  if (counts.de === counts.en) return undefined;
  return counts.de > counts.en ? "de" : "en";
}

/**
 * The notation a CSV file writes its numbers in, decided once: a ";" file is German, as
 * spreadsheet programs write it; a "," or tab file writes most of its unambiguous numbers in its
 * notation ("1,5" quoted in a "," file is German). Where its cells leave it open, a "," file is
 * English and a tab file, which names no language, is in the student's `language`.
 */
export function csvFileNotation(
  rows: readonly (readonly string[])[],
  delimiter: string,
  language: Notation,
): Notation {
  if (delimiter === ";") return "de";
  return mostCellsNotation(rows) ?? (delimiter === "," ? "en" : language);
}

// Headers that name identifiers: postcodes, student and customer numbers, book and account
// numbers, phone numbers. "Number of …" counts something and is no identifier.
const IDENTIFIER_HEADERS = [
  /(?<![\p{L}\p{N}])(?:ids?|plz|isbn|issn|iban|bic|ean|gtin|zip|postcode|telefon|tel|phone|telephone|handy|fax)(?![\p{L}\p{N}])/iu,
  /(?:nummern?|postleitzahl(?:en)?)(?!\p{L})/iu,
  /nr(?![\p{L}\p{N}])/iu,
  /(?<![\p{L}\p{N}])no\.|^no$/iu,
  /(?<![\p{L}\p{N}])postal code(?!\p{L})/iu,
  /(?<![\p{L}\p{N}])number(?!\p{L})(?!\s+of(?!\p{L}))/iu,
];
// Headers of counts, whatever else they name: "No. of students", "Anzahl Tel.", "Total number".
const COUNT_HEADER = /(?<![\p{L}\p{N}])(?:(?:no|number)\.?\s+of(?!\p{L})|total)|anzahl/iu;

/** Whether a column header names identifiers: PLZ, Matrikelnummer, ID, No., phone … */
export function namesIdentifier(header: string): boolean {
  const text = header.trim();
  return !COUNT_HEADER.test(text) && IDENTIFIER_HEADERS.some((pattern) => pattern.test(text));
}

// A sign that digits are an identifier, not a quantity: a leading zero ("01067") or a leading
// "+" before a phone number's digits ("+49 151 12345678").
const LEADING_ZERO = /^0\d/;
const INTERNATIONAL = /^\+\d(?:[\d \-/]*\d)?$/;
const CODE_DIGITS = 4;

/** Whether a text is a date or a time of day, whose leading zero is no code's ("08:15"). */
function isDateOrTime(text: string, reading?: NumberReading): boolean {
  return typedDate(text, reading?.dayOrder) !== undefined || typedTime(text) !== undefined;
}

function identifierSign(cell: string, reading?: NumberReading): boolean {
  if (LEADING_ZERO.test(cell)) return !isDateOrTime(cell, reading);
  return INTERNATIONAL.test(cell) && cell.replace(/\D/g, "").length >= PHONE_DIGITS;
}

/**
 * Whether every value of a column reads as a code rather than an amount: four digits or more,
 * a leading zero or "+", letters or hyphens ("10115", "4123456", "978-3-16-148410-0"); a value
 * with decimals never does ("2,5" hours under "Phone use"). A running number 1, 2 … 10 under
 * "Nr." is no code.
 */
function looksLikeCodes(cells: readonly string[], reading: NumberReading): boolean {
  const values = cells.map((cell) => cell.trim()).filter((cell) => cell !== "");
  return (
    values.length > 0 &&
    values.every((value) => {
      const typed = typeCellText(value, reading);
      if (typed.type === "number" && (typed.decimals ?? 0) > 0) return false;
      if (typed.type === "date" || (typed.type === "number" && typed.time !== undefined)) {
        return false;
      }
      return (
        value.replace(/\D/g, "").length >= CODE_DIGITS ||
        LEADING_ZERO.test(value) ||
        value.startsWith("+") ||
        // Letters, or a hyphen between parts ("978-3-16"); a leading one is a minus.
        /\p{L}|[^\s-]-/u.test(value)
      );
    })
  );
}

const NO_SEPARATORS: NumberReading = { decimalComma: false, dotGroups: false };

/**
 * Columns of identifiers: the header names one and the values look like codes, or a body cell
 * (rows after the first) carries a sign of one. Their cells stay text as written. How many
 * digits a number has is no sign on its own.
 */
export function identifierColumns(
  rows: readonly (readonly string[])[],
  readings: readonly NumberReading[] = [],
): boolean[] {
  const width = Math.max(0, ...rows.map((row) => row.length));
  const header = rows[0] ?? [];
  const body = rows.slice(1);
  return Array.from({ length: width }, (_, column) => {
    const cells = body.map((row) => row[column] ?? "");
    return (
      (namesIdentifier(header[column] ?? "") &&
        looksLikeCodes(cells, readings[column] ?? NO_SEPARATORS)) ||
      cells.some((cell) => identifierSign(cell.trim(), readings[column]))
    );
  });
}

// Headers of statistics written in parentheses: standard errors, t- and z-values, intervals.
const STATISTIC_HEADER =
  /(?<![\p{L}\p{N}])(?:se|s\.e\.|t|z|ki|ci|std\.?\s*-?\s*fehler|standardfehler|standard\s+errors?|std\.?\s*err(?:or)?s?|t-werte?|z-werte?|t-values?|z-values?|t-stat(?:istik|istics?)?|konfidenzintervall|confidence\s+intervals?)(?![\p{L}\p{N}])/iu;
// Headers that name money: a currency sign or code ("Betrag (€)", "Amount in USD").
const CURRENCY_HEADER = new RegExp(`\\p{Sc}|(?<![\\p{L}])(?:${CODES})(?![\\p{L}])`, "iu");
// Headers that name an account whose amounts are written in parentheses when they are
// negative: expenses, costs, losses, balances, results. German words also end compounds
// ("Personalkosten", "Jahresergebnis", "Kontosaldo").
const ACCOUNT_HEADERS = [
  /(?:aufwand|aufwände|aufwendungen|kosten|ausgaben|verlust|verluste|saldo|salden|ergebnis|ergebnisse|fehlbetrag|defizit)(?!\p{L})/iu,
  /(?<![\p{L}])(?:expenses?|expenditures?|costs?|loss(?:es)?|balances?|net\s+income|net\s+result|deficits?|spending)(?![\p{L}])/iu,
];

/** Whether a column header names a standard error, a t- or z-value or an interval. */
export function namesStatistic(header: string): boolean {
  return STATISTIC_HEADER.test(header.trim());
}

/** Whether a column header names an account: Aufwand, Kosten, Saldo, Expenses, Balance … */
function namesAccount(header: string): boolean {
  const text = header.trim();
  return ACCOUNT_HEADERS.some((pattern) => pattern.test(text));
}

const isCurrency = (number: NumberCell) => [number.prefix, number.suffix].some(isMoneySign);

/**
 * Which parenthesised numbers of a column are negatives (accounts: "Kosten (8.500)",
 * "($45.00)") and which are positives shown in parentheses (statistics: a standard error
 * "(0,23)" under its coefficient). Money decides first: a currency in the cell, its column or
 * its header makes an account. A header naming a statistic makes statistics. A single
 * parenthesised row whose label cell is empty under a labelled row is a statistic (a standard
 * error under its coefficient) in every other column. A header naming an account makes the
 * rest accounts; only without one does the column read as statistics when every value is
 * parenthesised or when it also holds numbers written with a minus (a coefficient over its
 * error). What is left is a labelled row among plainly signed amounts: an account.
 */
function statisticRows(
  texts: readonly (readonly string[])[],
  cells: readonly (readonly Cell[])[],
  column: number,
): boolean[] {
  const body = cells.slice(1).map((row) => row[column]);
  const numbers = body.filter((cell): cell is NumberCell => cell?.type === "number");
  const header = texts[0]?.[column] ?? "";
  const none = body.map(() => false);
  const parenthesised = (cell: Cell | undefined) =>
    cell?.type === "number" && cell.parentheses === true;
  if (!numbers.some(parenthesised)) return none;
  if (CURRENCY_HEADER.test(header) || numbers.some(isCurrency)) return none;
  if (namesStatistic(header)) return body.map(parenthesised);
  const label = (row: number) => (texts[row]?.[0] ?? "").trim();
  const underLabel = body.map(
    (cell, index) =>
      column > 0 &&
      parenthesised(cell) &&
      label(index + 1) === "" &&
      index > 0 &&
      label(index) !== "",
  );
  if (namesAccount(header)) return underLabel;
  const filled = body.filter((cell) => cell !== undefined && cell.type !== "empty");
  const whole =
    filled.every(parenthesised) ||
    numbers.some((number) => number.value < 0 && number.parentheses !== true);
  return whole ? body.map(parenthesised) : underLabel;
}

/** A parenthesised number read as a positive shown in parentheses. */
function inParentheses(number: NumberCell): NumberCell {
  const { parentheses: _negative, ...rest } = number;
  return { ...rest, value: -number.value === 0 ? 0 : -number.value, inParentheses: true };
}

/**
 * A date with a two-digit year ("1.12.26") counts only in a column of dates: among texts it may
 * be a version or a reference ("1.5.10"), so there it stays text as written.
 */
function shortDatesAmongText(cells: Cell[][], column: number): void {
  const body = cells.slice(1).map((row) => row[column]);
  const text = body.some((cell) => cell?.type === "text");
  if (!text) return;
  body.forEach((cell, index) => {
    if (cell?.type === "date" && shortYear(cell)) {
      cells[index + 1]![column] = { type: "text", value: cell.written! };
    }
  });
}

/** A table's typed cells, and its columns whose cells mix German and English notation. */
export type TableReading = {
  cells: Cell[][];
  mixed: { column: number; header: string; de: string; en: string }[];
};

/**
 * Cell texts typed row by row with each column's reading, identifier columns kept as text, and
 * parentheses read by the table (the first row is the header, the first column the labels).
 */
export function readTable(
  rows: readonly (readonly string[])[],
  reading: NumberReading,
  type: (text: string, reading: NumberReading) => Cell = typeCellText,
): TableReading {
  const notations = columnNotations(rows, reading);
  // A column's slashed dates are read in the day order its cells tell, else the language's.
  const readings = notations.map((column, index): NumberReading => {
    const order = columnDayOrder(rows.slice(1).map((row) => row[index] ?? "")) ?? reading.dayOrder;
    return order === undefined ? column.reading : { ...column.reading, dayOrder: order };
  });
  const identifiers = identifierColumns(rows, readings);
  const cells = rows.map((row, index) =>
    row.map((text, column): Cell =>
      index > 0 && identifiers[column] === true && text !== ""
        ? { type: "text", value: text }
        : type(text, readings[column] ?? reading),
    ),
  );
  const width = Math.max(0, ...rows.map((row) => row.length));
  for (let column = 0; column < width; column += 1) {
    shortDatesAmongText(cells, column);
    statisticRows(rows, cells, column).forEach((statistic, index) => {
      const cell = cells[index + 1]?.[column];
      if (statistic && cell?.type === "number") cells[index + 1]![column] = inParentheses(cell);
    });
  }
  const mixed = notations.flatMap(({ mixed: found }, column) =>
    found === undefined || identifiers[column] === true
      ? []
      : [{ column, header: (rows[0]?.[column] ?? "").trim(), ...found }],
  );
  return { cells, mixed };
}

/** The warning for a column whose numbers are written in both notations. */
export function mixedNotationWarning(
  column: TableReading["mixed"][number],
  sheet?: string,
): LocalizedText {
  const number = column.column + 1;
  const de = column.header === "" ? `Spalte ${number}` : `Die Spalte „${column.header}“`;
  const en = column.header === "" ? `Column ${number}` : `The column “${column.header}”`;
  return {
    de: `${de}${sheet === undefined ? "" : ` im Blatt „${sheet}“`} enthält Zahlen in deutscher und englischer Schreibweise („${column.de}“, „${column.en}“). Mehrdeutige Werte wie „1.234“ wurden in der üblichen Schreibweise der Datei gelesen; bitte prüfen.`,
    en: `${en}${sheet === undefined ? "" : ` of the sheet “${sheet}”`} holds numbers in both German and English notation (“${column.de}”, “${column.en}”). Ambiguous values such as “1,234” were read in the file’s usual notation; please check them.`,
  };
}

// A unit or word after a chart value: "12 kg", "37,5°", "3,5 h", "−3 °C", "12 km/h", "25‰",
// "5 min". A currency code stays: the cell reading knows it.
const CHART_UNIT = /(?<=\d)(?![eE][+-]?\d+$)[\s\u00a0\u202f]*[\p{L}°µ‰′″][\p{L}\p{N}°µ‰/²³.′″]*$/u;
const DASH_MINUS = /^[\u2013](?=\d)/;

/** A chart value's text without its unit, its dash as a minus. */
function withoutUnit(text: string): string {
  const trimmed = text.trim().replace(DASH_MINUS, "-");
  const unit = CHART_UNIT.exec(trimmed)?.[0];
  if (unit === undefined || CODE_ONLY.test(unit)) return trimmed;
  return trimmed.slice(0, trimmed.length - unit.length);
}

/**
 * One series of a chart read as the column of a table: the labels are its row labels, the name
 * its header. A value the assistant wrote as a JSON number is taken as it is; a text is read as
 * the table reads its cell, without a unit or word after its number ("12 kg" is 12). Undefined
 * marks a value that is no number.
 */
export function readSeriesValues(
  labels: readonly string[],
  header: string,
  values: readonly unknown[],
  language: Language,
): { values: (number | undefined)[]; percent: boolean } {
  // A JSON number stands in the table as the document's language writes it.
  const asText = (value: unknown) =>
    typeof value === "number"
      ? language === "de"
        ? String(value).replace(".", ",")
        : String(value)
      : typeof value === "string"
        ? withoutUnit(value)
        : "";
  const rows = [
    ["", header],
    ...values.map((value, index) => [labels[index] ?? String(index + 1), asText(value)]),
  ];
  // A time ("1:30") is no quantity a chart's axis shows.
  const typeValue = (text: string, reading: NumberReading): Cell => {
    const cell = typeCellText(text, reading);
    return cell.type === "number" && cell.time !== undefined ? { type: "text", value: text } : cell;
  };
  const typed = readTable(rows, languageReading(language), typeValue).cells.slice(1);
  let percent = values.length > 0;
  const read = values.map((value, index) => {
    if (typeof value === "number") {
      percent = false;
      return Number.isFinite(value) ? value : undefined;
    }
    const cell = typed[index]?.[1];
    if (cell?.type !== "number") return undefined;
    if (cell.percent !== true) percent = false;
    return cell.value;
  });
  return { values: read, percent };
}

/** A number as plain digits: its decimals kept, e-notation as "1.602E-19". */
export function plainNumberText(cell: NumberCell): string {
  if (cell.scientific === true) {
    const [mantissa, exponent] = cell.value.toExponential(cell.decimals ?? 0).split("e");
    return `${mantissa}E${exponent!.replace(/^\+/, "")}`;
  }
  return cell.decimals === undefined ? String(cell.value) : cell.value.toFixed(cell.decimals);
}

/** How a CSV file with this delimiter writes its numbers. */
export function csvNumberReading(delimiter: string): NumberReading {
  // A ";"-separated file is German, as the CSV export writes one: decimal comma, thousands dots.
  if (delimiter === ";") return { decimalComma: true, dotGroups: true, dayOrder: "dmy" };
  // A ","-separated file is English: decimal point, and commas grouping in quoted cells.
  if (delimiter === ",") return { ...ENGLISH_NOTATION, dayOrder: "mdy" };
  return { decimalComma: false, dotGroups: false };
}

// The currency a spreadsheet program of each notation's language reads in a CSV file.
const CSV_CURRENCY: Record<Notation, string> = { de: "€", en: "$" };
// The digits a spreadsheet program reads in a CSV file of each notation's language, as the
// writer writes every number: its own decimal mark and no thousands groups ("1.234,5" would be
// written by one cell and "1234,5" by the next; "(1,200)" is −1,2 in German).
const CSV_DIGITS: Record<Notation, RegExp> = {
  de: /^-?\d+(?:,\d+)?$/,
  en: /^-?\d+(?:\.\d+)?$/,
};

/**
 * A number cell as a CSV file in this notation writes it, so that a spreadsheet program of that
 * language reads the number the cell holds. The form written is kept ("+1,5", "12,5 %",
 * "€ -12,00", "(1234)") with an ASCII minus, when its digits are written in that notation
 * without thousands groups and read as the same number; otherwise the number is written with
 * the notation's decimal mark and no groups, and its sign, parentheses, percent or currency sign
 * around it. A statistic in parentheses is written without them (a program would read a
 * negative); an amount in a currency that the language does not read as its own is written as
 * digits.
 */
export function csvNumberText(cell: NumberCell, notation: Notation): string {
  // A duration or time of day as spreadsheet programs of every language read it ("37:30").
  if (cell.time !== undefined) return csvTimeText(cell.value, cell.time, cell.written);
  const decimal = (text: string) => (notation === "de" ? text.replace(".", ",") : text);
  const bare = [cell.written, cell.prefix, cell.suffix].every((part) => part === undefined);
  if (bare && cell.percent !== true) return decimal(plainNumberText(cell));
  const money = [cell.prefix, cell.suffix].find(isMoneySign);
  const ownMoney = money === undefined || money.trim() === CSV_CURRENCY[notation];
  if (cell.written !== undefined && cell.inParentheses !== true && ownMoney) {
    const written = cell.written.replace(/\u2212/g, "-");
    const again = typeCellText(written, NOTATIONS[notation]);
    if (
      CSV_DIGITS[notation].test(numberCore(written)) &&
      again.type === "number" &&
      again.value === cell.value
    ) {
      return written;
    }
  }
  const shown =
    cell.percent === true ? Number((cell.value * 100).toPrecision(MOST_DIGITS)) : cell.value;
  const number = decimal(Math.abs(shown).toFixed(cell.decimals ?? 0));
  if (cell.percent === true) {
    return `${shown < 0 ? "-" : cell.plus === true ? "+" : ""}${number}${cell.suffix ?? "%"}`;
  }
  const amount =
    money !== undefined && ownMoney ? `${cell.prefix ?? ""}${number}${cell.suffix ?? ""}` : number;
  // Parentheses without their currency sign could read as a statistic's, so a minus stands.
  if (cell.parentheses === true && (money === undefined || ownMoney)) return `(${amount})`;
  if (cell.minusAfterPrefix === true && money !== undefined && ownMoney && shown < 0) {
    return `${cell.prefix ?? ""}-${number}${cell.suffix ?? ""}`;
  }
  return `${shown < 0 ? "-" : cell.plus === true ? "+" : ""}${amount}`;
}

/**
 * A number as its cell shows it: as written where it was written, else with the decimals,
 * groups, sign and currency or percent sign its spreadsheet format gave it ("SFr. 1,250.00"),
 * the digits in the language's notation.
 */
export function shownNumberText(cell: NumberCell, language: Language): string {
  if (cell.written !== undefined) return cell.written;
  if (cell.scientific === true) return plainNumberText(cell);
  const shown =
    cell.percent === true ? Number((cell.value * 100).toPrecision(MOST_DIGITS)) : cell.value;
  const digits = new Intl.NumberFormat(language === "de" ? "de-DE" : "en-US", {
    useGrouping: cell.grouped === true,
    ...(cell.decimals === undefined
      ? { maximumFractionDigits: 20 }
      : { minimumFractionDigits: cell.decimals, maximumFractionDigits: cell.decimals }),
  }).format(Math.abs(shown));
  const amount = `${cell.prefix ?? ""}${digits}${cell.suffix ?? ""}`;
  if (cell.parentheses === true && shown < 0) return `(${amount})`;
  if (cell.inParentheses === true) return `(${amount})`;
  if (cell.minusAfterPrefix === true && shown < 0) {
    return `${cell.prefix ?? ""}-${digits}${cell.suffix ?? ""}`;
  }
  return `${shown < 0 ? "-" : cell.plus === true ? "+" : ""}${amount}`;
}
