// The pass over the lines before blocks are recognised: unwrapping an answer fenced as Markdown,
// admonitions as quotes, footnote definitions, bullet characters as list markers.
import { closesFence, openingFence, type Fence } from "./lines";

export type Footnotes = {
  /** Footnote label → its number. */
  numbers: Map<string, number>;
  /** Footnote texts in number order. */
  texts: string[];
};

export type PreparedLines = { lines: string[]; footnotes: Footnotes };

const MARKDOWN_INFO = new Set(["markdown", "md", "gfm", "mdx"]);
const SMALL_HEADING = /^ {0,3}#{1,3}(?:[ \t]|$)/;

/**
 * The opening and closing line of a Markdown fence around an answer written as a document (it
 * holds a heading of level 1 to 3), which the reader reads as if it were not there.
 */
export function markdownWrapper(lines: readonly string[]): [number, number] | undefined {
  const start = lines.findIndex((line) => {
    const fence = openingFence(line);
    return fence !== undefined && MARKDOWN_INFO.has(fence.info.toLowerCase());
  });
  if (start < 0) return undefined;
  const fence = openingFence(lines[start]!)!;
  let end = lines.length - 1;
  while (end > start && !closesFence(lines[end]!, fence)) end -= 1;
  if (end <= start) return undefined;
  const holdsHeading = lines.slice(start + 1, end).some((line) => SMALL_HEADING.test(line));
  return holdsHeading ? [start, end] : undefined;
}

/** An answer wrapped whole in a Markdown fence is read as if the fence were not there. */
function unwrapMarkdownFence(lines: string[]): void {
  const wrapper = markdownWrapper(lines);
  if (wrapper === undefined) return;
  lines.splice(wrapper[1], 1);
  lines.splice(wrapper[0], 1);
}

/** Calls `visit` for every line outside fenced code; lines inside are kept as they are. */
function rewriteOutsideCode(
  lines: readonly string[],
  visit: (index: number, output: string[]) => number,
): string[] {
  const output: string[] = [];
  let fence: Fence | undefined;
  let index = 0;
  while (index < lines.length) {
    const line = lines[index]!;
    if (fence !== undefined) {
      output.push(line);
      if (closesFence(line, fence)) fence = undefined;
      index += 1;
      continue;
    }
    fence = openingFence(line);
    if (fence !== undefined) {
      output.push(line);
      index += 1;
      continue;
    }
    index = visit(index, output);
  }
  return output;
}

const ADMONITION_KINDS: Record<string, string> = {};
for (const [kind, words] of Object.entries({
  NOTE: "note info abstract summary tldr question faq example quote remember merke hinweis",
  TIP: "tip hint success check done tipp",
  IMPORTANT: "important wichtig",
  WARNING: "warning attention achtung",
  CAUTION: "caution danger error failure fail bug vorsicht",
})) {
  for (const word of words.split(" ")) ADMONITION_KINDS[word] = kind;
}

const ADMONITION_INDENTED = /^(?:!!!|\?\?\?\+?)[ \t]*([A-Za-zÄÖÜäöüß]+)(?:[ \t]+"([^"]*)")?[ \t]*$/;
const ADMONITION_FENCED = /^:::[ \t]*([A-Za-zÄÖÜäöüß]+)(.*)$/;

function isIndented(line: string | undefined): boolean {
  return line !== undefined && (line.startsWith("    ") || line.startsWith("\t"));
}

function quoteLines(kind: string, title: string | undefined, body: readonly string[]): string[] {
  let heading = (title ?? "").trim();
  if (heading.startsWith("[") && heading.endsWith("]")) heading = heading.slice(1, -1).trim();
  const alert = ADMONITION_KINDS[kind.toLowerCase()] ?? "NOTE";
  const first = heading === "" ? `> [!${alert}]` : `> **${heading}:**`;
  return [first, ...body.map((line) => `> ${line}`), ""];
}

/** Admonition blocks in their two common forms become quotes opened by a title or alert marker. */
function admonitionsToQuotes(lines: readonly string[]): string[] {
  return rewriteOutsideCode(lines, (index, output) => {
    const line = lines[index]!;
    const indented = ADMONITION_INDENTED.exec(line);
    if (indented !== null) {
      const body: string[] = [];
      let next = index + 1;
      while (next < lines.length) {
        const current = lines[next]!;
        if (isIndented(current)) {
          body.push(current.startsWith("\t") ? current.slice(1) : current.slice(4));
          next += 1;
          continue;
        }
        if (current.trim() !== "") break;
        // Blank lines belong to the body only when it goes on after them.
        let after = next;
        while (after < lines.length && lines[after]!.trim() === "") after += 1;
        if (!isIndented(lines[after])) break;
        for (; next < after; next += 1) body.push("");
      }
      output.push(...quoteLines(indented[1]!, indented[2], body));
      return next;
    }
    const fenced = ADMONITION_FENCED.exec(line);
    if (fenced !== null) {
      let end = index + 1;
      while (end < lines.length && lines[end]!.trim() !== ":::") end += 1;
      output.push(...quoteLines(fenced[1]!, fenced[2], lines.slice(index + 1, end)));
      return Math.min(end + 1, lines.length);
    }
    output.push(line);
    return index + 1;
  });
}

const FOOTNOTE_DEFINITION = /^ {0,3}\[\^([^\s\]]{1,40})\]:[ \t]*(.*)$/;
const FOOTNOTE_CONTINUATION = /^(?: {2}|\t)/;

type Definition = { label: string; text: string };

function takeFootnoteDefinitions(lines: readonly string[], definitions: Definition[]): string[] {
  return rewriteOutsideCode(lines, (index, output) => {
    const line = lines[index]!;
    const match = FOOTNOTE_DEFINITION.exec(line);
    if (match === null) {
      output.push(line);
      return index + 1;
    }
    const parts = [match[2]!.trim()];
    let next = index + 1;
    while (next < lines.length) {
      const current = lines[next]!;
      if (!FOOTNOTE_CONTINUATION.test(current) || current.trim() === "") break;
      parts.push(current.trim());
      next += 1;
    }
    definitions.push({ label: match[1]!, text: parts.filter((part) => part !== "").join(" ") });
    return next;
  });
}

const BULLET_LINE = /^([ \t]*)[•◦▪▸►‣⁃∙·]\s+/;
const DASH_LINE = /^([ \t]*)[–—]\s+/;

/** Bullet characters become list markers; dashes only when a neighbouring line has one too. */
function bulletCharactersToMarkers(lines: readonly string[]): string[] {
  const dashed = lines.map((line) => DASH_LINE.test(line));
  return rewriteOutsideCode(lines, (index, output) => {
    const line = lines[index]!;
    const bullet = BULLET_LINE.exec(line);
    if (bullet !== null) {
      output.push(`${bullet[1]}- ${line.slice(bullet[0].length)}`);
    } else if (
      dashed[index] === true &&
      (dashed[index - 1] === true || dashed[index + 1] === true)
    ) {
      const dash = DASH_LINE.exec(line)!;
      output.push(`${dash[1]}- ${line.slice(dash[0].length)}`);
    } else output.push(line);
    return index + 1;
  });
}

const FOOTNOTE_REFERENCE = /\[\^([^\s\]]{1,40})\](?!:)/g;

/** Referenced footnotes in order of first reference, then unreferenced ones as defined. */
function numberFootnotes(lines: readonly string[], definitions: readonly Definition[]): Footnotes {
  const texts = new Map<string, string>();
  for (const { label, text } of definitions) if (!texts.has(label)) texts.set(label, text);
  const numbers = new Map<string, number>();
  if (texts.size === 0) return { numbers, texts: [] };
  rewriteOutsideCode(lines, (index) => {
    for (const match of lines[index]!.matchAll(FOOTNOTE_REFERENCE)) {
      const label = match[1]!;
      if (texts.has(label) && !numbers.has(label)) numbers.set(label, numbers.size + 1);
    }
    return index + 1;
  });
  for (const label of texts.keys()) if (!numbers.has(label)) numbers.set(label, numbers.size + 1);
  const ordered = [...numbers.entries()].sort((a, b) => a[1] - b[1]);
  return { numbers, texts: ordered.map(([label]) => texts.get(label)!) };
}

export function prepareLines(text: string): PreparedLines {
  const lines = text.replace(/\r\n?/g, "\n").split("\n");
  unwrapMarkdownFence(lines);
  const definitions: Definition[] = [];
  const withQuotes = admonitionsToQuotes(lines);
  const withoutDefinitions = takeFootnoteDefinitions(withQuotes, definitions);
  const result = bulletCharactersToMarkers(withoutDefinitions);
  return { lines: result, footnotes: numberFootnotes(result, definitions) };
}
