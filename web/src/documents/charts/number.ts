// Numbers as the assistant writes them in charts ("1.234,5 €", "12 %", "1,234"), and the
// number format that shows a chart's values.
import { currentLanguage, localeTag, type Language } from "../../i18n/language";

const NUMBER_SHAPE = /^[+-]?[\d.,]+$/;
const THOUSANDS_WITH_COMMAS = /^[+-]?\d{1,3}(,\d{3})+$/;

export function parseChartNumber(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value !== "string") return undefined;
  let text = value
    .replace(/[\s\u00a0\u202f'’]/g, "")
    .replace(/[−–]/g, "-")
    .replace(/[%‰€$£]/g, "")
    .replace(/[\p{L}°µ/]+$/u, "");
  if (!NUMBER_SHAPE.test(text) || !/\d/.test(text)) return undefined;
  const comma = text.lastIndexOf(",");
  const dot = text.lastIndexOf(".");
  if (comma >= 0 && dot >= 0) {
    text = comma > dot ? text.replace(/\./g, "").replace(",", ".") : text.replace(/,/g, "");
  } else if (comma >= 0) {
    text = THOUSANDS_WITH_COMMAS.test(text) ? text.replace(/,/g, "") : text.replace(",", ".");
    if ((text.match(/,/g) ?? []).length > 0) return undefined;
  } else if ((text.match(/\./g) ?? []).length > 1) {
    text = text.replace(/\./g, "");
  }
  const number = Number(text);
  return Number.isFinite(number) ? number : undefined;
}

function decimalPlaces(value: number): number {
  const text = String(value);
  if (/e/i.test(text)) return 2;
  const point = text.indexOf(".");
  return point < 0 ? 0 : text.length - point - 1;
}

/**
 * A formatter giving every value as many fraction digits as the most precise one (at most 2), in
 * the given language's number format: a chart in a file follows the document's language.
 */
export function chartNumberFormat(
  values: readonly number[],
  language: Language = currentLanguage(),
): (value: number) => string {
  const digits = Math.min(2, Math.max(0, ...values.map(decimalPlaces)));
  const format = new Intl.NumberFormat(localeTag(language), {
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  });
  return (value) => format.format(value);
}
