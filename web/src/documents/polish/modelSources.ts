// The sources list a model writes into its answer beside Tavro's own. Two readings: as an
// answer arrives every line is the model's, so its list is recognised in whatever form it takes
// (a heading, a bold or plain label, label and entries in one paragraph, an unheaded list of
// the sources at the end); a result stored before that gives up at most a sources heading and
// the list right under it, and only when nothing of it could be a line the student added.
import { markerNumbers } from "../markdown/citationMarkers";
import { plainInline } from "../editor/parseInline";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { cleanHeadingText } from "./headingText";
import { SOURCES_HEADINGS, isChatterText } from "./phrases";
import { textKey } from "./text";

// What may stand before an entry's name: bullets, numbers ("1.", "[1]"), markers ("[S1]",
// "[S1]:"), emphasis.
const ENTRY_LEAD =
  /^(?:[-*+•]\s+|\d{1,3}[.)]\s+|\[S?\d{1,3}\]:?\s*|\*{1,3}(?=\S)|_{1,2}(?=\S)|\s+)*/;
const LEADING_MARKER = /^\[S\d{1,3}\](?!\()/;
// "[1] …": a numbered entry as reference lists write it.
const LEADING_NUMBER = /^\[\d{1,3}\]\s/;
// Longest entry line without a marker that a source's name makes an entry; longer is prose.
const ENTRY_WORDS = 12;
// A sentence ends inside: ". ", "! " or "? " before a capital letter.
const SENTENCE_END = /[.!?]["“”„»«)]?\s+\p{Lu}/u;
// Words besides a source's name that an entry of a stored list may hold: a page, a quote's
// punctuation ("skript.pdf, S. 2", "notiz.txt (Seite 3)").
const PAGE_WORDS =
  /\b(?:s|p|pp|seite|seiten|page|pages|bd|vol|nr|no)\b\.?\s*\d+(?:\s*[–-]\s*\d+)?/giu;
const EXTRA_WORDS = 3;
const LABEL_PREFIX = /^S(\d{1,3}) · /;
// Labels that announce the sources in a few words ("Verwendete Quellen", "Used sources").
const SOURCES_LABEL =
  /^(?:(?:verwendete|genutzte|benutzte|zitierte|used|cited)\s+)?(?:quellen|quellenangaben|literatur|sources|references)$/u;

/** The key of a heading or label: its clean text, without emphasis and colon, in small letters. */
function labelKey(text: string): string {
  return cleanHeadingText(cleanHeadingText(text).replace(/^\*+|\*+$/g, ""))
    .replace(/\s+/g, " ")
    .toLowerCase();
}

function isSourcesKey(key: string): boolean {
  return SOURCES_HEADINGS.has(key) || SOURCES_LABEL.test(key);
}

function isSourcesHeading(block: DocumentBlock): block is DocumentBlock & { type: "heading" } {
  return block.type === "heading" && isSourcesKey(labelKey(block.text));
}

/** A label line ("**Quellen:**", "Sources:", "**Sources**:", "Quellen"). */
function isSourcesLabel(line: string): boolean {
  const trimmed = line.trim();
  if (trimmed === "" || trimmed.includes("\n") || markerNumbers(trimmed).length > 0) return false;
  return isSourcesKey(labelKey(trimmed));
}

type Named = {
  /** The indices of the references a text names by a source's name. */
  names: (text: string) => number[];
  /** The text without the names of the sources it names. */
  withoutNames: (text: string) => string;
};

function sourceNames(labels: readonly string[]): Named {
  const named = labels.map((label) => {
    const name = label.replace(LABEL_PREFIX, "").trim();
    const stem = name.replace(/\.[\p{L}\p{N}]{1,5}$/u, "");
    return {
      name,
      stem: textKey(stem),
      words: new Set(name.toLowerCase().match(/[\p{L}\p{N}]{4,}/gu) ?? []),
    };
  });
  const names = (text: string) => {
    const key = textKey(text);
    const words = new Set(text.toLowerCase().match(/[\p{L}\p{N}]{4,}/gu) ?? []);
    const found: number[] = [];
    named.forEach((label, index) => {
      const needed = Math.min(2, label.words.size);
      const byWords =
        needed > 0 && [...label.words].filter((word) => words.has(word)).length >= needed;
      const byStem = label.stem.length >= 3 && key.includes(label.stem);
      if (byWords || byStem) found.push(index);
    });
    return found;
  };
  const withoutNames = (text: string) => {
    let rest = plainInline(text);
    for (const label of named) {
      for (const part of [label.name, label.name.replace(/\.[\p{L}\p{N}]{1,5}$/u, "")]) {
        if (part.length < 3) continue;
        const at = rest.toLowerCase().indexOf(part.toLowerCase());
        if (at >= 0) rest = `${rest.slice(0, at)} ${rest.slice(at + part.length)}`;
      }
      for (const word of label.words) rest = rest.replace(new RegExp(`${word}`, "giu"), " ");
    }
    return rest;
  };
  return { names, withoutNames };
}

function wordCount(text: string): number {
  return (plainInline(text).match(/[\p{L}\p{N}]+/gu) ?? []).length;
}

function blockLines(block: DocumentBlock): string[] | undefined {
  if (block.type === "list") return block.items;
  if (block.type === "paragraph" || block.type === "quote")
    return block.text.split("\n").filter((line) => line.trim() !== "");
  return undefined;
}

// ---- As an answer arrives: every line is the model's ----

type ArrivalEntries = {
  listEntry: (item: string) => boolean;
  lineEntry: (line: string) => boolean;
  /** An entry of a list that no heading or label announces: a source's name and little else. */
  bareEntry: (item: string) => boolean;
};

function arrivalEntries(named: Named): ArrivalEntries {
  const namesSource = (text: string) => named.names(text).length > 0;
  const short = (text: string) =>
    wordCount(text) <= ENTRY_WORDS && !SENTENCE_END.test(plainInline(text));
  // A list item is an entry when it cites or names a source or is numbered as references are;
  // a paragraph line only when it begins with its marker or number, or names a source in a few
  // words: a sentence that cites a source is the text's own.
  const listEntry = (item: string) =>
    markerNumbers(item).length > 0 || LEADING_NUMBER.test(item.trim()) || namesSource(item);
  const lineEntry = (line: string) => {
    const trimmed = line.trim();
    if (LEADING_NUMBER.test(trimmed.replace(/^[-*+•]\s+|^\*{1,3}/, ""))) return true;
    if (markerNumbers(line).length > 0)
      return LEADING_MARKER.test(
        trimmed.replace(/^(?:[-*+•]\s+|\d{1,3}[.)]\s+|\*{1,3}|_{1,2})*/, ""),
      );
    return namesSource(line) && short(line);
  };
  const bareEntry = (item: string) => {
    const text = item.trim().replace(ENTRY_LEAD, "");
    return namesSource(text) && short(text) && wordCount(named.withoutNames(text)) <= 6;
  };
  return { listEntry, lineEntry, bareEntry };
}

function isArrivalEntry(block: DocumentBlock, entries: ArrivalEntries): boolean {
  const lines = blockLines(block);
  if (lines === undefined || lines.length === 0) return false;
  return block.type === "list" ? lines.every(entries.listEntry) : lines.every(entries.lineEntry);
}

/** The end of the entries from `from`: lower headings among them, none left dangling after. */
function entriesEnd(
  blocks: readonly DocumentBlock[],
  from: number,
  level: number,
  entries: ArrivalEntries,
): { end: number; count: number } {
  let end = from;
  let count = 0;
  while (end < blocks.length) {
    const block = blocks[end]!;
    if (block.type === "heading" && block.level > level) end += 1;
    else if (isArrivalEntry(block, entries)) {
      end += 1;
      count += 1;
    } else break;
  }
  // A lower heading with nothing of the list after it heads what follows.
  while (end > from && blocks[end - 1]!.type === "heading") end -= 1;
  return { end, count };
}

/** The first sources list at or after `from`, announced by a heading or a label. */
function announcedList(
  blocks: readonly DocumentBlock[],
  from: number,
  entries: ArrivalEntries,
): { start: number; end: number; replacement?: DocumentBlock } | undefined {
  for (let index = from; index < blocks.length; index += 1) {
    const block = blocks[index]!;
    if (isSourcesHeading(block)) {
      const { end, count } = entriesEnd(blocks, index + 1, block.level, entries);
      if (count > 0) return { start: index, end };
      continue;
    }
    if (block.type !== "paragraph") continue;
    const [first = "", ...rest] = block.text.split("\n").filter((line) => line.trim() !== "");
    if (!isSourcesLabel(first)) continue;
    // The label with its entries in one paragraph, then perhaps more entries.
    if (rest.length > 0) {
      if (!rest.every(entries.lineEntry)) continue;
      const { end } = entriesEnd(blocks, index + 1, 6, entries);
      return { start: index, end };
    }
    const { end, count } = entriesEnd(blocks, index + 1, 6, entries);
    if (count > 0) return { start: index, end };
  }
  return undefined;
}

/** A list of the sources' names closing the answer (tail chatter and rules may follow). */
function closingList(blocks: readonly DocumentBlock[], entries: ArrivalEntries): number {
  let last = blocks.length - 1;
  while (
    last > 0 &&
    (blocks[last]!.type === "rule" ||
      (blocks[last]!.type === "paragraph" &&
        isChatterText((blocks[last] as { text: string }).text, "tail")))
  )
    last -= 1;
  const block = blocks[last];
  if (last < 1 || block?.type !== "list" || block.items.length === 0) return -1;
  return block.items.every(entries.bareEntry) ? last : -1;
}

/**
 * The answer's blocks without the sources list the AI wrote itself, when the document keeps
 * its own sources list: every view and file prints only that one. Taken once, as the answer
 * arrives, when every line is the model's: in any form the model writes it, and every one of
 * them. `givenNames` are the names of the sources the run was given, which the model may list
 * without citing them. Without references of Tavro's, the model's list is the only one and
 * stays.
 */
export function withoutModelSourcesList(
  document: Pick<TavroDocument, "blocks" | "sourceRefs">,
  givenNames: readonly string[] = [],
): DocumentBlock[] {
  const blocks = [...document.blocks];
  if (document.sourceRefs.length === 0) return blocks;
  const labels = [...document.sourceRefs.map((reference) => reference.label), ...givenNames];
  const entries = arrivalEntries(sourceNames(labels));
  let from = 0;
  for (let found = announcedList(blocks, from, entries); found !== undefined;) {
    blocks.splice(found.start, found.end - found.start);
    from = found.start;
    found = announcedList(blocks, from, entries);
  }
  const closing = closingList(blocks, entries);
  if (closing > 0) blocks.splice(closing, 1);
  return blocks;
}

// ---- A result stored before the list was taken on arrival ----

/**
 * The stored result's blocks without the model's sources heading and the one list right under
 * it, when every entry of that list is a source's name (with its marker and page) and each
 * names another of the result's references. Anything else may hold a line the student added,
 * and then nothing is taken: never a paragraph, a lower heading or what follows the list.
 */
export function withoutStoredModelList(
  document: Pick<TavroDocument, "blocks" | "sourceRefs">,
): DocumentBlock[] {
  const blocks = [...document.blocks];
  const labels = document.sourceRefs.map((reference) => reference.label);
  if (labels.length === 0) return blocks;
  const start = blocks.findIndex(isSourcesHeading);
  if (start < 0 || blocks.slice(start + 1).some(isSourcesHeading)) return blocks;
  const list = blocks[start + 1];
  const lines = list === undefined ? undefined : blockLines(list);
  if (lines === undefined || lines.length === 0 || lines.length > labels.length) return blocks;
  const named = sourceNames(labels);
  const markers = labels.map((label) => LABEL_PREFIX.exec(label)?.[1]);
  const taken = new Set<number>();
  for (const line of lines) {
    const text = plainInline(line.trim()).replace(/^[-*+•]\s+|^\d{1,3}[.)]\s+/, "");
    const marker = /^\[S(\d{1,3})\]:?\s*/.exec(text);
    const rest = text.slice(marker?.[0].length ?? 0);
    if (markerNumbers(rest).length > 0 || SENTENCE_END.test(rest)) return blocks;
    const extra = named.withoutNames(rest).replace(PAGE_WORDS, " ");
    if (wordCount(extra) > EXTRA_WORDS) return blocks;
    const candidates = named
      .names(rest)
      .filter((index) => marker === null || markers[index] === marker[1]);
    const free = candidates.find((index) => !taken.has(index));
    if (free === undefined) return blocks;
    taken.add(free);
  }
  blocks.splice(start, 2);
  return blocks;
}
