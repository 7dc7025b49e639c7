// @vitest-environment node
import { PDFDocument } from "pdf-lib";
import { describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import { fixtureBytes, fixtureText } from "../testing/fixtures";
import { ImportError } from "./errors";
import { readPdf } from "./pdf";
import { pageTextFromItems, pdfScope, scanWarning, withScanPagesLeft } from "./pdfText";

const pagesRead = vi.hoisted(() => ({ count: 0 }));

// Node runs pdf.js's legacy build; the page loads the modern one with the same options.
vi.mock("../pdfjs/load", async (original) => {
  const actual = await original<typeof import("../pdfjs/load")>();
  const pdfjs = await import("pdfjs-dist/legacy/build/pdf.mjs");
  const { createRequire } = await import("node:module");
  const resolve = createRequire(import.meta.url).resolve;
  pdfjs.GlobalWorkerOptions.workerSrc = resolve("pdfjs-dist/legacy/build/pdf.worker.mjs");
  // Counts the pages read, so a test can tell that none was.
  const wrapped = {
    ...pdfjs,
    getDocument: (options: Parameters<typeof pdfjs.getDocument>[0]) => {
      const task = pdfjs.getDocument(options);
      void task.promise.then(
        (document) => {
          const getPage = document.getPage.bind(document);
          document.getPage = (number: number) => {
            pagesRead.count += 1;
            return getPage(number);
          };
        },
        () => undefined,
      );
      return task;
    },
  };
  return {
    ...actual,
    loadPdfJs: () => Promise.resolve(wrapped),
    PDF_OPEN_OPTIONS: {
      ...actual.PDF_OPEN_OPTIONS,
      cMapUrl: `${resolve("pdfjs-dist/package.json").replace(/package\.json$/, "")}cmaps/`,
      standardFontDataUrl: `${resolve("pdfjs-dist/package.json").replace(/package\.json$/, "")}standard_fonts/`,
    },
  };
});

async function blankPdf(pages: number): Promise<Uint8Array> {
  const document = await PDFDocument.create();
  for (let index = 0; index < pages; index += 1) document.addPage([200, 200]);
  return document.save();
}

describe("PDF sources", () => {
  it("reads every line pdftotext reads from LibreOffice's PDF", async () => {
    setLanguage("en");
    const reading = await readPdf(fixtureBytes("lernzettel.pdf"), "lernzettel.pdf");
    expect(reading.scope).toBe("1 page captured locally; text read page by page");
    expect(reading.text.startsWith("[Seite 1]\nLernzettel Ökologie\n")).toBe(true);
    const words = (text: string) => text.replace(/[•]/g, " ").split(/\s+/).filter(Boolean);
    expect(words(reading.pages![0]!.text)).toEqual(words(fixtureText("lernzettel.pdftotext.txt")));
    expect(reading.scanPages).toEqual([]);
    expect(reading.operations).toEqual(["preview", "extract", "ask", "export"]);
  });

  it("counts 10 blank pages as scan pages and offers preview and export only", async () => {
    setLanguage("en");
    const reading = await readPdf(await blankPdf(10), "leer.pdf");
    expect(reading.scanPages).toEqual([1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(reading.operations).toEqual(["preview", "export"]);
    expect(reading.scope).toBe("10 pages captured locally; 10 pages may need OCR");
    expect(reading.warnings).toEqual([
      "10 pages contain almost no extractable text and may be scans, images or blank pages. OCR has not been run.",
    ]);
    setLanguage("de");
    expect((await readPdf(await blankPdf(1), "leer.pdf")).scope).toBe(
      "1 Seite(n) lokal erfasst; 1 Seite(n) benötigen möglicherweise OCR",
    );
  });

  it("refuses 501 pages before reading any page", async () => {
    setLanguage("en");
    const bytes = await blankPdf(501);
    pagesRead.count = 0;
    await expect(readPdf(bytes, "lang.pdf")).rejects.toThrow(
      new ImportError("The PDF exceeds 500 pages. Please import selected pages."),
    );
    expect(pagesRead.count).toBe(0);
  });

  it("names a PDF that cannot be opened, in the interface language", async () => {
    const broken = new TextEncoder().encode("%PDF-1.7\n1 0 obj << /Type /Catalog >>\n%%EOF");
    const cases = [
      [
        "de",
        "„Skript.pdf“ ist beschädigt oder kein lesbares PDF und konnte nicht geöffnet werden.",
      ],
      ["en", "“Skript.pdf” is damaged or not a readable PDF and couldn't be opened."],
    ] as const;
    for (const [language, message] of cases) {
      setLanguage(language);
      await expect(readPdf(broken, "Skript.pdf")).rejects.toThrow(new ImportError(message));
    }
    // Cut off after its first page, as an interrupted download leaves it.
    setLanguage("en");
    const whole = await blankPdf(3);
    await expect(readPdf(whole.slice(0, 400), "Halb.pdf")).rejects.toThrow(
      new ImportError("“Halb.pdf” is damaged or not a readable PDF and couldn't be opened."),
    );
  });

  it("stops when the signal fires", async () => {
    const controller = new AbortController();
    const reading = readPdf(await blankPdf(20), "leer.pdf", controller.signal);
    controller.abort();
    await expect(reading).rejects.toMatchObject({ name: "AbortError" });
  });
});

describe("PDF page text layout", () => {
  const item = (str: string, x: number, y: number, width: number, hasEOL = false) => ({
    str,
    transform: [10, 0, 0, 10, x, y],
    width,
    height: 10,
    hasEOL,
  });

  it("breaks lines where the baseline moves and spaces words apart", () => {
    expect(
      pageTextFromItems([
        item("Hallo", 0, 100, 25),
        item("Welt", 26, 100, 20),
        item("dicht", 46.5, 100, 20),
        item("zweite", 70, 98.5, 30),
        item("Zeile", 0, 80, 20, true),
        item("Ende", 0, 60, 20),
      ]),
    ).toBe("Hallo Weltdicht zweite\nZeile\nEnde");
  });
});

describe("the import's OCR notes once scan pages were recognised", () => {
  const other = "Eigene Notiz mit 3 Seiten";

  it.each([
    { language: "en" as const, pages: 40, scan: 40, left: 10 },
    { language: "en" as const, pages: 3, scan: 2, left: 1 },
    { language: "de" as const, pages: 12, scan: 5, left: 2 },
    { language: "de" as const, pages: 500, scan: 500, left: 470 },
  ])("$language: $scan of $pages scan pages, $left left", ({ language, pages, scan, left }) => {
    const stillUnread = withScanPagesLeft(
      `${pdfScope(pages, scan, language)} · scanned pages recognized locally`,
      [other, scanWarning(scan, language)],
      left,
    );
    expect(stillUnread).toEqual({
      scope: `${pdfScope(pages, left, language)} · scanned pages recognized locally`,
      warnings: [other, scanWarning(left, language)],
    });
    const allRead = withScanPagesLeft(
      pdfScope(pages, scan, language),
      [scanWarning(scan, language)],
      0,
    );
    expect(allRead.warnings).toEqual([]);
    expect(allRead.scope).toBe(pdfScope(pages, scan, language).split(";")[0]);
  });

  it("leaves every other scope and warning as it is", () => {
    setLanguage("en");
    const scope = "1 page captured locally; text read page by page";
    const warnings = [
      other,
      "2 pages contain almost no extractable text. OCR has not been run.",
      `${scanWarning(2, "en")} `,
    ];
    expect(withScanPagesLeft(scope, warnings, 0)).toEqual({ scope, warnings });
    // A count the import never writes is not its note either.
    expect(withScanPagesLeft("x; 0 pages may need OCR", [], 0).scope).toBe(
      "x; 0 pages may need OCR",
    );
    expect(scanWarning(1, "en")).toBe(
      "1 page contains almost no extractable text and may be scans, images or blank pages. OCR has not been run.",
    );
  });
});
