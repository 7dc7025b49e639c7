// The number format that shows a chart's values. (A chart's values are read as the table cells
// are, by the shared cell reading.)
import { currentLanguage, localeTag, type Language } from "../../i18n/language";

const SIGNIFICANT = 15;

function decimalPlaces(value: number): number {
  const text = String(Number(value.toPrecision(SIGNIFICANT)));
  if (/e/i.test(text)) return 2;
  const point = text.indexOf(".");
  return point < 0 ? 0 : text.length - point - 1;
}

/**
 * A formatter giving every value as many fraction digits as the most precise one (at most 2), in
 * the given language's number format: a chart in a file follows the document's language. A
 * percent chart holds fractions and shows them as percentages ("0,125" as "12,5 %").
 */
export function chartNumberFormat(
  values: readonly number[],
  language: Language = currentLanguage(),
  percent = false,
): (value: number) => string {
  const scale = (value: number) =>
    percent ? Number((value * 100).toPrecision(SIGNIFICANT)) : value;
  const digits = Math.min(2, Math.max(0, ...values.map((value) => decimalPlaces(scale(value)))));
  const format = new Intl.NumberFormat(localeTag(language), {
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  });
  const sign = language === "de" ? "\u00a0%" : "%";
  return percent
    ? (value) => `${format.format(scale(value))}${sign}`
    : (value) => format.format(value);
}
