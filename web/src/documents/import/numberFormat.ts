// What a spreadsheet's number format says about how its number is shown, where the meaning
// would be lost without it: a percentage ("0.0%" shows 0.125 as 12.5 %), a currency amount
// ('"CHF "#,##0.00', "#,##0.00 [$€-407]") and the decimals and groups of a plain number
// ("0.0" shows a grade 1 as 1.0). Other formats leave the number as it is.
import { isMoneySign, type NumberCell } from "../numbers/cells";

export type NumberShape = Pick<
  NumberCell,
  "decimals" | "grouped" | "percent" | "prefix" | "suffix" | "minusAfterPrefix"
>;

/** A format's sections (positive, negative, zero, text), split at ";" outside quotes. */
function sections(format: string): string[] {
  const found: string[] = [];
  let quoted = false;
  let start = 0;
  for (let at = 0; at < format.length; at += 1) {
    const char = format[at]!;
    if (char === "\\") at += 1;
    else if (char === '"') quoted = !quoted;
    else if (char === ";" && !quoted) {
      found.push(format.slice(start, at));
      start = at + 1;
    }
  }
  return [...found, format.slice(start)];
}

/** The first of a format's sections (positive numbers). */
function firstSection(format: string): string {
  return sections(format)[0]!;
}

/** Whether the negative section writes the minus after the currency sign ("€ -12,00"). */
function minusAfterSign(format: string, sign: string): boolean {
  const negative = sections(format)[1];
  const parts = negative === undefined ? undefined : tokens(negative);
  const at = parts?.findIndex((part) => "digits" in part) ?? -1;
  const before = at > 0 ? parts![at - 1]! : undefined;
  if (before === undefined || !("text" in before)) return false;
  return before.text.replace(SPACES, "") === `${sign.replace(SPACES, "")}-`;
}

type Token = { digits: string } | { text: string };

/**
 * The section as digit placeholders and the text shown around them. Padding ("_)") and fills
 * ("* ") show no text of their own; colours and conditions ("[Red]") none either; a currency
 * tag ("[$€-407]") shows its sign.
 */
function tokens(section: string): Token[] | undefined {
  const found: Token[] = [];
  const text = (value: string) => {
    const last = found.at(-1);
    if (last !== undefined && "text" in last) last.text += value;
    else found.push({ text: value });
  };
  for (let at = 0; at < section.length; at += 1) {
    const char = section[at]!;
    if (char === '"') {
      const end = section.indexOf('"', at + 1);
      if (end < 0) return undefined;
      text(section.slice(at + 1, end));
      at = end;
    } else if (char === "\\") {
      text(section[at + 1] ?? "");
      at += 1;
    } else if (char === "_" || char === "*") {
      at += 1;
    } else if (char === "[") {
      const end = section.indexOf("]", at);
      if (end < 0) return undefined;
      const tag = section.slice(at + 1, end);
      if (tag.startsWith("$")) text(tag.slice(1).split("-")[0]!);
      at = end;
    } else if (/[0#?.,]/.test(char)) {
      const last = found.at(-1);
      if (last !== undefined && "digits" in last) last.digits += char;
      else found.push({ digits: char });
    } else {
      text(char);
    }
  }
  return found;
}

const SPACES = /[ \u00a0\u202f]+/g;

/**
 * The shape a number format gives its numbers when it shows a percentage or a currency amount:
 * the decimals, thousands groups and the sign with its spacing ("%" or " %", "CHF ", " €"), or
 * none for any other format (plain, e-notation, fractions, text).
 */
export function numberShape(format: string | undefined): NumberShape | undefined {
  if (format === undefined || format === "") return undefined;
  const parts = tokens(firstSection(format));
  if (parts === undefined) return undefined;
  const digits = parts.filter((part) => "digits" in part);
  if (digits.length !== 1) return undefined;
  const at = parts.findIndex((part) => "digits" in part);
  const around = (part: Token | undefined) =>
    part !== undefined && "text" in part ? part.text.replace(SPACES, " ") : "";
  const before = around(parts[at - 1]);
  const after = around(parts[at + 1]);
  const pattern = (digits[0] as { digits: string }).digits;
  const [whole = "", fraction = ""] = pattern.split(".");
  if (!/[0#?]/.test(whole) || /[,.]/.test(fraction)) return undefined;
  const decimals = fraction.length;
  const common = {
    ...(decimals > 0 && { decimals }),
    ...(/[0#?],[0#?]/.test(whole) && { grouped: true }),
  };
  if (before.trim() === "" && /^ ?%$/.test(after)) {
    return { ...common, percent: true, suffix: after };
  }
  if (before.trim() !== "" && after.trim() === "" && isMoneySign(before) && before.length <= 8) {
    return {
      ...common,
      prefix: before.trimStart(),
      ...(minusAfterSign(format, before.trim()) && { minusAfterPrefix: true }),
    };
  }
  if (before.trim() === "" && after.trim() !== "" && isMoneySign(after) && after.length <= 8) {
    return { ...common, suffix: after.trimEnd() };
  }
  // A plain number keeps the decimals and groups it is shown with: a grade "1,0" stays 1,0.
  if (before.trim() === "" && after.trim() === "" && (decimals > 0 || common.grouped === true)) {
    return common;
  }
  return undefined;
}
