import { PDFDocument } from "pdf-lib";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { ContextItem } from "../../context/contextItem";
import { mergePdfs } from "../merge/mergePdfs";
import { startDeadline } from "./deadline";
import { pageRenderSize, pictureRecognitionSize, pictureStorageSize } from "./geometry";
import { pictureDimensions, pictureKind } from "./pictureHeader";
import { OcrError, UnreadablePictureError } from "./errors";
import { decodableDimensions } from "./picture";
import { buildOcrPageResult, type OcrPageResult } from "./result";
import { recognizeSourceText, type OcrEngine, type OcrSource } from "./sourceText";

afterEach(() => {
  vi.useRealTimers();
});

describe("OCR geometry", () => {
  it.each([
    [612, 792, 1224, 1584],
    [2000, 2000, 2000, 2000],
    [3000, 1000, 2400, 800],
    [10, 10, 20, 20],
  ])("renders a page of %i × %i units at %i × %i pixels", (w, h, width, height) => {
    expect(pageRenderSize(w, h)).toMatchObject({ width, height });
  });

  it("refuses page sizes that are not finite, not positive or too large", () => {
    setLanguage("en");
    for (const [w, h] of [
      [0, 10],
      [Number.NaN, 10],
      [100_001, 10],
      [10, Infinity],
    ]) {
      expect(() => pageRenderSize(w!, h!)).toThrow("Invalid PDF page size.");
    }
  });

  it("never enlarges a picture and stores a large photo at 2,400 pixels a side", () => {
    expect(pictureRecognitionSize(800, 600)).toMatchObject({ width: 800, height: 600 });
    expect(pictureRecognitionSize(4000, 3000)).toMatchObject({ width: 2309, height: 1732 });
    expect(pictureStorageSize(4000, 3000)).toMatchObject({ width: 2400, height: 1800 });
  });
});

describe("picture headers", () => {
  const png = (width: number, height: number) => {
    const bytes = new Uint8Array(33);
    bytes.set([
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 0x49, 0x48, 0x44, 0x52,
    ]);
    new DataView(bytes.buffer).setUint32(16, width);
    new DataView(bytes.buffer).setUint32(20, height);
    return bytes;
  };
  const jpeg = (width: number, height: number) =>
    new Uint8Array([
      0xff,
      0xd8,
      0xff,
      0xe0,
      0,
      4,
      0,
      0,
      0xff,
      0xc0,
      0,
      11,
      8,
      height >> 8,
      height & 255,
      width >> 8,
      width & 255,
      3,
      0,
      0,
      0,
    ]);

  it("reads the declared size of PNG, JPEG and WebP without decoding", () => {
    expect(pictureDimensions(png(640, 480))).toEqual({ width: 640, height: 480 });
    expect(pictureDimensions(jpeg(1024, 768))).toEqual({ width: 1024, height: 768 });
    const webp = new Uint8Array(30);
    webp.set(new TextEncoder().encode("RIFF\0\0\0\0WEBPVP8X"));
    webp.set([0x1f, 0x03, 0x00, 0x57, 0x02, 0x00], 24); // 800 × 600
    expect(pictureDimensions(webp)).toEqual({ width: 800, height: 600 });
    expect(pictureKind(new TextEncoder().encode("GIF89a........"))).toBeUndefined();
  });

  it("refuses a small file that declares a bitmap the renderer cannot hold", () => {
    expect(decodableDimensions(png(4000, 3000))).toBe(true);
    expect(decodableDimensions(png(30_000, 30_000))).toBe(false);
    expect(decodableDimensions(png(16_000, 16_000))).toBe(false);
    expect(decodableDimensions(png(0, 10))).toBe(false);
    expect(decodableDimensions(jpeg(65_000, 2))).toBe(false);
    expect(decodableDimensions(png(10, 10).subarray(0, 20))).toBe(false);
  });
});

describe("OCR page results", () => {
  it("trims, removes NULs and warns in order", () => {
    setLanguage("en");
    const low = buildOcrPageResult("s", 3, "  Hal\0lo \n", 79.6);
    expect(low).toMatchObject({ text: "Hallo", confidence: 79.6, pageNumber: 3, uncertain: true });
    expect(low.warnings).toEqual([
      "OCR confidence is low. Check names, amounts and dates especially carefully.",
      "OCR can misread characters, numbers and reading order. Please compare the text with the page.",
      "OCR does not reliably reconstruct tables, formulas, handwriting or image content.",
    ]);
    const blank = buildOcrPageResult("s", 1, " \n\t", 93);
    expect(blank).toMatchObject({ text: "", confidence: 0 });
    // Nothing read, nothing misread: no warning about misread characters.
    expect(blank.warnings).toEqual([
      "OCR recognized no readable text on this page.",
      "OCR does not reliably reconstruct tables, formulas, handwriting or image content.",
    ]);
    expect(buildOcrPageResult("s", 1, "x", Number.NaN).confidence).toBe(0);
    expect(buildOcrPageResult("s", 1, "x", 140).confidence).toBe(100);
  });

  it("refuses bad targets and oversized text", () => {
    setLanguage("en");
    expect(() => buildOcrPageResult("", 1, "x", 1)).toThrow("Invalid OCR source.");
    expect(() => buildOcrPageResult("s", 501, "x", 1)).toThrow("Invalid OCR source.");
    expect(() => buildOcrPageResult("s", 1, "x".repeat(50_001), 1)).toThrow(
      "The recognized OCR text exceeds the allowed size or is invalid.",
    );
  });
});

describe("the OCR deadline", () => {
  it("refuses a limit of 0 or above the step's default", () => {
    setLanguage("en");
    expect(() => startDeadline(0, 30_000)).toThrow("Invalid OCR time limit.");
    expect(() => startDeadline(30_001, 30_000)).toThrow("Invalid OCR time limit.");
  });

  it("ends a stuck step when the time runs out or the caller cancels", async () => {
    setLanguage("en");
    vi.useFakeTimers();
    const timed = startDeadline(100, 30_000);
    const stuck = timed.race(new Promise(() => undefined));
    vi.advanceTimersByTime(100);
    await expect(stuck).rejects.toThrow("Local text recognition reached its time limit.");
    timed.dispose();

    const controller = new AbortController();
    const cancelled = startDeadline(undefined, 30_000, controller.signal);
    const waiting = cancelled.race(new Promise(() => undefined));
    controller.abort();
    await expect(waiting).rejects.toMatchObject({
      name: "AbortError",
      message: "Local text recognition was canceled.",
    });
    const own = new Error("mine");
    const withReason = new AbortController();
    const third = startDeadline(undefined, 30_000, withReason.signal);
    withReason.abort(own);
    await expect(third.race(new Promise(() => undefined))).rejects.toBe(own);
  });
});

function pdfSource(pageCount: number, scanPages: number[], scope: string): OcrSource {
  const pages = Array.from({ length: pageCount }, (_, index) => ({ number: index + 1, text: "" }));
  const context: ContextItem = {
    id: "7c4a8d09-ca37-4c1b-8e0f-1d2b3c4d5e6f",
    kind: "pdf",
    name: "Scan.pdf",
    capturedAt: "2026-01-01T00:00:00Z",
    hash: "ab",
    scope,
    text: "",
    selected: true,
    pages,
    operations: ["preview", "export"],
  };
  return { context, pdf: new Uint8Array([1]), scanPages };
}

function fakeEngine(recognised: number[][]): OcrEngine {
  const result = (pageNumber: number): OcrPageResult =>
    buildOcrPageResult("s", pageNumber, `Seite ${pageNumber}`, 91);
  return {
    recognizeImage: () => Promise.resolve(result(1)),
    recognizePdfPages: (_pdf, pages, _id, onProgress) => {
      const taken = pages.slice(0, 30);
      recognised.push([...taken]);
      taken.forEach((_, index) => onProgress(index, taken.length));
      onProgress(taken.length, taken.length);
      return Promise.resolve(taken.map(result));
    },
  };
}

describe("the recognition pass of a task", () => {
  const scope = "420 pages captured locally; 420 pages may need OCR";

  it("does 40 scan pages as 30 and then 10, and says OCR is missing only for the pages left", async () => {
    setLanguage("en");
    const calls: number[][] = [];
    const committed: OcrSource[] = [];
    const workspace = {
      generation: () => 7,
      commit: (source: OcrSource) => committed.push(source),
    };
    const labels: string[] = [];
    const scan = {
      ...pdfSource(
        40,
        Array.from({ length: 40 }, (_, i) => i + 1),
        "40 pages captured locally; 40 pages may need OCR",
      ),
      warnings: [
        "40 pages contain almost no extractable text and may be scans, images or blank pages. OCR has not been run.",
      ],
    };
    const engine = () => Promise.resolve(fakeEngine(calls));
    const read =
      "Scanned pages were read locally with text recognition (OCR); please check numbers and names.";

    const [first] = await recognizeSourceText(
      [scan],
      undefined,
      7,
      (l) => labels.push(l),
      workspace,
      engine,
    );
    expect(calls[0]).toHaveLength(30);
    expect(Object.keys(first!.ocr!)).toHaveLength(30);
    expect(first!.context.scope).toBe(
      "40 pages captured locally; 10 pages may need OCR · scanned pages recognized locally",
    );
    expect(first!.warnings).toEqual([
      "10 pages contain almost no extractable text and may be scans, images or blank pages. OCR has not been run.",
      read,
    ]);
    expect(first!.context.pages![0]!.text).toBe("Seite 1");
    expect(first!.context.text.startsWith("Seite 1\n\nSeite 2")).toBe(true);
    expect(labels[0]).toBe("Recognizing text · page 1 of 30");
    expect(labels.at(-1)).toBe("Recognizing text · page 30 of 30");

    const [second] = await recognizeSourceText(
      [first!],
      undefined,
      7,
      () => undefined,
      workspace,
      engine,
    );
    expect(calls[1]).toEqual(Array.from({ length: 10 }, (_, i) => i + 31));
    expect(second!.context.scope).toBe(
      "40 pages captured locally · scanned pages recognized locally",
    );
    expect(second!.warnings).toEqual([read]);
    expect(committed).toHaveLength(2);

    // Nothing left to do: the source is kept as it is and nothing is written.
    const [third] = await recognizeSourceText(
      [second!],
      undefined,
      7,
      () => undefined,
      workspace,
      engine,
    );
    expect(third).toBe(second);
    expect(committed).toHaveLength(2);
  });

  it("rewrites a German import's notes in German when the page is set to English", async () => {
    setLanguage("en");
    const scan = {
      ...pdfSource(3, [2], "3 Seite(n) lokal erfasst; 1 Seite(n) benötigen möglicherweise OCR"),
      warnings: [
        "Eigene Notiz",
        "1 Seite(n) enthalten kaum auslesbaren Text und können Scans, Bilder oder leere Seiten sein. OCR wurde nicht ausgeführt.",
      ],
    };
    const [done] = await recognizeSourceText(
      [scan],
      undefined,
      7,
      () => undefined,
      { generation: () => 7, commit: () => undefined },
      () => Promise.resolve(fakeEngine([])),
    );
    expect(done!.context.scope).toBe("3 Seite(n) lokal erfasst · scanned pages recognized locally");
    expect(done!.warnings).toEqual([
      "Eigene Notiz",
      "Scanned pages were read locally with text recognition (OCR); please check numbers and names.",
    ]);
  });

  it("aborts without writing when the run's generation changed meanwhile", async () => {
    setLanguage("en");
    let generation = 1;
    const commit = vi.fn();
    const engine: OcrEngine = {
      ...fakeEngine([]),
      recognizePdfPages: (...args) => {
        generation = 2;
        return fakeEngine([]).recognizePdfPages(...args);
      },
    };
    const pass = recognizeSourceText(
      [pdfSource(2, [1, 2], scope)],
      undefined,
      1,
      () => undefined,
      { generation: () => generation, commit },
      () => Promise.resolve(engine),
    );
    await expect(pass).rejects.toMatchObject({ name: "AbortError" });
    expect(commit).not.toHaveBeenCalled();
  });

  it("gives a picture its text, confidence and warnings", async () => {
    setLanguage("de");
    const picture: OcrSource = {
      ...pdfSource(0, [], "Bild · lokal gespeichert"),
      pdf: undefined,
      snapshot: new Uint8Array([1]),
      warnings: [
        "Bild eines Fotos oder Screenshots. Tavro erkennt den Text lokal, sobald du eine Aufgabe startest.",
      ],
    };
    picture.context = {
      ...picture.context,
      kind: "snapshot",
      name: "Foto.png",
      operations: ["preview"],
    };
    const labels: string[] = [];
    const engine: OcrEngine = {
      ...fakeEngine([]),
      recognizeImage: () => Promise.resolve(buildOcrPageResult("s", 1, "Hallo", 79.6)),
    };
    const [done] = await recognizeSourceText(
      [picture],
      undefined,
      1,
      (label) => labels.push(label),
      { generation: () => 1, commit: () => undefined },
      () => Promise.resolve(engine),
    );
    expect(labels).toEqual(["Lese Text aus „\u2068Foto.png\u2069“ …"]);
    expect(done!.context).toMatchObject({
      text: "Hallo",
      scope: "Bild · Text lokal erkannt, aber unsicher (80 % sicher)",
      operations: ["preview", "extract", "ask", "export"],
    });
    expect(done!.warnings![0]).toBe(
      "Die Erkennungssicherheit ist niedrig. Prüfe besonders Namen, Beträge und Daten.",
    );

    // Read surely, the scope gives the confidence alone.
    setLanguage("en");
    const [sure] = await recognizeSourceText(
      [{ ...picture, context: { ...picture.context, scope: "Picture · stored locally" } }],
      undefined,
      1,
      () => undefined,
      { generation: () => 1, commit: () => undefined },
      () =>
        Promise.resolve({
          ...engine,
          recognizeImage: () => Promise.resolve(buildOcrPageResult("s", 1, "Hello", 91.2)),
        }),
    );
    expect(sure!.context.scope).toBe("Picture · text recognized locally (91 % confident)");
  });

  it("passes over a picture no decoder reads, names it, and reads the sources after it", async () => {
    setLanguage("en");
    const picture = (name: string, bytes: number[]): OcrSource => ({
      context: { ...pdfSource(1, [], "Picture · stored locally").context, kind: "snapshot", name },
      snapshot: new Uint8Array(bytes),
      warnings: [],
    });
    const committed: OcrSource[] = [];
    const engine: OcrEngine = {
      ...fakeEngine([]),
      recognizeImage: (bytes) =>
        bytes[0] === 0
          ? Promise.reject(new UnreadablePictureError())
          : Promise.resolve(buildOcrPageResult("s", 1, "Mitochondrien", 93)),
    };
    const run = (sources: OcrSource[]) =>
      recognizeSourceText(
        sources,
        undefined,
        1,
        () => undefined,
        { generation: () => 1, commit: (source) => committed.push(source) },
        () => Promise.resolve(engine),
      );
    const [broken, good] = await run([picture("kaputt.jpg", [0]), picture("Tafel.png", [1])]);
    const skipped = `"kaputt.jpg" couldn't be read as a picture and was skipped by text recognition.`;
    expect(broken!.warnings).toEqual([skipped]);
    expect(broken!.context.text).toBe("");
    expect(good!.context.text).toBe("Mitochondrien");
    expect(committed.map((source) => source.context.name)).toEqual(["kaputt.jpg", "Tafel.png"]);
    // A later task warns once, not once more per task.
    const [again] = await run([broken!]);
    expect(again!.warnings).toEqual([skipped]);

    // Any other failure still ends the pass with its message.
    const failing: OcrEngine = {
      ...engine,
      recognizeImage: () => Promise.reject(new OcrError("Local text recognition failed.")),
    };
    await expect(
      recognizeSourceText(
        [picture("Tafel.png", [1])],
        undefined,
        1,
        () => undefined,
        { generation: () => 1, commit: () => undefined },
        () => Promise.resolve(failing),
      ),
    ).rejects.toThrow("Local text recognition failed.");
  });
});

describe("PDF merging", () => {
  async function pdf(pages: number): Promise<Uint8Array> {
    const document = await PDFDocument.create();
    for (let index = 0; index < pages; index += 1) document.addPage([100 + index, 100]);
    return document.save();
  }

  it("joins the pages in order and names Tavro as producer", async () => {
    setLanguage("en");
    const merged = await mergePdfs([
      { name: "a.pdf", bytes: await pdf(2) },
      { name: "b.pdf", bytes: await pdf(1) },
    ]);
    expect(merged.name).toBe("Merged.pdf");
    const read = await PDFDocument.load(merged.bytes, { updateMetadata: false });
    expect(read.getPageCount()).toBe(3);
    expect(read.getPages().map((page) => page.getWidth())).toEqual([100, 101, 100]);
    expect(read.getProducer()).toBe("Tavro");
  });

  it("refuses a single file and names a damaged one", async () => {
    setLanguage("de");
    await expect(mergePdfs([{ name: "a.pdf", bytes: await pdf(1) }])).rejects.toThrow(
      "Zum Zusammenfügen braucht Tavro mindestens zwei PDFs.",
    );
    await expect(
      mergePdfs([
        { name: "a.pdf", bytes: await pdf(1) },
        { name: "kaputt.pdf", bytes: new TextEncoder().encode("%PDF-1.7 nothing") },
      ]),
    ).rejects.toThrow(
      "„kaputt.pdf“ ist geschützt oder beschädigt und kann nicht zusammengefügt werden.",
    );
  });

  it("names a file whose pages break while they are copied", async () => {
    setLanguage("en");
    const copyPages = PDFDocument.prototype.copyPages;
    vi.spyOn(PDFDocument.prototype, "copyPages").mockImplementation(function (
      this: PDFDocument,
      source,
      indices,
    ) {
      if (source.getPageCount() === 3) return Promise.reject(new TypeError("o is undefined"));
      return copyPages.call(this, source, indices);
    });
    await expect(
      mergePdfs([
        { name: "a.pdf", bytes: await pdf(1) },
        { name: "Skript.pdf", bytes: await pdf(3) },
      ]),
    ).rejects.toThrow("“Skript.pdf” is protected or damaged and can't be merged.");
  });
});
