// The text of one PDF page from its positioned text pieces, and the wording around PDF sources.
import { currentLanguage, type Language } from "../../i18n/language";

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

const LANGUAGES: readonly Language[] = ["de", "en"];

/** The scope's note on pages that may need text recognition, without its leading "; ". */
function needsOcrNote(scanPages: number, language: Language): string {
  return language === "de"
    ? `${scanPages} Seite(n) benötigen möglicherweise OCR`
    : `${pagesEnglish(scanPages)} may need OCR`;
}

export function pdfScope(
  pages: number,
  scanPages: number,
  language: Language = currentLanguage(),
): string {
  if (language === "de") {
    const tail = scanPages > 0 ? needsOcrNote(scanPages, "de") : "Text seitenweise ausgelesen";
    return `${pages} Seite(n) lokal erfasst; ${tail}`;
  }
  const tail = scanPages > 0 ? needsOcrNote(scanPages, "en") : "text read page by page";
  return `${pagesEnglish(pages)} captured locally; ${tail}`;
}

export function scanWarning(scanPages: number, language: Language = currentLanguage()): string {
  if (language === "de") {
    return `${scanPages} Seite(n) enthalten kaum auslesbaren Text und können Scans, Bilder oder leere Seiten sein. OCR wurde nicht ausgeführt.`;
  }
  const lead = scanPages === 1 ? "1 page contains" : `${scanPages} pages contain`;
  return `${lead} almost no extractable text and may be scans, images or blank pages. OCR has not been run.`;
}

/** The page count and language of a text that `make` writes, or undefined for any other text. */
function readCount(
  text: string,
  make: (count: number, language: Language) => string,
): { count: number; language: Language } | undefined {
  const count = Number(/\d+/.exec(text)?.[0]);
  if (!Number.isSafeInteger(count) || count < 1) return undefined;
  const language = LANGUAGES.find((candidate) => make(count, candidate) === text);
  return language === undefined ? undefined : { count, language };
}

const NEEDS_OCR_NOTE = /; \d+ (?:Seite\(n\) benötigen möglicherweise OCR|pages? may need OCR)/;

/**
 * A PDF source's scope and warnings once some of its scan pages were recognised: the import's
 * notes that pages may need OCR and that OCR was not run count only the pages still left, in
 * the language they were written in, and go when none is left. Other texts stay as they are.
 */
export function withScanPagesLeft(
  scope: string,
  warnings: readonly string[],
  left: number,
): { scope: string; warnings: string[] } {
  const note = NEEDS_OCR_NOTE.exec(scope);
  const read =
    note === null
      ? undefined
      : readCount(note[0], (count, language) => `; ${needsOcrNote(count, language)}`);
  const newScope =
    note === null || read === undefined
      ? scope
      : scope.slice(0, note.index) +
        (left > 0 ? `; ${needsOcrNote(left, read.language)}` : "") +
        scope.slice(note.index + note[0].length);
  const newWarnings = warnings.flatMap((warning) => {
    const found = readCount(warning, scanWarning);
    if (found === undefined) return [warning];
    return left > 0 ? [scanWarning(left, found.language)] : [];
  });
  return { scope: newScope, warnings: newWarnings };
}

/** Every page under its marker (always in the German form), pages parted by an empty line. */
export function pdfContextText(pages: readonly { number: number; text: string }[]): string {
  return pages.map((page) => `[Seite ${page.number}]\n${page.text}`).join("\n\n");
}
