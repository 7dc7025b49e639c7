// Source import, the document worker, pdf.js and local text recognition in Chromium, under the
// release content policy and with every outside request counted.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { PDFDocument } from "pdf-lib";
import type * as DocumentsEntry from "../../src/documents/sources";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { launchChromium, watchPage, type BrowserSession, type PageWatch } from "./chromium";

const appOrigin = inject("appOrigin");
const fixtures = join(process.cwd(), "src", "documents", "testing", "fixtures");

type Documents = typeof DocumentsEntry;

let session: BrowserSession;
let page: Page;
let watch: PageWatch;

beforeAll(async () => {
  session = await launchChromium("en-US");
  page = await session.context.newPage();
  watch = await watchPage(page, appOrigin);
  await page.goto(`${appOrigin}/index.html?window=workspace`, { waitUntil: "load" });
  // A string, so that the test runner leaves the page's own dynamic import alone.
  await page.evaluate(
    "import('/assets/documents.js').then((module) => { window.__documents = module; })",
  );
});

afterAll(async () => {
  await session?.close();
});

async function fixtureBase64(name: string): Promise<string> {
  return (await readFile(join(fixtures, name))).toString("base64");
}

/** Imports a fixture through the page's own `importFile`; returns what the page made of it. */
async function importInPage(name: string, type: string) {
  const data = await fixtureBase64(name);
  return page.evaluate(
    async ({ name, type, data }) => {
      const documents = (window as unknown as { __documents: Documents }).__documents;
      const bytes = Uint8Array.from(atob(data), (char) => char.charCodeAt(0));
      const result = await documents.importFile(new File([bytes], name, { type }));
      return {
        kind: result.context.kind as string,
        text: result.context.text as string,
        scope: result.context.scope as string,
        sheets: (result.table?.sheets.length ?? 0) as number,
      };
    },
    { name, type, data },
  );
}

describe("source import in the page", () => {
  it("reads a PDF with pdf.js on the page", async () => {
    const result = await importInPage("lernzettel.pdf", "application/pdf");
    expect(result.kind).toBe("pdf");
    expect(result.text).toContain("[Seite 1]\nLernzettel Ökologie");
    expect(result.scope).toBe("1 page captured locally; text read page by page");
  });

  it("reads Word and spreadsheet files in the document worker", async () => {
    const word = await importInPage(
      "lernzettel.docx",
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    );
    expect(word.kind).toBe("document");
    expect(word.text).toContain("# Lernzettel Ökologie");
    const sheet = await importInPage("noten.xlsx", "");
    expect(sheet).toMatchObject({ kind: "table", sheets: 2 });
    expect(sheet.text).toContain("4: Schnitt | 1.75 | ");
  });

  it("refuses a broken Office file in the worker with the student's message", async () => {
    const message = await page.evaluate(async () => {
      const documents = (window as unknown as { __documents: Documents }).__documents;
      const bytes = new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3]);
      return documents.importFile(new File([bytes], "kaputt.docx")).then(
        () => "accepted",
        (error: Error) => error.message,
      );
    });
    expect(message).toBe("The Office file contains a damaged or unsupported ZIP archive.");
  });
});

describe("local text recognition in the page", () => {
  it("recognises a rendered picture and a scanned-looking PDF page offline", async () => {
    const picture = await page.evaluate(async () => {
      const documents = (window as unknown as { __documents: Documents }).__documents;
      const canvas = document.createElement("canvas");
      canvas.width = 900;
      canvas.height = 260;
      const context = canvas.getContext("2d")!;
      context.fillStyle = "#fff";
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.fillStyle = "#000";
      context.font = "bold 96px sans-serif";
      context.fillText("Hallo Welt", 60, 160);
      const blob = await new Promise<Blob>((resolve) =>
        canvas.toBlob((made) => resolve(made!), "image/png"),
      );
      const png = new Uint8Array(await blob.arrayBuffer());
      const phases = new Set<string>();
      const result = await documents.recognizeImage(png, "source-1", {
        onProgress: (update: { phase: string }) => phases.add(update.phase),
      });
      let binary = "";
      for (const byte of png) binary += String.fromCharCode(byte);
      return { result, phases: [...phases], png: btoa(binary) };
    });
    expect(picture.result.text).toContain("Hallo Welt");
    expect(picture.result).toMatchObject({
      method: "local-ocr",
      languages: ["deu", "eng"],
      pageNumber: 1,
    });
    expect(picture.phases).toEqual(expect.arrayContaining(["loading", "recognizing"]));

    // The same picture as the only content of a PDF page: no text layer, as in a scan.
    const pdf = await PDFDocument.create();
    const image = await pdf.embedPng(Buffer.from(picture.png, "base64"));
    pdf.addPage([450, 130]).drawImage(image, { x: 0, y: 0, width: 450, height: 130 });
    const scanned = Buffer.from(await pdf.save()).toString("base64");
    const scan = await page.evaluate(async (data) => {
      const documents = (window as unknown as { __documents: Documents }).__documents;
      const bytes = Uint8Array.from(atob(data), (char) => char.charCodeAt(0));
      const progress: number[][] = [];
      const pages = await documents.recognizePdfPages(
        bytes,
        [1],
        "source-2",
        (done: number, total: number) => {
          progress.push([done, total]);
        },
      );
      return { text: pages[0]?.text ?? "", progress };
    }, scanned);
    expect(scan.text).toContain("Hallo Welt");
    expect(scan.progress).toEqual([
      [0, 1],
      [1, 1],
    ]);
  }, 120_000);

  it("made no outside request and broke no policy rule", () => {
    expect(watch).toEqual({ violations: [], outsideRequests: [], errors: [] });
  });
});
