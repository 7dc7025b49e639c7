// Reading Markdown of any quality (AI answers, cloud results, imported files) into the blocks of
// a result document.
import { currentLanguage, localized, type Language } from "../../i18n/language";
import { fitBlocks } from "../model/fit";
import { DOCUMENT_LIMITS } from "../model/limits";
import { buildList, type ListEntry } from "../model/lists";
import { textLocale } from "../model/locale";
import { MODEL_MESSAGES } from "../model/messages";
import type { CellAlign, DocumentBlock, TableBlock } from "../model/schema";
import { DocumentValidationError } from "../model/validate";
import { canonicalInline, replaceInlineFormulas } from "./canonical";
import { citationModeOf, type CitationMode } from "./citationMarkers";
import { escapeInline } from "./escape";
import { latexToText } from "./latex";
import {
  atxHeading,
  closesFence,
  delimiterAlign,
  indentation,
  isBlank,
  isDelimiterRow,
  isPageBreak,
  isQuoteLine,
  isSetextUnderline,
  isThematicBreak,
  listItem,
  openingFence,
  stripQuoteMarkers,
  tableCells,
} from "./lines";
import { ALERT_LABELS, MARKDOWN_MESSAGES, type AlertKind } from "./messages";
import { prepareLines, type Footnotes } from "./prepass";

const FORMULA_FOLLOWING_LINES = 39;
const MAXIMUM_LIST_DEPTH = 6;

class MarkdownReader {
  private readonly lines: string[];
  private readonly footnotes: Footnotes;
  private readonly citationMode: CitationMode;
  private language: Language | undefined;
  private readonly blocks: DocumentBlock[] = [];

  constructor(private readonly source: string) {
    const prepared = prepareLines(source);
    this.lines = prepared.lines;
    this.footnotes = prepared.footnotes;
    this.citationMode = citationModeOf(source);
  }

  /** Language of the words the reader writes itself, judged once from the whole input. */
  private documentLanguage(): Language {
    this.language ??= textLocale(this.source) ?? currentLanguage();
    return this.language;
  }

  private inline(text: string): string {
    return canonicalInline(replaceInlineFormulas(text), this.footnotes.numbers, this.citationMode);
  }

  private line(index: number): string {
    return this.lines[index] ?? "";
  }

  private isTableStart(index: number): boolean {
    return (
      this.line(index).includes("|") &&
      index + 1 < this.lines.length &&
      isDelimiterRow(this.line(index + 1))
    );
  }

  private startsBlock(index: number): boolean {
    const line = this.line(index);
    return (
      openingFence(line) !== undefined ||
      atxHeading(line) !== undefined ||
      isThematicBreak(line) ||
      isPageBreak(line) ||
      isQuoteLine(line) ||
      listItem(line) !== undefined ||
      this.isTableStart(index)
    );
  }

  read(): DocumentBlock[] {
    let index = 0;
    while (index < this.lines.length) {
      if (isBlank(this.line(index))) index += 1;
      else index = this.readBlock(index);
    }
    this.appendNotes();
    return this.blocks;
  }

  private readBlock(index: number): number {
    const line = this.line(index);
    const fence = openingFence(line);
    if (fence !== undefined) {
      let end = index + 1;
      while (end < this.lines.length && !closesFence(this.line(end), fence)) end += 1;
      this.blocks.push({
        type: "code",
        text: this.lines.slice(index + 1, end).join("\n"),
        language: fence.info.slice(0, DOCUMENT_LIMITS.language),
      });
      return Math.min(end + 1, this.lines.length);
    }
    const afterFormula = this.readDisplayFormula(index);
    if (afterFormula !== undefined) return afterFormula;
    if (isPageBreak(line)) {
      this.blocks.push({ type: "pageBreak" });
      return index + 1;
    }
    if (isThematicBreak(line)) {
      this.blocks.push({ type: "rule" });
      return index + 1;
    }
    const heading = atxHeading(line);
    if (heading !== undefined) {
      this.blocks.push({ type: "heading", level: heading.level, text: this.inline(heading.text) });
      return index + 1;
    }
    const tableStart = this.isTableStart(index);
    const quote = isQuoteLine(line);
    const item = listItem(line);
    if (
      !tableStart &&
      !quote &&
      item === undefined &&
      index + 1 < this.lines.length &&
      isSetextUnderline(this.line(index + 1))
    ) {
      this.blocks.push({ type: "heading", level: 1, text: this.inline(line.trim()) });
      return index + 2;
    }
    if (tableStart) return this.readTable(index);
    if (quote) return this.readQuote(index);
    if (item !== undefined) return this.readList(index);
    return this.readParagraph(index);
  }

  /** A formula in $$ … $$ or \[ … \] on its own lines, as a paragraph of plain text. */
  private readDisplayFormula(index: number): number | undefined {
    const text = this.line(index).trimStart();
    const opener = text.startsWith("$$") ? "$$" : text.startsWith("\\[") ? "\\[" : undefined;
    if (opener === undefined) return undefined;
    const closer = opener === "$$" ? "$$" : "\\]";
    const rest = text.slice(2).trimEnd();
    let parts: string[] | undefined;
    let end = index;
    if (rest.length >= closer.length && rest.endsWith(closer)) {
      parts = [rest.slice(0, -closer.length)];
    } else if (opener === "$$" || rest.trim() === "") {
      const last = Math.min(this.lines.length - 1, index + FORMULA_FOLLOWING_LINES);
      for (let next = index + 1; next <= last; next += 1) {
        const current = this.line(next).trimEnd();
        if (current.endsWith(closer)) {
          parts = [rest, ...this.lines.slice(index + 1, next), current.slice(0, -closer.length)];
          end = next;
          break;
        }
      }
    }
    if (parts === undefined) return undefined;
    const formula = latexToText(parts.join(" "));
    if (formula === "") return undefined;
    this.blocks.push({ type: "paragraph", text: escapeInline(formula) });
    return end + 1;
  }

  private readTable(index: number): number {
    const headers = tableCells(this.line(index));
    const delimiters = tableCells(this.line(index + 1));
    const aligns = headers.map((_, column) => delimiterAlign(delimiters[column] ?? ""));
    const width = headers.length;
    const rows: string[][] = [];
    let next = index + 2;
    while (next < this.lines.length) {
      const line = this.line(next);
      if (isBlank(line) || !line.includes("|")) break;
      const cells = tableCells(line);
      const row =
        cells.length > width
          ? [...cells.slice(0, width - 1), cells.slice(width - 1).join(" | ")]
          : [...cells, ...Array<string>(width - cells.length).fill("")];
      rows.push(row.map((cell) => this.inline(cell)));
      next += 1;
    }
    const table: TableBlock = {
      type: "table",
      headers: headers.map((cell) => this.inline(cell)),
      rows,
    };
    if (aligns.some((align) => align !== undefined)) {
      table.align = aligns.map((align): CellAlign => align ?? "left");
    }
    this.blocks.push(table);
    return next;
  }

  private readQuote(index: number): number {
    const parts: string[] = [];
    let next = index;
    while (next < this.lines.length && isQuoteLine(this.line(next))) {
      parts.push(stripQuoteMarkers(this.line(next)));
      next += 1;
    }
    let text = parts
      .join("\n")
      .replace(/\n{2,}/g, "\n")
      .trim();
    const alert = /^\[!(note|tip|important|warning|caution)\][ \t]*/i.exec(text);
    if (alert !== null) {
      const kind = alert[1]!.toLowerCase() as AlertKind;
      const label = `**${ALERT_LABELS[kind][this.documentLanguage()]}:**`;
      const rest = text.slice(alert[0].length);
      text = rest === "" || rest.startsWith("\n") ? label + rest : `${label} ${rest}`;
    }
    text = this.inline(text);
    if (text !== "") this.blocks.push({ type: "quote", text });
    return next;
  }

  private readList(index: number): number {
    const first = listItem(this.line(index))!;
    const ordered = first.numbered;
    const indents = [first.indent];
    const entries: ListEntry[] = [];
    let start: number | undefined;
    let next = index;
    const lastEntry = () => entries[entries.length - 1]!;
    while (next < this.lines.length) {
      const line = this.line(next);
      if (isBlank(line)) {
        let following = next + 1;
        while (following < this.lines.length && isBlank(this.line(following))) following += 1;
        if (following >= this.lines.length) break;
        const upcoming = this.line(following);
        if (!isThematicBreak(upcoming) && listItem(upcoming) !== undefined) {
          next = following;
          continue;
        }
        if (
          indentation(upcoming).width >= first.indent + 2 &&
          !this.startsBlock(following) &&
          entries.length > 0
        ) {
          lastEntry().text += `\n${upcoming.trim()}`;
          next = following + 1;
          continue;
        }
        break;
      }
      if (isThematicBreak(line)) break;
      const item = listItem(line);
      if (item !== undefined) {
        while (indents.length > 1 && item.indent < indents[indents.length - 1]!) indents.pop();
        if (
          item.indent >= indents[indents.length - 1]! + 2 &&
          indents.length < MAXIMUM_LIST_DEPTH
        ) {
          indents.push(item.indent);
        }
        const level = indents.length - 1;
        if (level === 0 && item.numbered !== ordered) break;
        entries.push(this.entry(item.text, level, item.numbered));
        if (start === undefined && level === 0 && item.number !== undefined) start = item.number;
        next += 1;
        continue;
      }
      if (this.startsBlock(next)) break;
      lastEntry().text += ` ${line.trim()}`;
      next += 1;
    }
    const inlineEntries = entries.map((entry) => ({ ...entry, text: this.inline(entry.text) }));
    this.blocks.push(buildList(ordered, inlineEntries, ordered ? start : undefined));
    return next;
  }

  private entry(text: string, level: number, numbered: boolean): ListEntry {
    if (numbered) return { text, level, marker: "number" };
    const box = /^\[([ xX])\](?:\s+|$)/.exec(text);
    if (box === null) return { text, level, marker: "bullet" };
    return { text: text.slice(box[0].length), level, marker: box[1] === " " ? "todo" : "done" };
  }

  private readParagraph(index: number): number {
    const parts = [this.line(index).trim()];
    let next = index + 1;
    while (next < this.lines.length && !isBlank(this.line(next)) && !this.startsBlock(next)) {
      parts.push(this.line(next).trim());
      next += 1;
    }
    const text = parts.join("\n").replace(/<br\s*\/?>/gi, "\n");
    this.blocks.push({ type: "paragraph", text: this.inline(text) });
    return next;
  }

  /** Footnotes go to the end, under a notes heading, as a numbered list. */
  private appendNotes(): void {
    const notes = this.footnotes.texts;
    if (notes.length === 0) return;
    const language = this.documentLanguage();
    this.blocks.push({ type: "heading", level: 2, text: MARKDOWN_MESSAGES.notes[language] });
    const entries = notes.map((note): ListEntry => ({
      text: note === "" ? "–" : this.inline(note),
      level: 0,
      marker: "number",
    }));
    this.blocks.push(buildList(true, entries, 1));
  }
}

/** The index of the block at which the blocks' JSON passes the one-million-character limit. */
function oversizedBlock(blocks: readonly DocumentBlock[]): number | undefined {
  let length = 0;
  for (let index = 0; index < blocks.length; index += 1) {
    length += JSON.stringify(blocks[index]).length;
    if (length > DOCUMENT_LIMITS.json) return index;
  }
  return undefined;
}

/** The blocks of a result document read from Markdown text, fitted into the limits. */
export function parseMarkdown(text: string): DocumentBlock[] {
  if (text.length > DOCUMENT_LIMITS.json) {
    throw new DocumentValidationError(localized(MARKDOWN_MESSAGES.tooLarge));
  }
  const blocks = fitBlocks(new MarkdownReader(text).read());
  const oversized = oversizedBlock(blocks);
  if (oversized !== undefined) {
    throw new DocumentValidationError(localized(MODEL_MESSAGES.tooLarge), oversized);
  }
  return blocks;
}
