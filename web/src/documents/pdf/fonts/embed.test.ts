// @vitest-environment node
import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { PDFContext, PDFDocument } from "pdf-lib";
import { beforeAll, describe, expect, it, vi } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { inLanguage } from "../../testing/language";
import { readPdf } from "../testing/readPdf";
import { TABULAR_OFFSET, embedUnicodeTrueType } from "./embed";

let regular: Uint8Array;
beforeAll(async () => {
  regular = await interTrueType("Regular");
}, 60_000);

function tableOffset(bytes: Uint8Array, tag: string): { entry: number; offset: number } {
  const view = new DataView(bytes.buffer, bytes.byteOffset);
  for (let index = 0; index < view.getUint16(4); index += 1) {
    const entry = 12 + 16 * index;
    if (String.fromCharCode(...bytes.subarray(entry, entry + 4)) === tag) {
      return { entry, offset: view.getUint32(entry + 8) };
    }
  }
  throw new Error(`no ${tag}`);
}

function patched(change: (bytes: Uint8Array, view: DataView) => void): Uint8Array {
  const bytes = regular.slice();
  change(bytes, new DataView(bytes.buffer));
  return bytes;
}

const INVALID = "The local PDF font is not a valid static TrueType font.";
const RESTRICTED = "The PDF font does not permit full embedding.";

async function embedError(bytes: Uint8Array): Promise<string | undefined> {
  const document = await PDFDocument.create();
  try {
    inLanguage("en", () => embedUnicodeTrueType(document, bytes));
    return undefined;
  } catch (error) {
    return (error as Error).message;
  }
}

describe("font file checks", () => {
  it.each<[string, () => Uint8Array, string | undefined]>([
    [
      "a wrong signature",
      () => patched((bytes) => bytes.set([0x4f, 0x54, 0x54, 0x4f], 0)),
      INVALID,
    ],
    ["eleven bytes", () => regular.slice(0, 11), INVALID],
    ["no tables", () => patched((_, view) => view.setUint16(4, 0)), INVALID],
    ["a directory past the end", () => regular.slice(0, 100), INVALID],
    [
      "a table twice",
      () =>
        patched((bytes) => {
          const { entry } = tableOffset(bytes, "GDEF");
          bytes.set([...Buffer.from("GPOS")], entry);
        }),
      INVALID,
    ],
    [
      "a table past the end",
      () =>
        patched((bytes, view) => view.setUint32(tableOffset(bytes, "glyf").entry + 12, 0x7fffffff)),
      INVALID,
    ],
    [
      "no glyf table",
      () =>
        patched((bytes) => bytes.set([...Buffer.from("glyX")], tableOffset(bytes, "glyf").entry)),
      INVALID,
    ],
    [
      "an fvar table",
      () =>
        patched((bytes) => bytes.set([...Buffer.from("fvar")], tableOffset(bytes, "GDEF").entry)),
      INVALID,
    ],
    [
      "fsType 0x0002",
      () => patched((bytes, view) => view.setUint16(tableOffset(bytes, "OS/2").offset + 8, 2)),
      RESTRICTED,
    ],
    [
      "fsType 0x0200",
      () => patched((bytes, view) => view.setUint16(tableOffset(bytes, "OS/2").offset + 8, 0x200)),
      RESTRICTED,
    ],
    [
      "fsType 0x0008",
      () => patched((bytes, view) => view.setUint16(tableOffset(bytes, "OS/2").offset + 8, 8)),
      undefined,
    ],
  ])("%s", async (_, make, expected) => {
    expect(await embedError(make())).toBe(expected);
  });

  it("refuses the variable Inter", async () => {
    const require = createRequire(import.meta.url);
    const wawoff2 = require("wawoff2") as { decompress(input: Uint8Array): Promise<Uint8Array> };
    const variable = await wawoff2.decompress(
      readFileSync(
        new URL("../../../../node_modules/inter-ui/variable/InterVariable.woff2", import.meta.url),
      ),
    );
    expect(await embedError(variable)).toBe(INVALID);
  });

  const debianCff = "/usr/share/fonts/opentype/inter/Inter-Regular.otf";
  it.skipIf(!existsSync(debianCff))("refuses Debian's CFF Inter", async () => {
    expect(await embedError(new Uint8Array(readFileSync(debianCff)))).toBe(INVALID);
  });
});

describe("embedding", { timeout: 60_000 }, () => {
  it("embeds the whole font and reads back as the text drawn, tabular digits as digits", async () => {
    const document = await PDFDocument.create();
    const embedded = embedUnicodeTrueType(document, regular);
    expect(embedded.tabular).toBe(true);
    const page = document.addPage([400, 200]);
    const tabular = [..."2024"]
      .map((digit) => String.fromCodePoint(TABULAR_OFFSET + digit.codePointAt(0)!))
      .join("");
    page.drawText(`Größe ${tabular} – „Zitat“`, { x: 20, y: 100, size: 12, font: embedded.font });
    await embedded.finalize();
    const bytes = await document.save();
    const read = await readPdf(bytes);
    expect(read.pages[0]!.text).toContain("Größe 2024 – „Zitat“");
  });

  it("refuses a grapheme with a combining mark and a missing character", async () => {
    const document = await PDFDocument.create();
    const embedded = embedUnicodeTrueType(document, regular);
    inLanguage("en", () => {
      expect(() => embedded.font.widthOfTextAtSize("q\u0307", 10)).toThrow(/text shaping/);
      expect(() => embedded.font.widthOfTextAtSize("中", 10)).toThrow(
        "The PDF font does not support the character “中”. Please export as DOCX or Markdown.",
      );
    });
  });

  it("compresses the font once and reuses the stream in a later attempt", async () => {
    // A face no other test here has embedded, so the cache starts without its stream.
    const medium = await interTrueType("Medium");
    const compressedSizes: number[][] = [];
    const flate = vi.spyOn(PDFContext.prototype, "flateStream");
    for (let attempt = 0; attempt < 2; attempt += 1) {
      flate.mockClear();
      const document = await PDFDocument.create();
      const embedded = embedUnicodeTrueType(document, medium);
      document.addPage().drawText("a", { font: embedded.font, size: 10 });
      await embedded.finalize();
      await document.save();
      compressedSizes.push(
        flate.mock.calls.map(([contents]) =>
          typeof contents === "string" ? contents.length : contents.length,
        ),
      );
    }
    expect(compressedSizes[0]).toContain(medium.length);
    expect(compressedSizes[1]).not.toContain(medium.length);
  });
});
