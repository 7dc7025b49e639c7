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
  isWhitespaceCode,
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

const STAR = 0x2a;
const OPEN_BRACKET = 0x5b;
const CLOSE_BRACKET = 0x5d;

type Tables = { any: Int32Array; visible: Int32Array };
type LinkTables = { matches: Int32Array; nextClose: Int32Array; nextSpaceOrAngle: Int32Array };

/** Position tables of one text, each built on first use, so plain text costs no tables at all. */
class InlineIndex {
  private escapedFlags: Uint8Array | undefined;
  private spanTables: CodeSpans | null | undefined;
  private starRuns: Int32Array | undefined;
  private linkTables: LinkTables | undefined;
  private readonly targetTables = new Map<Target, Tables>();

  constructor(readonly text: string) {}

  private get escaped(): Uint8Array {
    this.escapedFlags ??= escapedFlags(this.text);
    return this.escapedFlags;
  }

  /** The text's code spans, or null when it has no backtick. */
  private get spans(): CodeSpans | null {
    if (this.spanTables === undefined) {
      this.spanTables = this.text.includes("`") ? codeSpans(this.text, this.escaped) : null;
    }
    return this.spanTables;
  }

  /** Length of the run of asterisks starting at `index`. */
  starRun(index: number): number {
    if (this.starRuns === undefined) {
      const runs = new Int32Array(this.text.length + 1);
      for (let i = this.text.length - 1; i >= 0; i -= 1) {
        runs[i] = this.text.charCodeAt(i) === STAR ? runs[i + 1]! + 1 : 0;
      }
      this.starRuns = runs;
    }
    return this.starRuns[index] ?? 0;
  }

  private tables(target: Target): Tables {
    const cached = this.targetTables.get(target);
    if (cached !== undefined) return cached;
    const { text } = this;
    const length = text.length;
    const escaped = this.escaped;
    const spans = this.spans;
    const any = new Int32Array(length + 1);
    const visible = spans === null ? any : new Int32Array(length + 1);
    any[length] = NONE;
    visible[length] = NONE;
    for (let i = length - 1; i >= 0; i -= 1) {
      const code = text.charCodeAt(i);
      const here =
        escaped[i] === 0 &&
        (target === "bracket"
          ? code === OPEN_BRACKET || code === CLOSE_BRACKET
          : code === STAR && this.starRun(i) >= target);
      any[i] = here ? i : any[i + 1]!;
      if (spans !== null) visible[i] = here && spans.owner[i] === NONE ? i : visible[i + 1]!;
    }
    const tables = { any, visible };
    this.targetTables.set(target, tables);
    return tables;
  }

  private get links(): LinkTables {
    const { text } = this;
    this.linkTables ??= {
      matches: matchingParentheses(text),
      nextClose: nextWhere(text.length, (i) => text.charCodeAt(i) === 0x29),
      nextSpaceOrAngle: nextWhere(text.length, (i) => {
        const code = text.charCodeAt(i);
        return code === 0x3c || code === 0x3e || isWhitespaceCode(code);
      }),
    };
    return this.linkTables;
  }

  /** A code span opening at `index` and closing before `end`: its closing backtick, else NONE. */
  codeSpanEnd(index: number, end: number): number {
    const close = this.spans?.close[index] ?? NONE;
    return close !== NONE && close < end ? close : NONE;
  }

  /**
   * The first delimiter in [from, end) that a reading from `from` sees outside code spans. A span
   * that does not close before `end` is no span within the range; a range that begins inside a
   * span sees the rest of that span as plain text.
   */
  find(target: Target, from: number, end: number): number {
    if (from >= end) return NONE;
    const width = target === "bracket" ? 1 : target;
    const { any, visible } = this.tables(target);
    const spans = this.spans;
    let found: number;
    if (spans === null) found = any[from]!;
    else {
      let start = from;
      const owner = spans.owner[start]!;
      if (owner !== NONE && owner < start) {
        const close = spans.close[owner]!;
        const plain = any[start]!;
        if (plain !== NONE && plain + width <= Math.min(close, end)) return plain;
        if (close + 1 >= end) return NONE;
        start = close + 1;
      }
      const crossing = spans.owner[end - 1]!;
      found = visible[start]!;
      if (crossing !== NONE && crossing >= start && spans.close[crossing]! >= end) {
        if (found === NONE || found >= crossing) found = any[crossing + 1] ?? NONE;
      }
    }
    return found !== NONE && found + width <= end ? found : NONE;
  }

  /** The closing parenthesis of the "(" at `open`, when they close before white space. */
  matchingParenthesis(open: number): number {
    return this.links.matches[open] ?? NONE;
  }

  nextClosingParenthesis(from: number): number {
    return this.links.nextClose[from] ?? NONE;
  }

  /** Whether [start, end) is a web address: http:// or https:// and no white space or <>. */
  isWebAddress(start: number, end: number): boolean {
    if (!startsWebAddress(this.text, start)) return false;
    const scheme = this.text[start + 4] === ":" ? 7 : 8;
    if (end <= start + scheme) return false;
    const blocked = this.links.nextSpaceOrAngle[start]!;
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
    // Plain characters are copied in runs; `plain` holds what is pending before `runStart`.
    let plain = "";
    let runStart = start;
    const flush = (at: number) => {
      plain += text.slice(runStart, at);
      if (plain !== "") this.nodes.push(textNode(plain, marks));
      plain = "";
    };
    let position = start;
    while (position < end) {
      const character = text[position]!;
      const next = text[position + 1];
      let after = NONE;
      if (character === "\\" && position + 1 < end && next !== undefined && ESCAPABLE.has(next)) {
        plain += text.slice(runStart, position) + next;
        position += 2;
        runStart = position;
        continue;
      }
      if (character === "\n") {
        flush(position);
        this.nodes.push({ type: "hardBreak" });
        after = position + 1;
      } else if (character === "`") {
        const close = this.index.codeSpanEnd(position, end);
        if (close !== NONE) {
          flush(position);
          const code = text.slice(position + 1, close).replace(/\\([\\`])/g, "$1");
          this.nodes.push(textNode(code, { ...marks, code: true }));
          after = close + 1;
        }
      } else if (character === "[") {
        after = this.link(position, end, marks, depth, flush);
      } else if (character === "*") {
        after = this.emphasis(position, end, marks, depth, flush);
      }
      if (after === NONE) position += 1;
      else {
        position = after;
        runStart = after;
      }
    }
    flush(end);
  }

  /** A web link starting at the "[" at `open`: the position after it, else NONE. */
  private link(
    open: number,
    end: number,
    marks: Marks,
    depth: number,
    flush: (at: number) => void,
  ): number {
    const index = this.index;
    const text = index.text;
    const close = index.find("bracket", open + 1, end);
    if (close === NONE || text[close] !== "]" || text[close + 1] !== "(") return NONE;
    const addressStart = close + 2;
    let addressEnd = index.matchingParenthesis(close + 1);
    if (addressEnd === NONE || addressEnd >= end || !index.isWebAddress(addressStart, addressEnd)) {
      addressEnd = index.nextClosingParenthesis(addressStart);
      if (
        addressEnd === NONE ||
        addressEnd >= end ||
        !index.isWebAddress(addressStart, addressEnd)
      ) {
        return NONE;
      }
    }
    flush(open);
    const href = text.slice(addressStart, addressEnd);
    this.read(open + 1, close, { ...marks, href }, depth + 1);
    return addressEnd + 1;
  }

  /** Text between runs of one to three asterisks: the position after it, else NONE. */
  private emphasis(
    open: number,
    end: number,
    marks: Marks,
    depth: number,
    flush: (at: number) => void,
  ): number {
    const whole = Math.min(this.index.starRun(open), end - open);
    const run = Math.min(whole, 3);
    for (let width = run; width >= 1; width -= 1) {
      const target = width as 1 | 2 | 3;
      // Searching from where the enclosed text starts keeps code spans in step with its reading;
      // a closing run right there would enclose nothing, so the search then goes on past it.
      const contentStart = open + width;
      let close = this.index.find(target, contentStart, end);
      if (close === contentStart) close = this.index.find(target, contentStart + 1, end);
      // A run encloses text, never only stars of its own: "0,0001***" keeps its three stars.
      if (close === NONE || close < open + whole) continue;
      flush(open);
      const inner: Marks = {
        ...marks,
        bold: marks.bold || width >= 2,
        italic: marks.italic || width !== 2,
      };
      this.read(contentStart, close, inner, depth + 1);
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
