// @vitest-environment node
// Which layout attempts the writer makes: a one-page document is never laid out again.
import { beforeAll, describe, expect, it, vi } from "vitest";
import type { DocumentBlock, TavroDocument } from "../../model/schema";
import { testFontFiles } from "../testing/fonts";
import type { PdfFontFiles } from "./fontFiles";

const squeezes: number[] = [];
vi.mock("../layout/layout", async (importOriginal) => {
  const original = await importOriginal<typeof import("../layout/layout")>();
  return {
    ...original,
    layoutPdf: (...args: Parameters<typeof original.layoutPdf>) => {
      squeezes.push(args[3]);
      return original.layoutPdf(...args);
    },
  };
});
const { writePdf } = await import("./writePdf");

let fonts: PdfFontFiles;
beforeAll(async () => {
  fonts = await testFontFiles();
}, 60_000);

const documentOf = (blocks: DocumentBlock[]): TavroDocument => ({
  id: "0b0b7c39-5a9a-4d57-8d3c-4a1f6c6f1c12",
  title: "Kurz",
  createdAt: "2026-01-01T00:00:00.000Z",
  updatedAt: "2026-01-01T00:00:00.000Z",
  sourceRefs: [],
  blocks,
});

describe("layout attempts", { timeout: 60_000 }, () => {
  it("lays a one-page document out once", async () => {
    squeezes.length = 0;
    const file = await writePdf(documentOf([{ type: "paragraph", text: "Ein Absatz." }]), fonts);
    expect(file.pages).toBe(1);
    expect(squeezes).toEqual([1]);
  });

  it("tries the tighter spacing for a nearly empty last page and keeps the shorter result", async () => {
    let count = 15;
    let pages: number;
    do {
      count += 1;
      squeezes.length = 0;
      const blocks = Array.from({ length: count }, (_, i): DocumentBlock => ({
        type: "paragraph",
        text: `Absatz ${i}.`,
      }));
      pages = (await writePdf(documentOf(blocks), fonts)).pages;
    } while (squeezes.length < 2 && count < 60);
    // The first document that overflows onto a second page by a few lines is laid out again
    // with 0.8 of the spacing, and that one-page result is kept.
    expect(squeezes).toEqual([1, 0.8]);
    expect(pages).toBe(1);
  });
});
