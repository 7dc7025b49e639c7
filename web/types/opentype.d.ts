// The part of opentype.js's parser that the PDF font embedding reads.
declare module "opentype.js" {
  export type OpenTypeGlyph = {
    index: number;
    name: string | null;
    advanceWidth: number | undefined;
  };
  export type OpenTypeFont = {
    outlinesFormat: string;
    unitsPerEm: number;
    ascender: number;
    descender: number;
    numGlyphs: number;
    names: Record<string, Record<string, Record<string, string>> | undefined>;
    glyphs: { get(index: number): OpenTypeGlyph; length: number };
    tables: {
      head: { xMin: number; yMin: number; xMax: number; yMax: number; macStyle: number };
      hhea: { lineGap: number };
      os2?: { sCapHeight?: number; sxHeight?: number; fsType: number; sFamilyClass: number };
      post: { italicAngle: number; isFixedPitch: number };
      cmap: { glyphIndexMap: Record<string, number> };
      [name: string]: unknown;
    };
  };
  export function parse(buffer: ArrayBuffer, options?: { lowMemory?: boolean }): OpenTypeFont;
}
