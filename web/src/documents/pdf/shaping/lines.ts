// Inline Markdown to styled runs, runs to words, and words to greedy or balanced lines.
import { parseInline } from "../../editor/parseInline";
import {
  citationTokenPattern,
  withCitationTokens,
  writtenTokens,
} from "../../markdown/citationMarkers";
import { DOCUMENT_THEME } from "../../theme/theme";
import type { Measured, Run, RunStyle, Shaper } from "./shaper";

const C = DOCUMENT_THEME.colors;
const WEB_ADDRESS = /^https?:\/\/[^\s<>]+$/i;

export type Break = { kind: "break" };
export type InlineItem = Run | Break;
export type Space = { kind: "space"; width: number; run: Measured };
export type Word = { kind: "word"; runs: Measured[]; width: number };
export type WordItem = Word | Space | Break;
export type Line = { runs: Measured[]; width: number };

const segmenter = new Intl.Segmenter(undefined, { granularity: "grapheme" });

/**
 * Text with its citation markers as superscript numbers. With a numbering, a marker it does not
 * hold has no source and stays as written; without one every marker shows its own number.
 */
function citationRuns(
  shaper: Shaper,
  text: string,
  style: RunStyle,
  numbers: ReadonlyMap<number, number> | undefined,
): Run[] {
  const runs: Run[] = [];
  const cite: RunStyle = { ...style, weight: 500, cite: true, color: C.accent, italic: false };
  // A marker the numbering does not hold stays as written.
  text = writtenTokens(text, (number) => numbers === undefined || numbers.has(number));
  let last = 0;
  let previousEnd = -1;
  for (const match of text.matchAll(citationTokenPattern())) {
    const index = match.index;
    const written = Number(match[1]);
    const shown = numbers === undefined ? written : numbers.get(written)!;
    const before = text.slice(last, index);
    const adjacent = previousEnd >= 0 && before.trim() === "";
    if (!adjacent) runs.push(...shaper.shape(before.trimEnd(), style));
    if (adjacent) runs.push(...shaper.shape(",", cite));
    runs.push(...shaper.shape(String(shown), cite));
    last = index + match[0].length;
    previousEnd = last;
  }
  runs.push(...shaper.shape(text.slice(last), style));
  return runs;
}

/** The runs of one inline text; `literal` keeps the text as written, only splitting lines. */
export function inlineRuns(
  shaper: Shaper,
  text: string,
  base: RunStyle,
  literal = false,
  citations?: ReadonlyMap<number, number>,
): InlineItem[] {
  const items: InlineItem[] = [];
  if (literal) {
    text.split("\n").forEach((line, index) => {
      if (index > 0) items.push({ kind: "break" });
      items.push(...shaper.shape(line, base));
    });
    return items;
  }
  // Markers are told from escaped ones and code before the inline reading resolves them.
  for (const node of parseInline(withCitationTokens(text))) {
    if (node.type === "hardBreak") {
      items.push({ kind: "break" });
      continue;
    }
    const style: RunStyle = { ...base };
    for (const mark of node.marks ?? []) {
      if (mark.type === "bold") {
        style.weight = 600;
        if (base.color === C.body || base.color === C.muted) style.color = C.ink;
      } else if (mark.type === "italic") style.italic = true;
      else if (mark.type === "code") style.code = true;
      else if (mark.type === "link" && WEB_ADDRESS.test(mark.attrs.href)) {
        style.href = mark.attrs.href;
        style.color = C.accent;
      }
    }
    if (style.code || !node.text.includes("\uE000"))
      items.push(...shaper.shape(writtenTokens(node.text), style));
    else items.push(...citationRuns(shaper, node.text, style, citations));
  }
  return items;
}

/** Words, spaces and breaks of measured runs. */
export function words(shaper: Shaper, items: readonly InlineItem[], size: number): WordItem[] {
  const result: WordItem[] = [];
  let current: Word | undefined;
  const endWord = () => {
    if (current !== undefined) result.push(current);
    current = undefined;
  };
  const addRun = (run: Run) => {
    const measured = shaper.measure(run, size);
    current ??= { kind: "word", runs: [], width: 0 };
    current.runs.push(measured);
    current.width += measured.width;
  };
  for (const item of items) {
    if (item.kind === "break") {
      endWord();
      result.push(item);
      continue;
    }
    if (item.kind === "symbol") {
      addRun(item);
      continue;
    }
    const parts = item.text.split(/( +)/);
    parts.forEach((part) => {
      if (part === "") return;
      if (part.startsWith(" ")) {
        endWord();
        if (result[result.length - 1]?.kind === "space") return;
        const run = shaper.measure({ ...item, text: " " }, size);
        result.push({ kind: "space", width: run.width, run });
        return;
      }
      addRun({ ...item, text: part });
    });
  }
  endWord();
  return result;
}

function splitWord(shaper: Shaper, word: Word, width: number, size: number): Word[] {
  const pieces: Word[] = [];
  let current: Word = { kind: "word", runs: [], width: 0 };
  const push = (run: Measured) => {
    current.runs.push(run);
    current.width += run.width;
  };
  const next = () => {
    if (current.runs.length > 0) pieces.push(current);
    current = { kind: "word", runs: [], width: 0 };
  };
  for (const run of word.runs) {
    if (current.width + run.width <= width) {
      push(run);
      continue;
    }
    if (run.kind === "symbol") {
      next();
      push(run);
      continue;
    }
    let text = "";
    for (const { segment } of segmenter.segment(run.text)) {
      const candidate = shaper.measure({ ...run, text: text + segment }, size);
      if (current.width + candidate.width > width && (text !== "" || current.runs.length > 0)) {
        if (text !== "") push(shaper.measure({ ...run, text }, size));
        next();
        text = segment;
      } else text += segment;
    }
    if (text !== "") push(shaper.measure({ ...run, text }, size));
  }
  next();
  return pieces;
}

/** Greedy lines: a word goes on the line when it fits, else starts the next. */
export function breakLines(
  shaper: Shaper,
  items: readonly WordItem[],
  width: number,
  size: number,
): Line[] {
  const lines: Line[] = [];
  let line: Line = { runs: [], width: 0 };
  let pendingSpace: Space | undefined;
  const finish = () => {
    lines.push(line);
    line = { runs: [], width: 0 };
    pendingSpace = undefined;
  };
  const place = (word: Word) => {
    const spaceWidth = line.runs.length > 0 && pendingSpace !== undefined ? pendingSpace.width : 0;
    if (line.runs.length > 0 && line.width + spaceWidth + word.width > width) finish();
    if (line.runs.length > 0 && pendingSpace !== undefined) {
      line.runs.push(pendingSpace.run);
      line.width += pendingSpace.width;
    }
    pendingSpace = undefined;
    line.runs.push(...word.runs);
    line.width += word.width;
  };
  for (const item of items) {
    if (item.kind === "break") {
      finish();
      continue;
    }
    if (item.kind === "space") {
      if (line.runs.length > 0) pendingSpace = item;
      continue;
    }
    if (item.width > width) {
      for (const piece of splitWord(shaper, item, width, size)) place(piece);
    } else place(item);
  }
  if (line.runs.length > 0 || lines.length === 0) lines.push(line);
  return lines;
}

export function layoutLines(
  shaper: Shaper,
  text: string,
  style: RunStyle,
  size: number,
  width: number,
  literal = false,
  citations?: ReadonlyMap<number, number>,
): Line[] {
  return breakLines(
    shaper,
    words(shaper, inlineRuns(shaper, text, style, literal, citations), size),
    width,
    size,
  );
}

/** The narrowest lines that keep the line count of the full width (for headings and titles). */
export function balancedLines(
  shaper: Shaper,
  text: string,
  style: RunStyle,
  size: number,
  width: number,
  literal = false,
  citations?: ReadonlyMap<number, number>,
): Line[] {
  const items = words(shaper, inlineRuns(shaper, text, style, literal, citations), size);
  const full = breakLines(shaper, items, width, size);
  if (full.length < 2) return full;
  const widest = Math.max(0, ...items.map((item) => (item.kind === "word" ? item.width : 0)));
  let low = Math.max(0.4 * width, widest + 1);
  let high = width;
  if (low >= high) return full;
  let best: Line[] | undefined;
  for (let step = 0; step < 9; step += 1) {
    const trial = (low + high) / 2;
    const lines = breakLines(shaper, items, trial, size);
    if (lines.length === full.length && lines.every((line) => line.width <= trial + 0.5)) {
      best = lines;
      high = trial;
    } else low = trial;
  }
  return best ?? full;
}
