// The number format that shows a chart's values. (A chart's values are read as the table cells
// are, by the shared cell reading.)
import { currentLanguage, localeTag, type Language } from "../../i18n/language";

const SIGNIFICANT = 15;
/** Ordinary values show at most this many fraction digits ("12,35" for 12.3456). */
const ORDINARY_PLACES = 2;
/** A value below 0.1 keeps this many significant digits ("0,00205", not "0,00"). */
const SMALL_SIGNIFICANT = 3;
/** The most fraction digits a number format gives in every engine. */
const MOST_PLACES = 20;

/** The fraction digits of a value as written, with an exponent counted out ("3.4e-4": 5). */
function decimalPlaces(value: number): number {
  const [mantissa = "", exponent = "0"] = String(Number(value.toPrecision(SIGNIFICANT)))
    .toLowerCase()
    .split("e");
  const point = mantissa.indexOf(".");
  const own = point < 0 ? 0 : mantissa.length - point - 1;
  return Math.max(0, own - Number(exponent));
}

/** The fraction digits a value needs to read as itself, rounded as ordinary figures are. */
function neededPlaces(value: number): number {
  const own = decimalPlaces(value);
  if (own <= ORDINARY_PLACES) return own;
  // Zeros between the decimal point and the first significant digit.
  const zeros = -Math.floor(Math.log10(Math.abs(value))) - 1;
  return Math.min(own, zeros >= 1 ? zeros + SMALL_SIGNIFICANT : ORDINARY_PLACES);
}

/**
 * A formatter giving every value the same number of fraction digits, in the given language's
 * number format: as many as the values need (two for ordinary figures, three significant digits
 * for small ones), and more while two different values would still read the same. A chart in a
 * file follows the document's language. A percent chart holds fractions and shows them as
 * percentages ("0,125" as "12,5 %").
 */
export function chartNumberFormat(
  values: readonly number[],
  language: Language = currentLanguage(),
  percent = false,
): (value: number) => string {
  const scale = (value: number) =>
    percent ? Number((value * 100).toPrecision(SIGNIFICANT)) : value;
  const shown = [...new Set(values.map((value) => Number(scale(value).toPrecision(SIGNIFICANT))))];
  const formatWith = (digits: number) =>
    new Intl.NumberFormat(localeTag(language), {
      minimumFractionDigits: digits,
      maximumFractionDigits: digits,
    });
  const exact = Math.min(MOST_PLACES, Math.max(0, ...shown.map(decimalPlaces)));
  let digits = Math.min(MOST_PLACES, Math.max(0, ...shown.map(neededPlaces)));
  let format = formatWith(digits);
  while (
    digits < exact &&
    new Set(shown.map((value) => format.format(value))).size < shown.length
  ) {
    digits += 1;
    format = formatWith(digits);
  }
  const sign = language === "de" ? "\u00a0%" : "%";
  return percent
    ? (value) => `${format.format(scale(value))}${sign}`
    : (value) => format.format(value);
}
