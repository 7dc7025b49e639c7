// Inline Markdown as Word runs: marks, code, web links, line breaks and citation markers.
import { ExternalHyperlink, ShadingType, TextRun, type ParagraphChild } from "docx";
import { parseInline } from "../editor/parseInline";
import {
  citationTokenPattern,
  withCitationTokens,
  writtenTokens,
} from "../markdown/citationMarkers";
import type { EditorMark } from "../editor/types";
import { FONTS, NUMBERS_STYLE, WORD_COLORS } from "./units";

export type RunOptions = {
  bold?: boolean;
  italics?: boolean;
  color?: string;
  size?: number;
  font?: string;
  /** Marks the runs as numbers of a numeric table column. */
  numbers?: boolean;
};

export type RunContext = {
  /** The number shown for each written source number. */
  citations: ReadonlyMap<number, number>;
  /** The font of numbers and labels: the medium face when it was loaded. */
  mediumFont: string;
};

const WEB_LINK = /^https?:\/\/[^\s<>]+$/i;

type Piece = { text: string; marks: readonly EditorMark[] } | { lineBreak: true };

function hrefOf(marks: readonly EditorMark[]): string | undefined {
  const link = marks.find((mark) => mark.type === "link");
  return link !== undefined && WEB_LINK.test(link.attrs.href) ? link.attrs.href : undefined;
}

function textRuns(
  text: string,
  marks: readonly EditorMark[],
  options: RunOptions,
  context: RunContext,
  href: string | undefined,
): TextRun[] {
  const bold = marks.some((mark) => mark.type === "bold");
  const italics = marks.some((mark) => mark.type === "italic");
  const code = marks.some((mark) => mark.type === "code");
  const color =
    href !== undefined
      ? WORD_COLORS.accent
      : (options.color ?? (bold && !options.bold ? WORD_COLORS.ink : undefined));
  const base = {
    bold: bold || options.bold,
    italics: italics || options.italics,
    ...(color !== undefined && { color }),
    ...(options.size !== undefined && { size: options.size }),
    ...(href !== undefined && {
      underline: { type: "single" as const, color: WORD_COLORS.accent },
    }),
  };
  if (code) {
    return [
      new TextRun({
        ...base,
        text: writtenTokens(text),
        font: FONTS.code,
        shading: { type: ShadingType.CLEAR, fill: WORD_COLORS.panel, color: "auto" },
      }),
    ];
  }
  const plain = {
    ...base,
    ...(options.font !== undefined && { font: options.font }),
    ...(options.numbers && { style: NUMBERS_STYLE }),
  };
  const runs: TextRun[] = [];
  // A marker without its source stays as written, with the text around it.
  text = writtenTokens(text, (number) => context.citations.has(number));
  let last = 0;
  let previousMarkerEnd = -1;
  for (const match of text.matchAll(citationTokenPattern(true))) {
    const shown = context.citations.get(Number(match[1]))!;
    const before = text.slice(last, match.index);
    if (before !== "") runs.push(new TextRun({ ...plain, text: before }));
    const follows = previousMarkerEnd === match.index;
    runs.push(
      new TextRun({
        ...plain,
        text: `${follows ? "," : ""}${shown}`,
        superScript: true,
        font: context.mediumFont,
        color: WORD_COLORS.accent,
      }),
    );
    last = match.index + match[0].length;
    previousMarkerEnd = last;
  }
  const rest = text.slice(last);
  if (rest !== "") runs.push(new TextRun({ ...plain, text: rest }));
  return runs;
}

/** Word runs for one inline Markdown text; consecutive runs of one address share a hyperlink. */
export function inlineRuns(
  text: string,
  options: RunOptions,
  context: RunContext,
): ParagraphChild[] {
  // Markers are told from escaped ones and code before the inline reading resolves them.
  const pieces: Piece[] = parseInline(withCitationTokens(text)).map((node) =>
    node.type === "text" ? { text: node.text, marks: node.marks ?? [] } : { lineBreak: true },
  );
  const children: ParagraphChild[] = [];
  let link: { href: string; runs: TextRun[] } | undefined;
  const closeLink = () => {
    if (link !== undefined)
      children.push(new ExternalHyperlink({ link: link.href, children: link.runs }));
    link = undefined;
  };
  for (const piece of pieces) {
    if ("lineBreak" in piece) {
      closeLink();
      children.push(new TextRun({ break: 1 }));
      continue;
    }
    const href = hrefOf(piece.marks);
    const runs = textRuns(piece.text, piece.marks, options, context, href);
    if (href === undefined) {
      closeLink();
      children.push(...runs);
    } else if (link?.href === href) {
      link.runs.push(...runs);
    } else {
      closeLink();
      link = { href, runs };
    }
  }
  closeLink();
  return children;
}
