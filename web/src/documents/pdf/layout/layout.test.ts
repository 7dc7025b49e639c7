// @vitest-environment node
import { PDFDocument } from "pdf-lib";
import { beforeAll, describe, expect, it } from "vitest";
import type { DocumentBlock, TavroDocument } from "../../model/schema";
import type { Line } from "../shaping/lines";
import { testFontFiles } from "../testing/fonts";
import { readPdf } from "../testing/readPdf";
import type { PdfFontFiles } from "../writer/fontFiles";
import { writePdf } from "../writer/writePdf";
import { MARGIN, Pages } from "./pages";

let fonts: PdfFontFiles;
beforeAll(async () => {
  fonts = await testFontFiles();
}, 60_000);

function documentOf(blocks: DocumentBlock[], extra: Partial<TavroDocument> = {}): TavroDocument {
  return {
    id: "0b0b7c39-5a9a-4d57-8d3c-4a1f6c6f1c11",
    title: "Testdokument",
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-02T00:00:00.000Z",
    sourceRefs: [],
    blocks,
    ...extra,
  };
}

const p = (text: string): DocumentBlock => ({ type: "paragraph", text });
const h2 = (text: string): DocumentBlock => ({ type: "heading", level: 2, text });

describe("placing lines", () => {
  async function placed(room: number, count: number): Promise<number[]> {
    const pages = new Pages(await PDFDocument.create(), 1);
    pages.newPage();
    pages.y = MARGIN.bottom + room;
    const perPage: number[] = [];
    const line: Line = { runs: [], width: 0 };
    pages.placeLines(Array(count).fill(line), 10, 0, () => {
      perPage[pages.targets.length - 1] = (perPage[pages.targets.length - 1] ?? 0) + 1;
    });
    return Array.from(perPage, (value) => value ?? 0);
  }

  it.each([
    [40, 5, [3, 2]],
    [10, 5, [0, 5]],
    [20, 3, [0, 3]],
    [50, 5, [5]],
    [30, 4, [2, 2]],
  ])("room for %i points, %i lines → %j per page", async (room, count, expected) => {
    expect(await placed(room, count)).toEqual(expected);
  });
});

describe("layoutPdf", { timeout: 60_000 }, () => {
  it("numbers four sections without contents and adds contents with links for five", async () => {
    const four = documentOf([1, 2, 3, 4].flatMap((n) => [h2(`Teil ${n}`), p("Text.")]));
    const five = documentOf([1, 2, 3, 4, 5].flatMap((n) => [h2(`Teil ${n}`), p("Text.")]));
    const readFour = await readPdf((await writePdf(four, fonts)).bytes);
    const readFive = await readPdf((await writePdf(five, fonts)).bytes);
    expect(readFour.pages[0]!.text).not.toMatch(/Inhalt|Contents/);
    expect(readFour.pages[0]!.text).toContain("04");
    expect(readFive.pages[0]!.text).toMatch(/Inhalt|Contents/);
    expect(readFive.pages[0]!.links.filter((link) => link === "#")).toHaveLength(5);
  });

  it("turns an 8-column table and its heading to landscape and returns to portrait after it", async () => {
    const wide = "Donaudampfschifffahrt Gesellschaftskapitän";
    const document = documentOf([
      p("Vorher."),
      h2("Breite Tabelle"),
      {
        type: "table",
        headers: Array(8).fill("Spaltenkopf"),
        rows: [Array(8).fill(wide), Array(8).fill(wide)],
      },
      p("Danach kommt normaler Text."),
    ]);
    const read = await readPdf((await writePdf(document, fonts)).bytes);
    const withHeading = read.pages.find((page) => page.text.includes("Breite Tabelle"))!;
    const after = read.pages.find((page) => page.text.includes("Danach"))!;
    expect(withHeading.width).toBeGreaterThan(withHeading.height);
    expect(withHeading.text).toContain("Gesellschaftskapitän");
    expect(after.width).toBeLessThan(after.height);
    expect(read.pages[0]!.width).toBeLessThan(read.pages[0]!.height);
  });

  it("ends on the landscape page of a table that is the last block, not on an empty page", async () => {
    const wide = "Donaudampfschifffahrt Gesellschaftskapitän";
    const document = documentOf([
      p("Vorher."),
      { type: "table", headers: Array(8).fill("Spalte"), rows: [Array(8).fill(wide)] },
    ]);
    const read = await readPdf((await writePdf(document, fonts)).bytes);
    const last = read.pages[read.pages.length - 1]!;
    expect(last.width).toBeGreaterThan(last.height);
    expect(last.text).toContain("Gesellschaftskapitän");
  });

  it("keeps a heading with the first lines of the next paragraph", async () => {
    const paragraph =
      "Ein Satz, der in jedem Fall über mehrere Zeilen läuft, damit er Platz braucht und umbricht. ".repeat(
        3,
      );
    for (let count = 24; count <= 32; count += 1) {
      const blocks = [
        ...Array.from({ length: count }, (_, index) => p(`Zeile ${index}.`)),
        h2("Zielabschnitt"),
        p(paragraph),
        h2("Ende"),
        p("x"),
      ];
      const read = await readPdf((await writePdf(documentOf(blocks), fonts)).bytes);
      const page = read.pages.find((entry) => entry.text.includes("Zielabschnitt"))!;
      expect(page.text).toContain("Ein Satz");
    }
  }, 60_000);
});
