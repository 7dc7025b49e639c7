// The one reading of a table cell's text: its value and how it is shown (sign, grouping, decimal
// mark, percent, currency, parentheses), given the language its numbers are written in. Result
// tables, imported CSV files and charts are read here, and the CSV writer writes number cells
// back with it, so one cell means one number in every file of a result.
import type { Language } from "../../i18n/language";
import type { Cell } from "../model/workbook";

export type NumberReading = {
  /** "1,5" is one and a half. */
  decimalComma: boolean;
  /** "1.000" is a thousand, not one. */
  dotGroups: boolean;
  /** "35,000" is thirty-five thousand; a comma that cannot group is read as `decimalComma` says. */
  commaGroups?: boolean;
};

export type NumberCell = Extract<Cell, { type: "number" }>;

/**
 * How numbers in a result's text are written: German with a decimal comma and thousands dots;
 * English with thousands commas and a decimal point ("2,5" still reads as a decimal comma).
 */
export function languageReading(language: Language): NumberReading {
  return language === "de"
    ? { decimalComma: true, dotGroups: true }
    : { decimalComma: true, dotGroups: false, commaGroups: true };
}

const GERMAN_NOTATION: NumberReading = { decimalComma: true, dotGroups: true };
const ENGLISH_NOTATION: NumberReading = {
  decimalComma: false,
  dotGroups: false,
  commaGroups: true,
};

// A date, or a date and time that names UTC: with a time but no "Z" the moment would depend
// on the reader's time zone, so such a cell stays text.
const DATE = /^(\d{4}-\d{2}-\d{2})(?:T\d{2}:\d{2}:\d{2}(?:\.\d+)?Z)?$/;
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
// The typographic minus that word processors and the assistant write.
const MINUS = /^\u2212(?=\d)/;
const MOST_DIGITS = 15;

function typedDate(text: string): Cell | undefined {
  const match = DATE.exec(text);
  if (match === null) return undefined;
  const moment = new Date(match[0].length === 10 ? `${match[0]}T00:00:00Z` : match[0]);
  if (Number.isNaN(moment.getTime())) return undefined;
  const iso = moment.toISOString();
  return iso.startsWith(match[1]!) ? { type: "date", value: iso } : undefined;
}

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

/** A number written with digits, separators, a minus and an exponent only. */
function plainNumber(text: string, given: NumberReading): NumberCell | undefined {
  const signed = text.replace(MINUS, "-");
  const reading = ONLY_GERMAN.test(signed)
    ? GERMAN_NOTATION
    : ONLY_ENGLISH.test(signed)
      ? ENGLISH_NOTATION
      : given;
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
const PREFIX = /^\p{Sc}[ \u00a0\u202f]?(?=\d)/u;
const SUFFIX = /(?<=\d)[ \u00a0\u202f]?(?:\p{Sc}|%)$/u;
const MINUS_BEFORE_CURRENCY = /^[-\u2212](?=\p{Sc})/u;
const BARE_DIGITS = /^\d+$/;
export const PHONE_DIGITS = 7;

/**
 * A number written with a sign that is no minus: a leading "+" ("+1,5"), parentheses
 * ("(1.234)", read as a negative here; `typeRows` decides by the table), a currency or percent
 * sign ("-$3", "12,5 %"). A percentage is held as its fraction. "+" before seven or more bare
 * digits is a phone number and no number.
 */
function shapedNumber(text: string, reading: NumberReading): NumberCell | undefined {
  let rest = text;
  const parentheses = rest.length > 2 && rest.startsWith("(") && rest.endsWith(")");
  if (parentheses) rest = rest.slice(1, -1);
  let sign: "" | "+" | "-" = "";
  if (!parentheses && rest.startsWith("+")) sign = "+";
  else if (!parentheses && MINUS_BEFORE_CURRENCY.test(rest)) sign = "-";
  if (sign !== "") rest = rest.slice(1);
  const prefix = PREFIX.exec(rest)?.[0] ?? "";
  const suffix = prefix === "" ? (SUFFIX.exec(rest)?.[0] ?? "") : "";
  rest = rest.slice(prefix.length, rest.length - suffix.length);
  if (!parentheses && sign === "" && prefix === "" && suffix === "") return undefined;
  // The sign is written once, before the digits.
  if ((parentheses || sign !== "") && !/^\d/.test(rest)) return undefined;
  if (sign === "+" && prefix === "" && suffix === "" && BARE_DIGITS.test(rest)) {
    if (rest.length >= PHONE_DIGITS) return undefined;
  }
  const number = plainNumber(rest, reading);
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

/** The typed cell for one cell text on its own, read with the given number conventions. */
export function typeCellText(text: string, reading: NumberReading): Cell {
  if (text === "") return { type: "empty", value: null };
  const lower = text.toLowerCase();
  if (lower === "true" || lower === "false") return { type: "boolean", value: lower === "true" };
  const date = typedDate(text);
  if (date !== undefined) return date;
  return plainNumber(text, reading) ?? shapedNumber(text, reading) ?? { type: "text", value: text };
}

/** The digits of a number without its parentheses, "+", currency or percent sign. */
function numberCore(text: string): string {
  return text
    .replace(/^\((.*)\)$/, "$1")
    .replace(/^\+/, "")
    .replace(/^([-\u2212]?)\p{Sc}[ \u00a0\u202f]?/u, "$1")
    .replace(SUFFIX, "");
}

/** Whether the separator in this cell cannot be a thousands group: "0.125", "2.5", "10.5". */
function cannotGroup(text: string, separator: "." | ","): boolean {
  const signed = numberCore(text).replace(MINUS, "-");
  const grouped = separator === "." ? DOT_GROUPED : COMMA_GROUPED;
  return ONE_SEPARATOR[separator].test(signed) && !grouped.test(signed);
}

/**
 * The reading of each column: a column in which any cell's separator cannot group thousands
 * reads that separator as a decimal point in all its cells, so that "0.125" and "1.250" in one
 * column are both below two rather than one of them a thousand times larger.
 */
export function columnReadings(
  rows: readonly (readonly string[])[],
  reading: NumberReading,
): NumberReading[] {
  const width = Math.max(0, ...rows.map((row) => row.length));
  const body = rows.slice(1);
  return Array.from({ length: width }, (_, column) => {
    const cells = body.map((row) => row[column] ?? "");
    const dots = reading.dotGroups && cells.some((cell) => cannotGroup(cell, "."));
    const commas = reading.commaGroups === true && cells.some((cell) => cannotGroup(cell, ","));
    return {
      ...reading,
      ...(dots && { dotGroups: false }),
      ...(commas && { commaGroups: false }),
    };
  });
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

function identifierSign(cell: string): boolean {
  if (LEADING_ZERO.test(cell)) return true;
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
      cells.some((cell) => identifierSign(cell.trim()))
    );
  });
}

// Headers of statistics written in parentheses: standard errors, t- and z-values, intervals.
const STATISTIC_HEADER =
  /(?<![\p{L}\p{N}])(?:se|s\.e\.|t|z|ki|ci|std\.?\s*-?\s*fehler|standardfehler|standard\s+errors?|std\.?\s*err(?:or)?s?|t-werte?|z-werte?|t-values?|z-values?|t-stat(?:istik|istics?)?|konfidenzintervall|confidence\s+intervals?)(?![\p{L}\p{N}])/iu;
// Headers that name money: a currency sign or code ("Betrag (€)", "Amount in USD").
const CURRENCY_HEADER = /\p{Sc}|(?<![\p{L}])(?:eur|usd|gbp|chf|jpy)(?![\p{L}])/iu;

/** Whether a column header names a standard error, a t- or z-value or an interval. */
export function namesStatistic(header: string): boolean {
  return STATISTIC_HEADER.test(header.trim());
}

const isCurrency = (number: NumberCell) =>
  [number.prefix, number.suffix].some((sign) => sign !== undefined && /\p{Sc}/u.test(sign));

/**
 * Which parenthesised numbers of a column are negatives (accounts: "Kosten (8.500)",
 * "($45.00)") and which are positives shown in parentheses (statistics: a standard error
 * "(0,23)" under its coefficient). Money decides first: a currency in the cell, its column or
 * its header makes an account. Otherwise the column reads as statistics when its header names
 * one, when every value is parenthesised, or when it also holds numbers written with a minus
 * (a coefficient over its error); a single parenthesised row whose label cell is empty under a
 * labelled row is a statistic too. What is left is a labelled row among plainly signed amounts:
 * an account.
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
  if (!numbers.some((number) => number.parentheses === true)) return none;
  if (CURRENCY_HEADER.test(header) || numbers.some(isCurrency)) return none;
  const filled = body.filter((cell) => cell !== undefined && cell.type !== "empty");
  const whole =
    namesStatistic(header) ||
    filled.every((cell) => cell.type === "number" && cell.parentheses === true) ||
    numbers.some((number) => number.value < 0 && number.parentheses !== true);
  if (whole) return body.map((cell) => cell?.type === "number" && cell.parentheses === true);
  if (column === 0) return none;
  const label = (row: number) => (texts[row]?.[0] ?? "").trim();
  return body.map(
    (cell, index) =>
      cell?.type === "number" &&
      cell.parentheses === true &&
      label(index + 1) === "" &&
      index > 0 &&
      label(index) !== "",
  );
}

/** A parenthesised number read as a positive shown in parentheses. */
function inParentheses(number: NumberCell): NumberCell {
  const { parentheses: _negative, ...rest } = number;
  return { ...rest, value: -number.value === 0 ? 0 : -number.value, inParentheses: true };
}

/**
 * Cell texts typed row by row with each column's reading, identifier columns kept as text, and
 * parentheses read by the table (the first row is the header, the first column the labels).
 */
export function typeRows(
  rows: readonly (readonly string[])[],
  reading: NumberReading,
  type: (text: string, reading: NumberReading) => Cell = typeCellText,
): Cell[][] {
  const readings = columnReadings(rows, reading);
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
    statisticRows(rows, cells, column).forEach((statistic, index) => {
      const cell = cells[index + 1]?.[column];
      if (statistic && cell?.type === "number") cells[index + 1]![column] = inParentheses(cell);
    });
  }
  return cells;
}

/**
 * One series of a chart read as the column of a table: the labels are its row labels, the name
 * its header. A value the assistant wrote as a JSON number is taken as it is; a text is read as
 * the table reads its cell. Undefined marks a value that is no number.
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
        ? value.trim()
        : "";
  const rows = [
    ["", header],
    ...values.map((value, index) => [labels[index] ?? String(index + 1), asText(value)]),
  ];
  const typed = typeRows(rows, languageReading(language)).slice(1);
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
  if (delimiter === ";") return { decimalComma: true, dotGroups: true };
  // A ","-separated file is English: decimal point, and commas grouping in quoted cells.
  if (delimiter === ",") return ENGLISH_NOTATION;
  return { decimalComma: false, dotGroups: false };
}

// The currency a spreadsheet program reads in a CSV of each delimiter's language.
const CSV_CURRENCY: Record<string, string> = { ";": "€", ",": "$" };

/**
 * A number cell as a CSV file of this delimiter writes it, so that a spreadsheet program in the
 * delimiter's language reads the number the cell holds. The form written is kept ("+1,5",
 * "12,5 %", "1.234,50 €", "(1.234)") with an ASCII minus, when that file's language reads it as
 * the same number; otherwise the number is written with the file's decimal mark and its sign,
 * percent or currency sign around it. A statistic in parentheses is written without them (a
 * program would read a negative), and an amount in a currency that the file's language does
 * not read as its own is written as digits.
 */
export function csvNumberText(cell: NumberCell, delimiter: string): string {
  const decimal = (text: string) => (delimiter === ";" ? text.replace(".", ",") : text);
  if (cell.written === undefined) return decimal(plainNumberText(cell));
  const money = [cell.prefix, cell.suffix].find(
    (sign) => sign !== undefined && /\p{Sc}/u.test(sign),
  );
  const ownMoney = money === undefined || money.trim() === CSV_CURRENCY[delimiter];
  if (cell.inParentheses !== true && ownMoney && delimiter in CSV_CURRENCY) {
    const written = cell.written.replace(/\u2212/g, "-");
    const again = typeCellText(written, csvNumberReading(delimiter));
    if (again.type === "number" && again.value === cell.value) return written;
  }
  const shown =
    cell.percent === true ? Number((cell.value * 100).toPrecision(MOST_DIGITS)) : cell.value;
  const places = cell.decimals ?? 0;
  const digits = decimal(Math.abs(shown).toFixed(places));
  const sign = shown < 0 ? "-" : cell.plus === true ? "+" : "";
  if (cell.percent === true) return `${sign}${digits}${cell.suffix ?? "%"}`;
  if (money !== undefined && ownMoney && delimiter in CSV_CURRENCY) {
    return `${sign}${cell.prefix ?? ""}${digits}${cell.suffix ?? ""}`;
  }
  return `${sign}${digits}`;
}
