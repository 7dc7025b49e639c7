// Turning text into drawable runs for the three embedded Inter faces: characters the fonts
// have are text, a fixed set of symbols is drawn as outlines, emoji that stand for such
// symbols are mapped onto them with a colour tone, near equivalents replace the rest, and
// what remains is drawn as a box and reported.
import type { PDFFont } from "pdf-lib";
import { DOCUMENT_THEME } from "../../theme/theme";
import type { EmbeddedTrueType } from "../fonts/embed";
import { TABULAR_OFFSET } from "../fonts/embed";
import {
  BOX_SYMBOL,
  EMOJI_SYMBOLS,
  OVERLINE_SYMBOL,
  REPLACEMENTS,
  VECTOR_SYMBOLS,
  withoutInvisible,
  type Tone,
} from "./symbols";

export type RunStyle = {
  weight: 400 | 500 | 600;
  italic: boolean;
  code: boolean;
  cite: boolean;
  tnum: boolean;
  color: string;
  href?: string;
};

export function runStyle(
  color: string,
  weight: 400 | 500 | 600 | boolean = 400,
  italic = false,
  tnum = false,
): RunStyle {
  const resolved = weight === true ? 600 : weight === false ? 400 : weight;
  return { weight: resolved, italic, code: false, cite: false, tnum, color };
}

export type TextRun = { kind: "text"; text: string; style: RunStyle };
export type SymbolRun = {
  kind: "symbol";
  symbol: number;
  tone?: Tone;
  style: RunStyle;
  over?: string;
};
export type Run = TextRun | SymbolRun;
export type Measured<R extends Run = Run> = R & { width: number; size: number };

export type ShaperFonts = {
  regular: EmbeddedTrueType;
  medium: EmbeddedTrueType;
  semibold: EmbeddedTrueType;
};

const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });
const PICTOGRAPH = /\p{Extended_Pictographic}/u;
const PRESENTED = /\p{Emoji_Presentation}/u;
const EMOJI = /\p{Emoji}/u;
const SEQUENCE_PART = /\p{Emoji_Modifier}|\u200d|\ufe0f|\u20e3/u;

/**
 * An emoji shown as a picture: emoji presentation, a sequence with a variation selector, a
 * joiner or a skin tone, or a reserved pictograph. Such decoration is left out silently; a
 * symbol written as text (♀, ♂) that the fonts lack is a missing character like any other.
 */
function isPictureEmoji(grapheme: string): boolean {
  if (!PICTOGRAPH.test(grapheme)) return false;
  if (SEQUENCE_PART.test(grapheme)) return true;
  const first = [...grapheme][0]!;
  return PRESENTED.test(first) || (PICTOGRAPH.test(first) && !EMOJI.test(first));
}
const COMBINING = /\p{M}/u;

export class Shaper {
  readonly missing = new Set<string>();
  readonly tabular: boolean;
  private readonly supportCache = new Map<number, boolean>();
  private readonly widthCache = new Map<PDFFont, Map<string, number>>();

  constructor(readonly fonts: ShaperFonts) {
    this.tabular = fonts.regular.tabular && fonts.medium.tabular && fonts.semibold.tabular;
  }

  /** Whether all three faces have the code point. */
  supports(codePoint: number): boolean {
    let known = this.supportCache.get(codePoint);
    if (known === undefined) {
      const { regular, medium, semibold } = this.fonts;
      known = regular.covers(codePoint) && medium.covers(codePoint) && semibold.covers(codePoint);
      this.supportCache.set(codePoint, known);
    }
    return known;
  }

  font(style: Pick<RunStyle, "weight">): PDFFont {
    if (style.weight === 600) return this.fonts.semibold.font;
    if (style.weight === 500) return this.fonts.medium.font;
    return this.fonts.regular.font;
  }

  size(style: Pick<RunStyle, "cite" | "code">, size: number): number {
    if (style.cite) return size * 0.68;
    if (style.code) return size * 0.9;
    return size;
  }

  /** Width of a text in a face at size 1000, cached per face. */
  private textWidth(font: PDFFont, text: string): number {
    let widths = this.widthCache.get(font);
    if (widths === undefined) {
      widths = new Map();
      this.widthCache.set(font, widths);
    }
    let width = widths.get(text);
    if (width === undefined) {
      width = font.widthOfTextAtSize(text, 1000);
      widths.set(text, width);
    }
    return width;
  }

  measure<R extends Run>(run: R, size: number): Measured<R> {
    const runSize = this.size(run.style, size);
    if (run.kind === "symbol") {
      const width =
        run.symbol === OVERLINE_SYMBOL
          ? 0
          : ((VECTOR_SYMBOLS.get(run.symbol) ?? VECTOR_SYMBOLS.get(BOX_SYMBOL)!).width * runSize) /
            1000;
      return { ...run, width, size: runSize };
    }
    return {
      ...run,
      width: (this.textWidth(this.font(run.style), run.text) * runSize) / 1000,
      size: runSize,
    };
  }

  private normaliseSpace(grapheme: string): string {
    if (grapheme === "\t") return " ";
    if (grapheme === "\u00a0" || grapheme === "\u202f") return this.supports(0xa0) ? "\u00a0" : " ";
    if (/^[\u2007\u2008\u2009]$/.test(grapheme) && this.supports(grapheme.codePointAt(0)!))
      return grapheme;
    if (/^\s$/u.test(grapheme)) return " ";
    return grapheme;
  }

  shape(text: string, style: RunStyle): Run[] {
    const runs: Run[] = [];
    let pending = "";
    const flush = () => {
      if (pending === "") return;
      const last = runs[runs.length - 1];
      if (last?.kind === "text" && last.style === style) last.text += pending;
      else runs.push({ kind: "text", text: pending, style });
      pending = "";
    };
    const symbol = (code: number, tone?: Tone, over?: string) => {
      flush();
      runs.push({
        kind: "symbol",
        symbol: code,
        style,
        ...(tone !== undefined && { tone }),
        ...(over !== undefined && { over }),
      });
    };
    const asText = (value: string) => {
      pending += value;
    };

    for (const { segment } of segmenter.segment(text)) {
      const spaced = this.normaliseSpace(segment);
      const composed = withoutInvisible(spaced.normalize("NFC"));
      if (composed === "") continue;
      const codePoints = [...composed].map((character) => character.codePointAt(0)!);
      const first = codePoints[0]!;
      if (codePoints.length === 1 && this.supports(first)) {
        asText(composed);
        continue;
      }
      const firstOriginal = [...spaced][0]!.codePointAt(0)!;
      const emoji = EMOJI_SYMBOLS.get(firstOriginal) ?? EMOJI_SYMBOLS.get(first);
      if (emoji !== undefined) {
        symbol(emoji.symbol, emoji.tone);
        continue;
      }
      if (codePoints.length === 1 && VECTOR_SYMBOLS.has(first)) {
        symbol(first);
        continue;
      }
      const replacement = codePoints.length === 1 ? REPLACEMENTS.get(first) : undefined;
      if (replacement !== undefined) {
        for (const character of replacement) {
          const code = character.codePointAt(0)!;
          if (this.supports(code)) asText(character);
          else if (VECTOR_SYMBOLS.has(code)) symbol(code);
        }
        continue;
      }
      if (isPictureEmoji(spaced) || (first >= 0x1f1e6 && first <= 0x1f1ff)) continue;
      if (
        codePoints.length === 2 &&
        (codePoints[1] === 0x304 || codePoints[1] === 0x305) &&
        this.supports(first)
      ) {
        const letter = String.fromCodePoint(first);
        asText(letter);
        symbol(OVERLINE_SYMBOL, undefined, letter);
        continue;
      }
      const decomposed = composed.normalize("NFKD").replace(/\p{M}/gu, "");
      if (
        decomposed !== "" &&
        [...decomposed].every((character) => this.supports(character.codePointAt(0)!))
      ) {
        asText(decomposed);
        continue;
      }
      if ([...composed].every((character) => COMBINING.test(character))) continue;
      this.missing.add(composed);
      symbol(BOX_SYMBOL);
    }
    flush();
    if (style.tnum && this.tabular) {
      for (const run of runs) {
        if (run.kind === "text") {
          run.text = run.text.replace(/[0-9]/g, (digit) =>
            String.fromCodePoint(TABULAR_OFFSET + digit.codePointAt(0)!),
          );
        }
      }
    }
    return runs;
  }
}

export const TONE_COLORS: Record<Tone, string> = {
  ok: "#17A34A",
  bad: "#DB2626",
  warn: "#EB8A0D",
  accent: DOCUMENT_THEME.colors.accent,
};
