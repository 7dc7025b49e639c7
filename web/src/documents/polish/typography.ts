// Typographic quotes, dashes, arrows and non-breaking spaces for the document's language, never
// inside code spans, link targets or bare addresses.
import type { Language } from "../../i18n/language";
import { outsideCode } from "../markdown/outsideCode";

const NBSP = "\u00a0";

function symbols(text: string): string {
  return text
    .replace(/(?<!\.)\.\.\.(?!\.)/g, "…")
    .replace(/ <=> /g, " ⇔ ")
    .replace(/ ?<-> ?/g, " ↔ ")
    .replace(/(?<![<-])--?>(?!-)/g, "→")
    .replace(/(?<![<=])=>(?!=)/g, "⇒")
    .replace(/(^|\s)<-(?=\s)/g, "$1←")
    .replace(/ >= /g, " ≥ ")
    .replace(/ <= /g, " ≤ ")
    .replace(/ != /g, " ≠ ")
    .replace(/\+\/-|\+-(?= ?\d)/g, "±")
    .replace(/(\d) x (?=\d)/g, "$1 × ")
    .replace(/ -- /g, " – ")
    .replace(/(?<![\d.,:/-])(\d{1,4})-(\d{1,4})(?![\d.,:/-])/g, "$1–$2")
    .replace(/(\S) - (?=\S)/g, (whole, before: string, offset: number, all: string) => {
      const after = all.slice(offset + whole.length);
      return /\d/.test(before) && /^\d/.test(after) && all.includes("=")
        ? `${before} − `
        : `${before} – `;
    });
}

function quotes(text: string, language: Language): string {
  const [open, close] = language === "de" ? ["„", "“"] : ["“", "”"];
  const [singleOpen, singleClose] = language === "de" ? ["‚", "‘"] : ["‘", "’"];
  let result =
    language === "de"
      ? text.replace(/“([^"“”„\n]{1,400})”/g, "„$1“")
      : text.replace(/„([^"“”„\n]{1,400})“/g, "“$1”");
  result = result.replace(/(^|[\s([{/–—*_-])"(?!\s)([^"\n]{0,398}[^"\s])"/g, `$1${open}$2${close}`);
  result = result.replace(/(\p{L})'(?=\p{L})/gu, "$1’");
  result = result.replace(/(^|\s)'(?=\d\d)/g, "$1’");
  result = result.replace(
    /(^|[\s([„“])'([^'\n]{1,200})'(?=$|[\s).,;:!?\]“”])/g,
    `$1${singleOpen}$2${singleClose}`,
  );
  result = result.replace(/(\p{L})s'(?=\s|$|[.,;:!?)])/gu, "$1s’");
  return result;
}

/** Symbols, dashes and quotes of the language, outside code, link targets and addresses. */
export function typography(text: string, language: Language): string {
  return outsideCode(text, (part) => quotes(symbols(part), language));
}

const PREFIXED_UNITS = [
  "m",
  "g",
  "l",
  "L",
  "s",
  "Hz",
  "W",
  "V",
  "A",
  "J",
  "N",
  "Pa",
  "mol",
  "K",
  "B",
];
const UNITS = [
  "%",
  "‰",
  "°C",
  "°F",
  "°",
  "ppm",
  "min",
  "h",
  "d",
  "bar",
  "px",
  "pt",
  "m²",
  "m³",
  "cm²",
  "cm³",
  "€",
  "\\$",
  "£",
  "EUR",
  "USD",
  "Euro",
  "Prozent",
  "percent",
  ...PREFIXED_UNITS.map((unit) => `[kMGmµnc]?${unit}`),
];
const UNIT = new RegExp(`(\\d) (?=(?:${UNITS.join("|")})(?![\\p{L}\\p{N}]))`, "gu");
const COMPOUND_UNIT = /(\d) (?=\p{L}{1,12}\/\p{L}{1,6}(?![\p{L}\p{N}]))/gu;
const ABBREVIATION =
  /(^|[^\p{L}])(S\.|Nr\.|Abb\.|Kap\.|Tab\.|Fig\.|Abs\.|Bd\.|Art\.|Gl\.|Eq\.|Sec\.|Ch\.|No\.|Vol\.|p\.|pp\.|§) (?=\d)/gu;

function spaces(text: string): string {
  return text
    .replace(UNIT, `$1${NBSP}`)
    .replace(COMPOUND_UNIT, `$1${NBSP}`)
    .replace(ABBREVIATION, `$1$2${NBSP}`)
    .replace(/(\S) (?=[–—] )/g, `$1${NBSP}`)
    .replace(/(^|[^\p{L}])([zdusoi])\. (?=\p{L}\.)/gu, `$1$2.${NBSP}`)
    .replace(/(^|[^\p{L}\p{N}])(\p{L}{2,10}) (?=\d{1,4}(?:$|[\s.,;:!?)\]–—]))/gu, `$1$2${NBSP}`);
}

/** Non-breaking spaces between numbers and units, after abbreviations and before dashes. */
export function nonBreakingSpaces(text: string): string {
  return outsideCode(text, spaces);
}

/** The last word of a longer text is tied to the one before so it never stands alone. */
export function widowControl(text: string): string {
  const words = text.split(" ");
  if (words.filter((word) => word !== "").length < 6) return text;
  const last = words[words.length - 1]!;
  const before = words[words.length - 2] ?? "";
  if (last.length > 12 || /[`[\]()*]/.test(last)) return text;
  if (before.replace(/[*`[\]]/g, "").length > 16 || /[`[\]]/.test(before)) return text;
  const index = text.lastIndexOf(" ");
  return index <= 0 ? text : `${text.slice(0, index)}${NBSP}${text.slice(index + 1)}`;
}
