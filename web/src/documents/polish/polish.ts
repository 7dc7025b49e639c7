// Polishing a result before it is shown or written: model chatter around the content goes,
// pseudo-headings become headings, and the text gets the typography of its language. The input
// is never changed; changed blocks are copies.
import { markerNumbers, withoutMarkers } from "../markdown/citationMarkers";
import type { Language } from "../../i18n/language";
import { readChart } from "../charts/read";
import { plainInline } from "../editor/parseInline";
import { documentLocale, textLocale } from "../model/locale";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { replaceEmoji } from "./emoji";
import { INTRO_PHRASE, TOC_HEADINGS, isChatterText, type ChatterMode } from "./phrases";
import { cleanHeadingText } from "./headingText";
import { isEmptyOfContent, textKey } from "./text";
import { nonBreakingSpaces, typography, widowControl } from "./typography";

export { cleanHeadingText } from "./headingText";
export { withoutModelSourcesList, withoutStoredModelList } from "./modelSources";

export type PolishOptions = {
  locale?: Language;
  sources?: number;
  sourceLabels?: readonly string[];
};

function blockTexts(blocks: readonly DocumentBlock[]): string[] {
  return blocks.flatMap((block) => {
    if (block.type === "list") return block.items;
    if (block.type === "heading" || block.type === "paragraph" || block.type === "quote")
      return [block.text];
    return [];
  });
}

function isChatter(block: DocumentBlock | undefined, mode: ChatterMode): boolean {
  if (block === undefined || (block.type !== "paragraph" && block.type !== "quote")) return false;
  return isChatterText(block.text, mode);
}

function headingKey(block: DocumentBlock): string {
  return block.type === "heading" ? cleanHeadingText(block.text).toLowerCase() : "";
}

function matchesTitle(heading: DocumentBlock, title: string): boolean {
  if (heading.type !== "heading" || heading.level > 2) return false;
  const a = textKey(heading.text);
  const b = textKey(title);
  if (a !== "" && b !== "") {
    if (a === b) return true;
    const [shorter, longer] = a.length <= b.length ? [a, b] : [b, a];
    if (longer.includes(shorter) && shorter.length >= 0.7 * longer.length) return true;
  }
  if (heading.level === 1) {
    const words =
      plainInline(title)
        .toLowerCase()
        .match(/[\p{L}\p{N}]{3,}/gu) ?? [];
    if (words.length >= 2) {
      const headingWords = new Set(
        plainInline(heading.text)
          .toLowerCase()
          .match(/[\p{L}\p{N}]{3,}/gu) ?? [],
      );
      const found = words.filter((word) => headingWords.has(word)).length;
      if (found >= 0.6 * words.length) return true;
    }
  }
  return false;
}

function withoutTableOfContents(blocks: DocumentBlock[]): DocumentBlock[] {
  for (let index = 0; index < blocks.length - 1; index += 1) {
    const block = blocks[index]!;
    const list = blocks[index + 1]!;
    if (block.type !== "heading" || list.type !== "list" || !TOC_HEADINGS.has(headingKey(block)))
      continue;
    const laterKeys = blocks
      .slice(index + 2)
      .flatMap((later) => (later.type === "heading" ? [textKey(later.text)] : []));
    const matching = list.items.filter((item) => {
      const key = textKey(item.replace(/^\s*\d+[.)]\s*/, ""));
      return (
        key !== "" &&
        laterKeys.some(
          (later) => later !== "" && (later === key || later.includes(key) || key.includes(later)),
        )
      );
    }).length;
    if (matching >= 0.6 * list.items.length) {
      blocks.splice(index, 2);
      index -= 1;
    }
  }
  return blocks;
}

const BOLD_LABEL = /^\*\*([^*\n]{2,80}?)(:?)\*\*(:?)$/;

function labelOf(block: DocumentBlock, next: DocumentBlock | undefined): string | undefined {
  if (block.type !== "paragraph" || next === undefined || next.type === "heading") return undefined;
  const text = block.text.trim();
  const bold = BOLD_LABEL.exec(text);
  if (bold !== null && !(bold[2] === ":" && bold[3] === ":")) return bold[1]!;
  if (next.type !== "list" && next.type !== "table") return undefined;
  const plain = plainInline(text).trim();
  if (!text.endsWith(":") || markerNumbers(text).length > 0) return undefined;
  if (plain.split(/\s+/).length > 7 || /[.!?]\s/.test(plain) || INTRO_PHRASE.test(plain))
    return undefined;
  return text.replace(/:$/, "").replace(/^\*\*/, "").replace(/\*\*$/, "").replace(/:$/, "");
}

function polishText(text: string, language: Language): string {
  return widowControl(nonBreakingSpaces(typography(replaceEmoji(text), language)));
}

// A cell that a spreadsheet would read as a formula (=HYPERLINK("…","…")) keeps its characters.
const FORMULA_LIKE = /^\s*[=+\-@]/;

// Data in a cell: digits joined by hyphens, slashes or dots (030-1234, 1-2, 12/24, 1.2.3).
const DATA_TOKEN = /(?<![\p{L}\p{N}])\d+(?:[-/.]\d+)+(?![\p{L}\p{N}])/gu;
// Stand-ins for the data tokens while the typography runs; a cell that already holds one of
// these private characters keeps its characters.
const STAND_IN_FIRST = 0xe100;
const STAND_IN_LAST = 0xe8ff;
const STAND_INS = /[\ue100-\ue8ff]/gu;
const HAS_STAND_IN = /[\ue100-\ue8ff]/u;

function cellText(text: string, language: Language): string {
  if (FORMULA_LIKE.test(text)) return text;
  const emojiless = replaceEmoji(text);
  if (HAS_STAND_IN.test(emojiless)) return emojiless;
  const tokens: string[] = [];
  const held = emojiless.replace(DATA_TOKEN, (token) => {
    tokens.push(token);
    return String.fromCodePoint(STAND_IN_FIRST + tokens.length - 1);
  });
  if (tokens.length > STAND_IN_LAST - STAND_IN_FIRST + 1) return emojiless;
  return typography(held, language).replace(
    STAND_INS,
    (standIn) => tokens[standIn.codePointAt(0)! - STAND_IN_FIRST] ?? standIn,
  );
}

function isStructural(block: DocumentBlock | undefined): boolean {
  return block?.type === "rule" || block?.type === "pageBreak";
}

function withoutEmptyHeadings(blocks: DocumentBlock[]): DocumentBlock[] {
  if (!blocks.some((block) => block.type !== "heading" && !isStructural(block))) return blocks;
  const result: DocumentBlock[] = [];
  blocks.forEach((block, index) => {
    if (block.type === "heading") {
      let next = index + 1;
      while (next < blocks.length && isStructural(blocks[next])) next += 1;
      const following = blocks[next];
      const blank = plainInline(block.text).trim() === "";
      const nothingAfter = following === undefined;
      const swallowed =
        following?.type === "heading" &&
        (following.level <= block.level || textKey(following.text) === textKey(block.text));
      if (blank || nothingAfter || swallowed) return;
    }
    result.push(block);
  });
  return result;
}

function withoutStrayRules(blocks: DocumentBlock[]): DocumentBlock[] {
  return blocks.filter((block, index) => {
    if (block.type !== "rule") return true;
    const before = blocks[index - 1];
    const after = blocks[index + 1];
    if (before === undefined || after === undefined) return false;
    if (before.type === "rule" || before.type === "heading") return false;
    if ((after.type === "heading" && after.level <= 3) || after.type === "pageBreak") return false;
    return true;
  });
}

export function polishBlocks(
  input: readonly DocumentBlock[],
  title: string,
  options: PolishOptions = {},
): DocumentBlock[] {
  const language = options.locale ?? textLocale(blockTexts(input).join(" ")) ?? "de";
  const sources = options.sources ?? 0;
  let blocks = [...input];

  for (let round = 0; round < 3 && isChatter(blocks[0], "lead"); round += 1) blocks.shift();

  let notes: DocumentBlock[] = [];
  const heading = blocks[blocks.length - 2];
  if (
    heading?.type === "heading" &&
    /^(?:anmerkungen|notes)$/i.test(heading.text.trim()) &&
    blocks[blocks.length - 1]?.type === "list"
  ) {
    notes = blocks.splice(blocks.length - 2, 2);
  }
  for (let round = 0; round < 4 && blocks.length > 1; round += 1) {
    while (blocks.length > 1 && blocks[blocks.length - 1]!.type === "rule") blocks.pop();
    if (blocks.length > 1 && isChatter(blocks[blocks.length - 1], "tail")) blocks.pop();
    else break;
  }
  blocks.push(...notes);

  if (blocks[0] !== undefined && matchesTitle(blocks[0], title)) blocks.shift();

  blocks = blocks.filter((block) => {
    if (block.type === "code" && block.language === "chart")
      return readChart(block.text, language) !== undefined;
    if (block.type === "paragraph" || block.type === "quote") return !isEmptyOfContent(block.text);
    return true;
  });
  blocks = withoutTableOfContents(blocks);

  const strip = sources === 0 ? withoutMarkers : (text: string) => text;
  blocks = blocks.map((block, index): DocumentBlock => {
    switch (block.type) {
      case "heading":
        return { ...block, text: typography(cleanHeadingText(strip(block.text)), language) };
      case "paragraph": {
        const label = labelOf(block, blocks[index + 1]);
        if (label !== undefined) {
          return {
            type: "heading",
            level: 4,
            text: typography(cleanHeadingText(strip(label)), language),
          };
        }
        return { ...block, text: polishText(strip(block.text), language) };
      }
      case "quote":
        return { ...block, text: polishText(strip(block.text), language) };
      case "list":
        return { ...block, items: block.items.map((item) => polishText(strip(item), language)) };
      case "table":
        return {
          ...block,
          headers: block.headers.map((cell) => cellText(strip(cell), language)),
          rows: block.rows.map((row) => row.map((cell) => cellText(strip(cell), language))),
        };
      default:
        return block;
    }
  });
  return withoutStrayRules(withoutEmptyHeadings(blocks));
}

export function polishDocument(
  document: Pick<TavroDocument, "title" | "blocks" | "sourceRefs">,
): DocumentBlock[] {
  return polishBlocks(document.blocks, document.title, {
    locale: documentLocale(document),
    sources: document.sourceRefs.length,
    sourceLabels: document.sourceRefs.map((reference) => reference.label),
  });
}
