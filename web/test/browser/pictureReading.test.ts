// Pictures a student adds, read by the page's own recognition in Chromium beside the
// `tesseract` command on the same file: Tavro reads at least the words the command reads, and
// calls a reading unsure exactly when it left printed words unread.
import type * as DocumentsEntry from "../../src/documents/sources";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { launchChromium, type BrowserSession } from "./chromium";
import {
  commandReading,
  hasConvert,
  pictureTable,
  rightWords,
  type TablePicture,
} from "./pictureTable";

const appOrigin = inject("appOrigin");
type Documents = typeof DocumentsEntry;

let session: BrowserSession;
let page: Page;

beforeAll(async () => {
  session = await launchChromium("de-DE");
  page = await session.context.newPage();
  await page.goto(`${appOrigin}/index.html?window=workspace`, { waitUntil: "load" });
  await page.evaluate(
    "import('/assets/documents.js').then((module) => { window.__documents = module; })",
  );
});

afterAll(async () => {
  await session?.close();
});

/** Reads the picture as the page does when a task starts: text, confidence and warnings. */
function readInPage(picture: TablePicture) {
  return page.evaluate(async (data) => {
    const documents = (window as unknown as { __documents: Documents }).__documents;
    const bytes = Uint8Array.from(atob(data), (char) => char.charCodeAt(0));
    const started = performance.now();
    const result = await documents.recognizeImage(bytes, "picture");
    return { ...result, ms: performance.now() - started };
  }, picture.bytes.toString("base64"));
}

/** Unsure as the student is told: read with low confidence, or with a part missing. */
const UNSURE = [
  "Die Erkennungssicherheit ist niedrig. Prüfe besonders Namen, Beträge und Daten.",
  "Nur ein Teil des Bildes ergab Text; wahrscheinlich fehlt etwas. Vergleiche den Text mit dem Bild.",
];

describe.skipIf(!hasConvert)("pictures a student adds, beside the tesseract command", () => {
  const pictures = hasConvert ? pictureTable() : [];

  it.each(pictures.map((picture) => [picture.name, picture] as const))(
    "%s",
    async (_, picture) => {
      const command = rightWords(picture.words, commandReading(picture.bytes, picture.name));
      const reading = await readInPage(picture);
      const right = rightWords(picture.words, reading.text);
      const unsure = reading.confidence < 80 || reading.warnings.some((w) => UNSURE.includes(w));
      console.log(
        `${picture.name}: Tavro ${right}/${picture.words.length} (${Math.round(reading.confidence)} %, ${unsure ? "unsure" : "sure"}, ${Math.round(reading.ms)} ms), command ${command}`,
      );
      expect(right, reading.text).toBeGreaterThanOrEqual(command);
      // Unsure exactly when printed words were left unread.
      const missed = right < 0.9 * picture.words.length;
      expect({ unsure, text: reading.text }).toMatchObject({ unsure: missed });
    },
    180_000,
  );
});
