// Embedding a whole TrueType font as a CID font with our own glyph numbering: one CID per
// grapheme text in the order first drawn, a CIDToGIDMap to the font's glyphs, and a ToUnicode
// map so that readers copy the text as written (tabular digits included). pdf-lib writes the
// font objects from a font description made here in place of its usual font engine; its own
// subsetting is never used, so the FontFile2 is the font file byte for byte.
import { parse, type OpenTypeFont } from "opentype.js";
import {
  CustomFontEmbedder,
  PDFArray,
  PDFDict,
  PDFFont,
  PDFName,
  PDFNumber,
  PDFRawStream,
  decodePDFRawStream,
  type PDFContext,
  type PDFDocument,
  type PDFRef,
} from "pdf-lib";
import { PDF_MESSAGES, PdfExportError, unsupportedCharacter } from "../messages";
import { checkTrueTypeFile } from "./fileCheck";
import { toUnicodeCMap } from "./toUnicode";

/** Private code points U+E030…U+E039 stand for the tabular forms of the digits 0…9. */
export const TABULAR_OFFSET = 0xe000;
const MAXIMUM_CIDS = 65_536;
const CACHE_SIZE = 8;

type ParsedFont = {
  bytes: Uint8Array;
  font: OpenTypeFont;
  glyphOf: Map<number, number>;
  tabular: Map<number, number> | undefined;
  postscriptName: string;
  characterSet: number[];
  compressed: Uint8Array | undefined;
};

const parsedFonts: ParsedFont[] = [];

function sameBytes(a: Uint8Array, b: Uint8Array): boolean {
  if (a.length !== b.length) return false;
  for (let index = 0; index < a.length; index += 1) if (a[index] !== b[index]) return false;
  return true;
}

function finite(...values: unknown[]): boolean {
  return values.every((value) => typeof value === "number" && Number.isFinite(value));
}

function postscriptNameOf(font: OpenTypeFont): string {
  for (const platform of ["unicode", "windows", "macintosh"]) {
    const names = font.names[platform]?.postScriptName;
    if (names === undefined) continue;
    const name = names.en ?? Object.values(names)[0];
    if (name !== undefined && name !== "") return name;
  }
  return "Font";
}

const COMBINING_OR_BIDI = /^[\p{M}\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]$/u;

function parseFont(bytes: Uint8Array): ParsedFont {
  checkTrueTypeFile(bytes);
  const invalid = () => new PdfExportError(PDF_MESSAGES.fontInvalid);
  let font: OpenTypeFont;
  try {
    font = parse(bytes.slice().buffer);
  } catch {
    throw invalid();
  }
  const { head, hhea, os2, post, cmap } = font.tables;
  if (font.outlinesFormat !== "truetype" || os2 === undefined) throw invalid();
  if (
    !finite(
      font.unitsPerEm,
      font.ascender,
      font.descender,
      hhea.lineGap,
      os2.sFamilyClass,
      post.italicAngle,
    )
  ) {
    throw invalid();
  }
  if (
    !finite(head.xMin, head.yMin, head.xMax, head.yMax) ||
    head.xMin > head.xMax ||
    head.yMin > head.yMax
  ) {
    throw invalid();
  }
  if (
    font.unitsPerEm < 16 ||
    font.unitsPerEm > 16_384 ||
    font.numGlyphs < 1 ||
    font.numGlyphs > 65_535
  ) {
    throw invalid();
  }
  if ((os2.fsType & 0x0202) !== 0) throw new PdfExportError(PDF_MESSAGES.fontRestricted);
  const glyphOf = new Map<number, number>();
  for (const [key, glyph] of Object.entries(cmap.glyphIndexMap)) {
    const codePoint = Number(key);
    const valid =
      Number.isInteger(codePoint) &&
      codePoint >= 0 &&
      codePoint <= 0x10ffff &&
      !(codePoint >= 0xd800 && codePoint <= 0xdfff) &&
      Number.isInteger(glyph) &&
      glyph >= 0 &&
      glyph < font.numGlyphs;
    if (!valid) throw invalid();
    if (glyph !== 0) glyphOf.set(codePoint, glyph);
  }
  if (glyphOf.size < 1 || glyphOf.size > 65_534) throw invalid();

  const tabularGlyphs = new Map<string, number>();
  for (let index = 0; index < font.numGlyphs; index += 1) {
    const name = font.glyphs.get(index).name;
    if (name !== null && /^(?:zero|one|two|three|four|five|six|seven|eight|nine)\.tf$/.test(name)) {
      tabularGlyphs.set(name, index);
    }
  }
  const digitNames = [
    "zero",
    "one",
    "two",
    "three",
    "four",
    "five",
    "six",
    "seven",
    "eight",
    "nine",
  ];
  const tabular = digitNames.every((name) => tabularGlyphs.has(`${name}.tf`))
    ? new Map(
        digitNames.map((name, digit) => [
          TABULAR_OFFSET + 0x30 + digit,
          tabularGlyphs.get(`${name}.tf`)!,
        ]),
      )
    : undefined;
  const characterSet = [...glyphOf.keys()]
    .filter((codePoint) => !COMBINING_OR_BIDI.test(String.fromCodePoint(codePoint)))
    .sort((a, b) => a - b);
  return {
    bytes,
    font,
    glyphOf,
    tabular,
    postscriptName: postscriptNameOf(font),
    characterSet,
    compressed: undefined,
  };
}

/** The parsed font for these bytes, from the cache of the last eight when it is there. */
function parsedFontFor(bytes: Uint8Array): ParsedFont {
  const cached = parsedFonts.find((entry) => sameBytes(entry.bytes, bytes));
  if (cached !== undefined) return cached;
  const parsed = parseFont(bytes);
  parsedFonts.push(parsed);
  if (parsedFonts.length > CACHE_SIZE) parsedFonts.shift();
  return parsed;
}

type Cid = { glyph: number; codePoints: number[]; advance: number };
type Glyph = { id: number; advanceWidth: number; codePoints: number[]; name: string };

const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/** The CID numbering of one embedding: CID 0 is glyph 0; the others in order of first use. */
class CidTable {
  readonly cids: Cid[];
  private readonly byText = new Map<string, number>();

  constructor(private readonly parsed: ParsedFont) {
    this.cids = [{ glyph: 0, codePoints: [], advance: this.advanceOf(0) }];
  }

  private advanceOf(glyph: number): number {
    const advance = this.parsed.font.glyphs.get(glyph).advanceWidth ?? 0;
    if (!Number.isFinite(advance) || advance < 0 || advance > 16 * this.parsed.font.unitsPerEm) {
      throw new PdfExportError(PDF_MESSAGES.fontInvalid);
    }
    return advance;
  }

  glyphFor(text: string): Glyph {
    let cid = this.byText.get(text);
    if (cid === undefined) {
      const composed = [...text.normalize("NFC")];
      const codePoint = composed.length === 1 ? composed[0]!.codePointAt(0)! : undefined;
      if (codePoint === undefined || COMBINING_OR_BIDI.test(composed[0]!)) {
        throw new PdfExportError(PDF_MESSAGES.shaping);
      }
      const tabularGlyph = this.parsed.tabular?.get(codePoint);
      const glyph = tabularGlyph ?? this.parsed.glyphOf.get(codePoint);
      if (glyph === undefined) throw unsupportedCharacter(text);
      if (this.cids.length >= MAXIMUM_CIDS) throw new PdfExportError(PDF_MESSAGES.tooManyGlyphs);
      const standsFor = tabularGlyph !== undefined ? codePoint - TABULAR_OFFSET : codePoint;
      cid = this.cids.length;
      this.cids.push({ glyph, codePoints: [standsFor], advance: this.advanceOf(glyph) });
      this.byText.set(text, cid);
    }
    const entry = this.cids[cid]!;
    return { id: cid, advanceWidth: entry.advance, codePoints: entry.codePoints, name: "" };
  }

  layout(text: string): { glyphs: Glyph[]; positions: unknown[] } {
    const glyphs = Array.from(segmenter.segment(text), ({ segment }) => this.glyphFor(segment));
    return { glyphs, positions: glyphs.map(() => ({})) };
  }
}

function fontDescription(parsed: ParsedFont, table: CidTable): unknown {
  const { font } = parsed;
  const { head, hhea, os2, post } = font.tables;
  return {
    postscriptName: parsed.postscriptName,
    unitsPerEm: font.unitsPerEm,
    ascent: font.ascender,
    descent: font.descender,
    lineGap: hhea.lineGap,
    capHeight: os2?.sCapHeight ?? font.ascender,
    xHeight: os2?.sxHeight ?? 0,
    italicAngle: post.italicAngle,
    bbox: { minX: head.xMin, minY: head.yMin, maxX: head.xMax, maxY: head.yMax },
    cff: false,
    "OS/2": { sFamilyClass: os2?.sFamilyClass ?? 0 },
    head: { macStyle: { italic: (head.macStyle & 2) !== 0 } },
    post: { isFixedPitch: post.isFixedPitch !== 0 },
    characterSet: parsed.characterSet,
    glyphForCodePoint: (codePoint: number) => {
      const glyph = parsed.glyphOf.get(codePoint) ?? 0;
      return {
        id: glyph,
        advanceWidth: font.glyphs.get(glyph).advanceWidth ?? 0,
        codePoints: [codePoint],
      };
    },
    layout: (text: string) => table.layout(text),
    createSubset: () => {
      throw new PdfExportError(PDF_MESSAGES.fontSubset);
    },
  };
}

class UnicodeTrueTypeEmbedder extends CustomFontEmbedder {
  toUnicodeRef: PDFRef | undefined;

  constructor(
    private readonly parsed: ParsedFont,
    table: CidTable,
  ) {
    // @ts-expect-error pdf-lib types the font as a fontkit font; this description has its shape.
    super(fontDescription(parsed, table), parsed.bytes);
  }

  protected override async embedFontStream(context: PDFContext): Promise<PDFRef> {
    const compressed = this.parsed.compressed;
    if (compressed === undefined) return super.embedFontStream(context);
    const dict = context.obj({ Filter: "FlateDecode", Length: compressed.length });
    return context.register(PDFRawStream.of(dict, compressed));
  }

  // Replaced in `finalize` by the maps of the CIDs actually used.
  protected override embedUnicodeCmap(context: PDFContext): PDFRef {
    this.toUnicodeRef = context.register(context.obj({}));
    return this.toUnicodeRef;
  }

  protected override computeWidths(): (number | number[])[] {
    return [];
  }
}

export type EmbeddedTrueType = {
  font: PDFFont;
  tabular: boolean;
  /** Whether the font maps this code point to a glyph. */
  covers(codePoint: number): boolean;
  /** Writes the font objects once the layout is done. */
  finalize(): Promise<void>;
};

function lookupDict(context: PDFContext, value: unknown): PDFDict {
  const object = context.lookup(value as PDFRef);
  if (!(object instanceof PDFDict)) throw new PdfExportError(PDF_MESSAGES.embeddingInvalid);
  return object;
}

function nameOf(dict: PDFDict, key: string): string | undefined {
  const value = dict.get(PDFName.of(key));
  return value instanceof PDFName ? value.asString() : undefined;
}

export function embedUnicodeTrueType(document: PDFDocument, bytes: Uint8Array): EmbeddedTrueType {
  const parsed = parsedFontFor(bytes);
  const table = new CidTable(parsed);
  const embedder = new UnicodeTrueTypeEmbedder(parsed, table);
  const ref = document.context.nextRef();
  const font = PDFFont.of(ref, document, embedder);
  (document as unknown as { fonts: PDFFont[] }).fonts.push(font);

  async function finalize(): Promise<void> {
    const context = document.context;
    await font.embed();
    const invalid = () => new PdfExportError(PDF_MESSAGES.embeddingInvalid);
    const fontDict = lookupDict(context, ref);
    if (nameOf(fontDict, "Subtype") !== "/Type0" || nameOf(fontDict, "Encoding") !== "/Identity-H")
      throw invalid();
    const descendants = context.lookup(fontDict.get(PDFName.of("DescendantFonts")));
    if (!(descendants instanceof PDFArray) || descendants.size() !== 1) throw invalid();
    const cidFont = lookupDict(context, descendants.get(0));
    if (nameOf(cidFont, "Subtype") !== "/CIDFontType2") throw invalid();
    const descriptor = lookupDict(context, cidFont.get(PDFName.of("FontDescriptor")));
    const fontFile = context.lookup(descriptor.get(PDFName.of("FontFile2")));
    if (!(fontFile instanceof PDFRawStream)) throw invalid();
    const decoded = decodePDFRawStream(fontFile).decode();
    if (!sameBytes(decoded, parsed.bytes))
      throw new PdfExportError(PDF_MESSAGES.embeddingIncomplete);
    parsed.compressed ??= fontFile.contents;

    const map = new Uint8Array(table.cids.length * 2);
    table.cids.forEach((cid, index) => {
      map[index * 2] = cid.glyph >> 8;
      map[index * 2 + 1] = cid.glyph & 0xff;
    });
    cidFont.set(PDFName.of("CIDToGIDMap"), context.register(context.flateStream(map)));
    const scale = 1000 / parsed.font.unitsPerEm;
    const widths = context.obj(
      table.cids.map((cid) => Math.round(cid.advance * scale * 1000) / 1000),
    );
    cidFont.set(PDFName.of("W"), context.obj([PDFNumber.of(0), widths]));
    const cmap = toUnicodeCMap(table.cids.slice(1).map((cid) => cid.codePoints));
    const cmapStream = context.flateStream(cmap);
    if (embedder.toUnicodeRef !== undefined) context.assign(embedder.toUnicodeRef, cmapStream);
    else fontDict.set(PDFName.of("ToUnicode"), context.register(cmapStream));
  }

  return {
    font,
    tabular: parsed.tabular !== undefined,
    covers: (codePoint) => parsed.glyphOf.has(codePoint) || parsed.tabular?.has(codePoint) === true,
    finalize,
  };
}
