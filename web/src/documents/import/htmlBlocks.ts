// The HTML that the Word converter writes, read as tags and text runs into document blocks.
// Only the few tags the converter produces carry meaning; everything else is plain text.
import { escapeInline } from "../markdown/escape";
import type { DocumentBlock } from "../model/schema";
import { fail } from "./errors";
import { IMPORT_MESSAGES } from "./messages";

const LONGEST_HTML = 2_000_000;
const SKIPPED = new Set(["script", "style", "iframe", "object"]);
const NAMED: Readonly<Record<string, string>> = {
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  nbsp: "\u00a0",
};

/** Numeric references and the six named ones; any other named reference is dropped. */
export function decodeReferences(text: string): string {
  return text.replace(/&(#[xX][0-9a-fA-F]+|#\d+|[a-zA-Z][a-zA-Z0-9]*);/g, (_, body: string) => {
    if (body.startsWith("#")) {
      const code =
        body[1] === "x" || body[1] === "X" ? parseInt(body.slice(2), 16) : Number(body.slice(1));
      return Number.isInteger(code) &&
        code > 0 &&
        code <= 0x10ffff &&
        !(code >= 0xd800 && code <= 0xdfff)
        ? String.fromCodePoint(code)
        : "";
    }
    return NAMED[body] ?? "";
  });
}

interface ListState {
  ordered: boolean;
  items: string[];
}

interface TableState {
  rows: string[][];
  row: string[] | undefined;
  /** Paragraphs of the open cell, joined by line breaks at its end. */
  cell: string[] | undefined;
}

class BlockBuilder {
  readonly blocks: DocumentBlock[] = [];
  private buffer = "";
  private level: number | undefined;
  private list: ListState | undefined;
  private item: string | undefined;
  private table: TableState | undefined;
  private skipping = 0;

  text(raw: string): void {
    if (this.skipping > 0) return;
    this.buffer += escapeInline(decodeReferences(raw));
  }

  open(name: string): void {
    if (SKIPPED.has(name)) {
      this.skipping += 1;
      return;
    }
    if (this.skipping > 0) return;
    switch (name) {
      case "br":
        this.buffer += "\n";
        return;
      case "strong":
      case "b":
        this.buffer += "**";
        return;
      case "em":
      case "i":
        this.buffer += "*";
        return;
      case "p":
      case "h1":
      case "h2":
      case "h3":
      case "h4":
      case "h5":
      case "h6":
        this.endBlock();
        if (name !== "p") this.level = Number(name[1]);
        return;
      case "ul":
      case "ol":
        if (this.list !== undefined) fail(IMPORT_MESSAGES.nestedList);
        this.endBlock();
        this.list = { ordered: name === "ol", items: [] };
        return;
      case "li":
        this.endBlock();
        this.item = "";
        return;
      case "table":
        if (this.table !== undefined) fail(IMPORT_MESSAGES.nestedTable);
        this.endBlock();
        this.table = { rows: [], row: undefined, cell: undefined };
        return;
      case "tr":
        if (this.table !== undefined) this.table.row = [];
        return;
      case "td":
      case "th":
        this.endBlock();
        if (this.table !== undefined) this.table.cell = [];
        return;
    }
  }

  close(name: string): void {
    if (SKIPPED.has(name)) {
      this.skipping = Math.max(0, this.skipping - 1);
      return;
    }
    if (this.skipping > 0) return;
    switch (name) {
      case "strong":
      case "b":
        this.buffer += "**";
        return;
      case "em":
      case "i":
        this.buffer += "*";
        return;
      case "p":
      case "h1":
      case "h2":
      case "h3":
      case "h4":
      case "h5":
      case "h6":
        this.endBlock();
        return;
      case "li":
        this.endBlock();
        if (this.list !== undefined && this.item !== undefined)
          this.list.items.push(this.item.trim());
        this.item = undefined;
        return;
      case "ul":
      case "ol":
        this.endBlock();
        if (this.list !== undefined && this.list.items.length > 0) {
          this.blocks.push({ type: "list", ordered: this.list.ordered, items: this.list.items });
        }
        this.list = undefined;
        return;
      case "td":
      case "th": {
        this.endBlock();
        const table = this.table;
        if (table?.cell !== undefined) {
          table.row ??= [];
          table.row.push(table.cell.join("\n"));
          table.cell = undefined;
        }
        return;
      }
      case "tr":
        if (this.table?.row !== undefined) {
          this.table.rows.push(this.table.row);
          this.table.row = undefined;
        }
        return;
      case "table":
        this.endBlock();
        if (this.table !== undefined) this.finishTable(this.table);
        this.table = undefined;
        return;
    }
  }

  private finishTable(table: TableState): void {
    const width = Math.max(1, ...table.rows.map((row) => row.length));
    const rows = table.rows.map((row) => [...row, ...Array<string>(width - row.length).fill("")]);
    const headers = rows.shift() ?? Array<string>(width).fill("");
    this.blocks.push({ type: "table", headers, rows });
  }

  /** Ends the text collected so far: into the open list item or table cell, or as a block. */
  endBlock(): void {
    const text = this.buffer.trim();
    const level = this.level;
    this.buffer = "";
    this.level = undefined;
    if (text === "") return;
    if (this.table?.cell !== undefined) {
      this.table.cell.push(text);
      return;
    }
    if (this.list !== undefined && this.item !== undefined) {
      this.item += this.item === "" ? text : `\n${text}`;
      return;
    }
    this.blocks.push(
      level === undefined ? { type: "paragraph", text } : { type: "heading", level, text },
    );
  }
}

const TAG = /<(\/?)([a-zA-Z][a-zA-Z0-9]*)\b(?:[^>"']|"[^"]*"|'[^']*')*>|<!--[\s\S]*?-->/g;

/** The blocks of the converter's HTML; throws the student's message for nesting and size. */
export function htmlToBlocks(html: string): DocumentBlock[] {
  if (html.length > LONGEST_HTML) fail(IMPORT_MESSAGES.wordTooLarge);
  const builder = new BlockBuilder();
  let at = 0;
  for (const match of html.matchAll(TAG)) {
    builder.text(html.slice(at, match.index));
    at = match.index + match[0].length;
    const name = match[2]?.toLowerCase();
    if (name === undefined) continue;
    if (match[1] === "/") builder.close(name);
    else builder.open(name);
  }
  builder.text(html.slice(at));
  builder.endBlock();
  return builder.blocks;
}
