// The text of one PDF page from its positioned text pieces, and the wording around PDF sources.
import { currentLanguage } from "../../i18n/language";

/** The parts of a pdf.js text item that the layout needs. */
export interface PositionedText {
  str: string;
  /** pdf.js transform: [a, b, c, d, x, y]. */
  transform: readonly number[];
  width: number;
  height: number;
  hasEOL?: boolean;
}

const NEW_LINE_FLOOR = 2;
const NEW_LINE_SHARE = 0.3;
const WORD_GAP = 0.8;

/**
 * Joins the items in reading order: a line break where the baseline moves, a space where a gap
 * separates two words that carry no space themselves.
 */
export function pageTextFromItems(items: readonly PositionedText[]): string {
  let text = "";
  let previous: { x: number; y: number; end: number } | undefined;
  for (const item of items) {
    const x = item.transform[4] ?? 0;
    const y = item.transform[5] ?? 0;
    if (previous !== undefined && text !== "") {
      const lineMoved =
        Math.abs(y - previous.y) > Math.max(NEW_LINE_FLOOR, NEW_LINE_SHARE * item.height);
      if (lineMoved) {
        if (!text.endsWith("\n")) text += "\n";
      } else if (x - previous.end > WORD_GAP && !/\s$/.test(text) && !/^\s/.test(item.str)) {
        text += " ";
      }
    }
    text += item.str;
    if (item.hasEOL) text += "\n";
    previous = { x, y, end: x + item.width };
  }
  return text.trim();
}

/** Fewer than 8 characters other than white space: probably a scan, a picture or blank. */
export function isScanPage(text: string): boolean {
  return text.replace(/\s/g, "").length < 8;
}

function pagesEnglish(count: number): string {
  return count === 1 ? "1 page" : `${count} pages`;
}

export function pdfScope(pages: number, scanPages: number): string {
  if (currentLanguage() === "de") {
    const tail =
      scanPages > 0
        ? `${scanPages} Seite(n) benötigen möglicherweise OCR`
        : "Text seitenweise ausgelesen";
    return `${pages} Seite(n) lokal erfasst; ${tail}`;
  }
  const tail = scanPages > 0 ? `${pagesEnglish(scanPages)} may need OCR` : "text read page by page";
  return `${pagesEnglish(pages)} captured locally; ${tail}`;
}

export function scanWarning(scanPages: number): string {
  if (currentLanguage() === "de") {
    return `${scanPages} Seite(n) enthalten kaum auslesbaren Text und können Scans, Bilder oder leere Seiten sein. OCR wurde nicht ausgeführt.`;
  }
  const lead = scanPages === 1 ? "1 page contains" : `${scanPages} pages contain`;
  return `${lead} almost no extractable text and may be scans, images or blank pages. OCR has not been run.`;
}

/** Every page under its marker (always in the German form), pages parted by an empty line. */
export function pdfContextText(pages: readonly { number: number; text: string }[]): string {
  return pages.map((page) => `[Seite ${page.number}]\n${page.text}`).join("\n\n");
}
