// An edited editor tree turned back into document blocks, refusing what blocks cannot hold.
import { shownMarkerPattern } from "../markdown/citationMarkers";
import { localized, type LocalizedText } from "../../i18n/language";
import { escapeInline } from "../markdown/escape";
import { fitBlocks } from "../model/fit";
import { DOCUMENT_LIMITS } from "../model/limits";
import { buildList, type ListEntry } from "../model/lists";
import type { DocumentBlock, TableBlock, TavroDocument } from "../model/schema";
import { DocumentValidationError, validateDocument } from "../model/validate";
import { storedCitations } from "./citations";
import { EDITOR_MESSAGES } from "./messages";
import { DONE_PREFIX, TODO_PREFIX } from "./toEditor";

/** A node of the editor tree as received: every field is checked before use. */
export type LooseNode = {
  type: unknown;
  attrs?: unknown;
  content?: unknown;
  marks?: unknown;
  text?: unknown;
};

class Refusal extends Error {
  constructor(readonly text: LocalizedText) {
    super(localized(text));
  }
}

function asNode(value: unknown, refusal: LocalizedText): LooseNode {
  if (typeof value !== "object" || value === null || Array.isArray(value)) {
    throw new Refusal(refusal);
  }
  return value as LooseNode;
}

function children(node: LooseNode, refusal: LocalizedText): LooseNode[] {
  if (node.content === undefined || node.content === null) return [];
  if (!Array.isArray(node.content)) throw new Refusal(refusal);
  return node.content.map((child) => asNode(child, refusal));
}

function attribute(node: LooseNode, name: string): unknown {
  const attrs = node.attrs;
  if (typeof attrs !== "object" || attrs === null) return undefined;
  return (attrs as Record<string, unknown>)[name];
}

const WEB_ADDRESS = /^https?:\/\/[^\s<>]+$/i;

/** Parentheses that nest properly, so that the address can be written as it is. */
function balanced(address: string): boolean {
  let depth = 0;
  for (const character of address) {
    if (character === "(") depth += 1;
    else if (character === ")") {
      depth -= 1;
      if (depth < 0) return false;
    }
  }
  return depth === 0;
}

/**
 * Escapes plain text. Citation marks such as [S1] are part of the inline format and stay as
 * written outside links (the reader takes them as text either way), unless a parenthesis
 * follows, which would make them a link.
 */
function escapeText(text: string, inLink: boolean): string {
  if (inLink) return escapeInline(text);
  let result = "";
  let copied = 0;
  for (const match of text.matchAll(shownMarkerPattern())) {
    const end = match.index + match[0].length;
    if (text[end] === "(") continue;
    result += escapeInline(text.slice(copied, match.index)) + match[0];
    copied = end;
  }
  return result + escapeInline(text.slice(copied));
}

type Run = {
  text: string;
  bold: boolean;
  italic: boolean;
  code: boolean;
  href: string | undefined;
};

function runOf(node: LooseNode): Run {
  const run: Run = {
    text: String(node.text ?? ""),
    bold: false,
    italic: false,
    code: false,
    href: undefined,
  };
  const marks = Array.isArray(node.marks) ? node.marks : [];
  for (const mark of marks) {
    if (typeof mark !== "object" || mark === null) continue;
    const { type, attrs } = mark as { type?: unknown; attrs?: unknown };
    if (type === "bold" || type === "italic" || type === "code") run[type] = true;
    if (type === "link") {
      const href = (attrs as { href?: unknown } | undefined)?.href;
      // Only web addresses stay links; anchors and mail addresses keep just their text.
      if (typeof href === "string" && WEB_ADDRESS.test(href)) run.href = href;
    }
  }
  return run;
}

function sameMarks(a: Run, b: Run): boolean {
  return a.bold === b.bold && a.italic === b.italic && a.code === b.code && a.href === b.href;
}

function writeRun(run: Run): string {
  let text = run.code
    ? `\`${run.text.replace(/[\\`]/g, "\\$&")}\``
    : escapeText(run.text, run.href !== undefined);
  const stars = run.bold && run.italic ? "***" : run.bold ? "**" : run.italic ? "*" : "";
  text = stars + text + stars;
  if (run.href !== undefined) {
    // Unbalanced parentheses would end the address early or run it into the text after it.
    const address = balanced(run.href)
      ? run.href
      : run.href.replace(/\)/g, "%29").replace(/\(/g, "%28");
    text = `[${text}](${address})`;
  }
  return text;
}

/** The inline Markdown of a paragraph's or heading's children. */
function inlineText(node: LooseNode): string {
  return inlineMarkdown(children(node, EDITOR_MESSAGES.element));
}

/**
 * Inline Markdown for editor text nodes and hard breaks; neighbouring texts that end up with
 * the same marks are written as one.
 */
export function inlineMarkdown(nodes: readonly LooseNode[]): string {
  let result = "";
  let pending: Run | undefined;
  const flush = () => {
    if (pending !== undefined && pending.text !== "") result += writeRun(pending);
    pending = undefined;
  };
  for (const child of nodes) {
    if (child.type === "hardBreak") {
      flush();
      result += "\n";
    } else if (child.type === "text") {
      const run = runOf(child);
      if (pending !== undefined && sameMarks(pending, run)) pending.text += run.text;
      else {
        flush();
        pending = run;
      }
    } else throw new Refusal(EDITOR_MESSAGES.element);
  }
  flush();
  return result;
}

/** List items and table cells hold paragraphs only; their texts join with line breaks. */
function cellText(node: LooseNode): string {
  const spanned = [attribute(node, "colspan"), attribute(node, "rowspan")].some(
    (span) => span !== undefined && span !== null && span !== 1,
  );
  if (spanned) throw new Refusal(EDITOR_MESSAGES.merged);
  return children(node, EDITOR_MESSAGES.nested)
    .map((child) => {
      if (child.type !== "paragraph") throw new Refusal(EDITOR_MESSAGES.nested);
      return inlineText(child);
    })
    .join("\n");
}

function listBlock(node: LooseNode): DocumentBlock {
  const ordered = node.type === "orderedList";
  let start = 1;
  if (ordered) {
    const value = attribute(node, "start") ?? 1;
    if (
      typeof value !== "number" ||
      !Number.isInteger(value) ||
      value < 0 ||
      value > DOCUMENT_LIMITS.listStart
    ) {
      throw new Refusal(EDITOR_MESSAGES.list);
    }
    start = value;
  }
  const entries: ListEntry[] = [];
  const collect = (list: LooseNode, level: number) => {
    const marker = list.type === "orderedList" ? "number" : "bullet";
    for (const item of children(list, EDITOR_MESSAGES.list)) {
      if (item.type !== "listItem") throw new Refusal(EDITOR_MESSAGES.list);
      const entry: ListEntry = { text: "", level: Math.min(level, 5), marker };
      entries.push(entry);
      children(item, EDITOR_MESSAGES.list).forEach((child, position) => {
        if (child.type === "paragraph") {
          const text = inlineText(child);
          entry.text = position === 0 ? text : `${entry.text}\n${text}`;
        } else if (child.type === "bulletList" || child.type === "orderedList") {
          collect(child, level + 1);
        } else throw new Refusal(EDITOR_MESSAGES.list);
      });
      if (entry.text.startsWith(TODO_PREFIX)) {
        entry.marker = "todo";
        entry.text = entry.text.slice(TODO_PREFIX.length);
      } else if (entry.text.startsWith(DONE_PREFIX)) {
        entry.marker = "done";
        entry.text = entry.text.slice(DONE_PREFIX.length);
      }
    }
  };
  collect(node, 0);
  return buildList(ordered, entries, ordered ? start : undefined);
}

function tableBlock(node: LooseNode): TableBlock {
  const rows = children(node, EDITOR_MESSAGES.table).map((row) => {
    if (row.type !== "tableRow") throw new Refusal(EDITOR_MESSAGES.table);
    return children(row, EDITOR_MESSAGES.table).map((cell) => {
      if (cell.type !== "tableHeader" && cell.type !== "tableCell") {
        throw new Refusal(EDITOR_MESSAGES.table);
      }
      return cellText(cell);
    });
  });
  const [headers = [""], ...body] = rows;
  return { type: "table", headers, rows: body };
}

function codeText(node: LooseNode): string {
  return children(node, EDITOR_MESSAGES.codeBlock)
    .map((child) => {
      if (child.type === "text") return String(child.text ?? "");
      if (child.type === "hardBreak") return "\n";
      throw new Refusal(EDITOR_MESSAGES.codeBlock);
    })
    .join("");
}

function topLevelBlock(node: LooseNode): DocumentBlock {
  switch (node.type) {
    case "heading": {
      const level = attribute(node, "level") ?? 2;
      return { type: "heading", level: level as number, text: inlineText(node) };
    }
    case "paragraph":
      return { type: "paragraph", text: inlineText(node) };
    case "horizontalRule":
      return attribute(node, "pageBreak") === true ? { type: "pageBreak" } : { type: "rule" };
    case "blockquote": {
      const text = children(node, EDITOR_MESSAGES.quote)
        .map((child) => {
          if (child.type !== "paragraph") throw new Refusal(EDITOR_MESSAGES.quote);
          return inlineText(child);
        })
        .join("\n");
      return { type: "quote", text };
    }
    case "codeBlock": {
      const language = attribute(node, "language");
      return {
        type: "code",
        text: codeText(node),
        language: typeof language === "string" ? language : "",
      };
    }
    case "bulletList":
    case "orderedList":
      return listBlock(node);
    case "table":
      return tableBlock(node);
    default:
      throw new Refusal(EDITOR_MESSAGES.element);
  }
}

/** One millisecond after the previous time when the clock has not moved past it. */
function nextUpdate(previous: string): string {
  const last = Date.parse(previous);
  const now = Date.now();
  return new Date(Number.isNaN(last) ? now : Math.max(now, last + 1)).toISOString();
}

/** The document with the editor's content as its blocks and a later `updatedAt`. */
export function editorJsonToDocument(document: TavroDocument, tree: unknown): TavroDocument {
  const root = typeof tree === "object" && tree !== null ? (tree as LooseNode) : undefined;
  if (root?.type !== "doc") {
    throw new DocumentValidationError(localized(EDITOR_MESSAGES.notDocument));
  }
  const blocks: DocumentBlock[] = [];
  const nodes = children(root, EDITOR_MESSAGES.notDocument);
  nodes.forEach((node, index) => {
    try {
      blocks.push(topLevelBlock(node));
    } catch (error) {
      if (error instanceof Refusal) throw new DocumentValidationError(error.message, index);
      throw error;
    }
  });
  return validateDocument({
    ...document,
    blocks: fitBlocks(storedCitations(document, blocks)),
    updatedAt: nextUpdate(document.updatedAt),
  });
}
