// Reading one inline Markdown text (bold, italic, code spans, web links, escapes, line breaks)
// into editor text nodes.
//
// Every delimiter search is answered from position tables built once per text, so the reading
// stays linear in the text's length whatever runs of asterisks, brackets or backticks it holds.
// Code spans are taken as read once from the start of the text; they hide the asterisks and
// brackets inside them from the searches for closing delimiters.
import {
  NONE,
  codeSpans,
  escapedFlags,
  isWhitespace,
  matchingParentheses,
  nextWhere,
  startsWebAddress,
  type CodeSpans,
} from "../markdown/scan";
import type { EditorInlineNode, EditorMark } from "./types";

const MAXIMUM_DEPTH = 8;
const ESCAPABLE = new Set(["\\", "*", "`", "[", "]"]);

type Marks = { bold: boolean; italic: boolean; code: boolean; href: string | undefined };

/** Searchable delimiters: star runs of one to three, and square brackets. */
type Target = 1 | 2 | 3 | "bracket";

class InlineIndex {
  readonly spans: CodeSpans;
  readonly matches: Int32Array;
  readonly nextCloseParenthesis: Int32Array;
  readonly nextSpaceOrAngle: Int32Array;
  readonly starRun: Int32Array;
  private readonly visible = new Map<Target, Int32Array>();
  private readonly any = new Map<Target, Int32Array>();

  constructor(readonly text: string) {
    const escaped = escapedFlags(text);
    const length = text.length;
    this.spans = codeSpans(text, escaped);
    this.matches = matchingParentheses(text);
    this.nextCloseParenthesis = nextWhere(length, (i) => text[i] === ")");
    this.nextSpaceOrAngle = nextWhere(
      length,
      (i) => isWhitespace(text[i]) || text[i] === "<" || text[i] === ">",
    );
    this.starRun = new Int32Array(length + 1);
    for (let i = length - 1; i >= 0; i -= 1) {
      this.starRun[i] = text[i] === "*" ? this.starRun[i + 1]! + 1 : 0;
    }
    const accepts = (target: Target) => (i: number) =>
      escaped[i] === 0 &&
      (target === "bracket"
        ? text[i] === "[" || text[i] === "]"
        : text[i] === "*" && this.starRun[i]! >= target);
    for (const target of [1, 2, 3, "bracket"] as const) {
      const candidate = accepts(target);
      this.any.set(target, nextWhere(length, candidate));
      this.visible.set(
        target,
        nextWhere(length, (i) => this.spans.owner[i] === NONE && candidate(i)),
      );
    }
  }

  /** A code span opening at `index` and closing before `end`: its closing backtick, else NONE. */
  codeSpanEnd(index: number, end: number): number {
    const close = this.spans.close[index]!;
    return close !== NONE && close < end ? close : NONE;
  }

  /**
   * The first delimiter in [from, end) that a reading from `from` sees outside code spans. A span
   * that does not close before `end` is no span within the range; a range that begins inside a
   * span sees the rest of that span as plain text.
   */
  find(target: Target, from: number, end: number): number {
    const width = target === "bracket" ? 1 : target;
    const any = this.any.get(target)!;
    const visible = this.visible.get(target)!;
    const within = (position: number) =>
      position !== NONE && position + width <= end ? position : NONE;
    if (from >= end) return NONE;
    let start = from;
    const owner = this.spans.owner[start]!;
    if (owner !== NONE && owner < start) {
      const close = this.spans.close[owner]!;
      const plain = any[start]!;
      if (plain !== NONE && plain + width <= Math.min(close, end)) return plain;
      if (close + 1 >= end) return NONE;
      start = close + 1;
    }
    const crossing = this.spans.owner[end - 1]!;
    const candidate = visible[start]!;
    if (crossing !== NONE && crossing >= start && this.spans.close[crossing]! >= end) {
      if (candidate !== NONE && candidate < crossing) return within(candidate);
      return within(any[crossing + 1] ?? NONE);
    }
    return within(candidate);
  }

  /** Whether [start, end) is a web address: http:// or https:// and no white space or <>. */
  isWebAddress(start: number, end: number): boolean {
    if (!startsWebAddress(this.text, start)) return false;
    const scheme = this.text[start + 4] === ":" ? 7 : 8;
    if (end <= start + scheme) return false;
    const blocked = this.nextSpaceOrAngle[start]!;
    return blocked === NONE || blocked >= end;
  }
}

function markList(marks: Marks): EditorMark[] {
  const list: EditorMark[] = [];
  if (marks.bold) list.push({ type: "bold" });
  if (marks.italic) list.push({ type: "italic" });
  if (marks.code) list.push({ type: "code" });
  if (marks.href !== undefined) list.push({ type: "link", attrs: { href: marks.href } });
  return list;
}

function textNode(text: string, marks: Marks): EditorInlineNode {
  const list = markList(marks);
  return list.length === 0 ? { type: "text", text } : { type: "text", text, marks: list };
}

class InlineReader {
  readonly nodes: EditorInlineNode[] = [];

  constructor(private readonly index: InlineIndex) {}

  read(start: number, end: number, marks: Marks, depth: number): void {
    const text = this.index.text;
    if (depth > MAXIMUM_DEPTH) {
      if (end > start) this.nodes.push(textNode(text.slice(start, end), marks));
      return;
    }
    let plain = "";
    const flush = () => {
      if (plain !== "") this.nodes.push(textNode(plain, marks));
      plain = "";
    };
    let position = start;
    while (position < end) {
      const character = text[position]!;
      const next = text[position + 1];
      if (character === "\\" && position + 1 < end && next !== undefined && ESCAPABLE.has(next)) {
        plain += next;
        position += 2;
        continue;
      }
      if (character === "\n") {
        flush();
        this.nodes.push({ type: "hardBreak" });
        position += 1;
        continue;
      }
      if (character === "`") {
        const close = this.index.codeSpanEnd(position, end);
        if (close !== NONE) {
          flush();
          const code = text.slice(position + 1, close).replace(/\\([\\`])/g, "$1");
          this.nodes.push(textNode(code, { ...marks, code: true }));
          position = close + 1;
          continue;
        }
      }
      if (character === "[") {
        const after = this.link(position, end, marks, depth, flush);
        if (after !== NONE) {
          position = after;
          continue;
        }
      }
      if (character === "*") {
        const after = this.emphasis(position, end, marks, depth, flush);
        if (after !== NONE) {
          position = after;
          continue;
        }
      }
      plain += character;
      position += 1;
    }
    flush();
  }

  /** A web link starting at the "[" at `open`: the position after it, else NONE. */
  private link(open: number, end: number, marks: Marks, depth: number, flush: () => void): number {
    const index = this.index;
    const close = index.find("bracket", open + 1, end);
    if (close === NONE || index.text[close] !== "]" || index.text[close + 1] !== "(") return NONE;
    const addressStart = close + 2;
    let addressEnd = index.matches[close + 1]!;
    if (addressEnd === NONE || addressEnd >= end || !index.isWebAddress(addressStart, addressEnd)) {
      addressEnd = index.nextCloseParenthesis[addressStart] ?? NONE;
      if (
        addressEnd === NONE ||
        addressEnd >= end ||
        !index.isWebAddress(addressStart, addressEnd)
      ) {
        return NONE;
      }
    }
    flush();
    const href = index.text.slice(addressStart, addressEnd);
    this.read(open + 1, close, { ...marks, href }, depth + 1);
    return addressEnd + 1;
  }

  /** Text between runs of one to three asterisks: the position after it, else NONE. */
  private emphasis(
    open: number,
    end: number,
    marks: Marks,
    depth: number,
    flush: () => void,
  ): number {
    const run = Math.min(this.index.starRun[open]!, end - open, 3);
    for (let width = run; width >= 1; width -= 1) {
      const target = width as 1 | 2 | 3;
      // Searching from where the enclosed text starts keeps code spans in step with its reading;
      // a closing run right there would enclose nothing, so the search then goes on past it.
      const contentStart = open + width;
      let close = this.index.find(target, contentStart, end);
      if (close === contentStart) close = this.index.find(target, contentStart + 1, end);
      if (close === NONE) continue;
      flush();
      const inner: Marks = {
        ...marks,
        bold: marks.bold || width >= 2,
        italic: marks.italic || width !== 2,
      };
      this.read(open + width, close, inner, depth + 1);
      return close + width;
    }
    return NONE;
  }
}

function marksFrom(list: readonly EditorMark[]): Marks {
  const marks: Marks = { bold: false, italic: false, code: false, href: undefined };
  for (const mark of list) {
    if (mark.type === "link") marks.href = mark.attrs.href;
    else marks[mark.type] = true;
  }
  return marks;
}

/** Editor text nodes and hard breaks for one inline Markdown text. */
export function parseInline(
  text: string,
  marks: readonly EditorMark[] = [],
  depth = 0,
): EditorInlineNode[] {
  const reader = new InlineReader(new InlineIndex(text));
  reader.read(0, text.length, marksFrom(marks), depth);
  return reader.nodes;
}

/** The plain text of an inline Markdown text, line breaks kept. */
export function plainInline(text: string): string {
  return parseInline(text)
    .map((node) => (node.type === "text" ? node.text : "\n"))
    .join("");
}
