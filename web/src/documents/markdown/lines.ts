// Recognising single Markdown lines. Every test here looks at its line once, left to right.

export type Fence = { character: "`" | "~"; length: number; info: string };

export function isBlank(line: string): boolean {
  return line.trim() === "" && !isFormFeedLine(line);
}

export function isFormFeedLine(line: string): boolean {
  return line.length > 0 && /^\f+$/.test(line);
}

function leadingSpaces(line: string, limit: number): number {
  let count = 0;
  while (count < limit && line[count] === " ") count += 1;
  return count;
}

function runLength(line: string, start: number, character: string): number {
  let end = start;
  while (line[end] === character) end += 1;
  return end - start;
}

/** A line of three or more backticks or tildes, with an optional info word. */
export function openingFence(line: string): Fence | undefined {
  const start = leadingSpaces(line, 3);
  const character = line[start];
  if (character !== "`" && character !== "~") return undefined;
  const length = runLength(line, start, character);
  if (length < 3) return undefined;
  const rest = line.slice(start + length);
  // A backtick in the rest makes the line inline code, not a fence.
  if (character === "`" && rest.includes("`")) return undefined;
  const info = /^[ \t]*([A-Za-z0-9_+-]*)/.exec(rest)?.[1] ?? "";
  return { character, length, info };
}

export function closesFence(line: string, fence: Fence): boolean {
  const start = leadingSpaces(line, 3);
  const length = runLength(line, start, fence.character);
  return length >= fence.length && line.slice(start + length).trim() === "";
}

/** Leading spaces and tabs, a tab counting as four columns. */
export function indentation(line: string): { width: number; length: number } {
  let width = 0;
  let length = 0;
  for (; length < line.length; length += 1) {
    const character = line[length];
    if (character === " ") width += 1;
    else if (character === "\t") width += 4;
    else break;
  }
  return { width, length };
}

export function isThematicBreak(line: string): boolean {
  const start = leadingSpaces(line, 3);
  const character = line[start];
  if (character !== "-" && character !== "*" && character !== "_") return false;
  let count = 0;
  for (let index = start; index < line.length; index += 1) {
    const current = line[index];
    if (current === character) count += 1;
    else if (current !== " " && current !== "\t") return false;
  }
  return count >= 3;
}

const PAGE_BREAK_COMMENT = /^<!--\s*page[\s-]?break\s*-->$/i;
const PAGE_BREAK_COMMAND = /^\\(?:newpage|pagebreak|clearpage)(?:\{\})?$/;

export function isPageBreak(line: string): boolean {
  if (isFormFeedLine(line)) return true;
  const text = line.trim();
  return PAGE_BREAK_COMMENT.test(text) || PAGE_BREAK_COMMAND.test(text);
}

export type AtxHeading = { level: number; text: string };

export function atxHeading(line: string): AtxHeading | undefined {
  const start = leadingSpaces(line, 3);
  const level = runLength(line, start, "#");
  if (level < 1 || level > 6) return undefined;
  const after = line[start + level];
  if (after !== undefined && after !== " " && after !== "\t") return undefined;
  let text = line.slice(start + level).trim();
  // An optional closing run of number signs, set off by a blank.
  let end = text.length;
  while (end > 0 && text[end - 1] === "#") end -= 1;
  if (end === 0) text = "";
  else if (end < text.length && (text[end - 1] === " " || text[end - 1] === "\t")) {
    text = text.slice(0, end).trimEnd();
  }
  return { level, text };
}

export function isSetextUnderline(line: string): boolean {
  const start = leadingSpaces(line, 3);
  const length = runLength(line, start, "=");
  return length > 0 && line.slice(start + length).trim() === "";
}

export function isQuoteLine(line: string): boolean {
  return line[leadingSpaces(line, 3)] === ">";
}

/** The line without its leading quote markers, each with one following space or tab. */
export function stripQuoteMarkers(line: string): string {
  let position = 0;
  for (;;) {
    const start = position + leadingSpaces(line.slice(position, position + 3), 3);
    if (line[start] !== ">") return line.slice(position);
    position = start + 1;
    if (line[position] === " " || line[position] === "\t") position += 1;
  }
}

export type ListItemLine = {
  indent: number;
  numbered: boolean;
  number: number | undefined;
  text: string;
};

const MAXIMUM_ITEM_NUMBER = 1_000_000;

export function listItem(line: string): ListItemLine | undefined {
  const { width, length } = indentation(line);
  const marker = line[length];
  let position = length;
  let number: number | undefined;
  if (marker === "-" || marker === "+" || marker === "*") position += 1;
  else {
    const digits = /^[0-9]{1,9}(?=[.)])/.exec(line.slice(length, length + 10))?.[0];
    if (digits === undefined) return undefined;
    number = Number.parseInt(digits, 10);
    if (number > MAXIMUM_ITEM_NUMBER) return undefined;
    position += digits.length + 1;
  }
  const after = line[position];
  if (after === undefined || !/\s/.test(after)) return undefined;
  return {
    indent: width,
    numbered: number !== undefined,
    number,
    text: line.slice(position).trim(),
  };
}

/** Splits a table line into cells at unescaped pipes; a backslash makes the next character plain. */
export function tableCells(line: string): string[] {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|")) {
    let backslashes = 0;
    while (text[text.length - 2 - backslashes] === "\\") backslashes += 1;
    if (backslashes % 2 === 0) text = text.slice(0, -1);
  }
  const cells: string[] = [];
  let cell = "";
  for (let index = 0; index < text.length; index += 1) {
    const character = text[index]!;
    if (character === "\\" && index + 1 < text.length) {
      // "\|" is a pipe inside the cell; any other escape is the cell's own inline Markdown.
      cell += text[index + 1] === "|" ? "|" : `\\${text[index + 1]}`;
      index += 1;
    } else if (character === "|") {
      cells.push(cell);
      cell = "";
    } else cell += character;
  }
  cells.push(cell);
  return cells.map((value) => value.trim().replace(/<br\s*\/?>/gi, "\n"));
}

const DELIMITER_CELL = /^:?-+:?$/;

/**
 * A table's delimiter row. A single cell counts only between outer pipes ("| --- |"): without
 * them a line of dashes is a rule or a heading underline.
 */
export function isDelimiterRow(line: string): boolean {
  let text = line.trim();
  const leadingPipe = text.startsWith("|");
  if (leadingPipe) text = text.slice(1);
  const trailingPipe = text.endsWith("|");
  if (trailingPipe) text = text.slice(0, -1);
  const cells = text.split("|");
  const enoughCells = cells.length >= 2 || (leadingPipe && trailingPipe);
  return enoughCells && cells.every((cell) => DELIMITER_CELL.test(cell.trim()));
}

export type ColumnAlign = "left" | "center" | "right" | undefined;

export function delimiterAlign(cell: string): ColumnAlign {
  const text = cell.trim();
  const left = text.startsWith(":");
  const right = text.endsWith(":") && text.length > 1;
  if (left && right) return "center";
  if (right) return "right";
  if (left) return "left";
  return undefined;
}
