// Random documents for property tests: texts in the canonical inline format (as the editor
// writes them) and block shapes that both the Markdown writer and the editor can carry.
import fc from "fast-check";
import { inlineMarkdown } from "../editor/fromEditor";
import type { EditorInlineNode, EditorMark } from "../editor/types";
import { buildList, type ListEntry } from "../model/lists";
import type { DocumentBlock, TavroDocument } from "../model/schema";

// Letters first, so that no text line can be mistaken for the start of another block.
const LETTERS = [..."abcxyzÄß"];
const TEXT_CHARACTERS = [...LETTERS, ..." 019.,:;!?-*`[]\\"];
const CODE_CHARACTERS = [...TEXT_CHARACTERS, "(", ")", "#", "_", "$", "<", "|"];
const ADDRESSES = [
  "https://example.org/a",
  "http://example.org/a_(b)",
  "https://example.org/(open",
  "https://example.org/close)",
];

const word = (characters: string[], minLength = 1) =>
  fc.string({ unit: fc.constantFrom(...characters), minLength, maxLength: 8 });

const marks: fc.Arbitrary<EditorMark[]> = fc
  .record({
    bold: fc.boolean(),
    italic: fc.boolean(),
    code: fc.boolean(),
    href: fc.option(fc.constantFrom(...ADDRESSES), { nil: undefined }),
  })
  .map(({ bold, italic, code, href }) => {
    const list: EditorMark[] = [];
    if (bold) list.push({ type: "bold" });
    if (italic) list.push({ type: "italic" });
    if (code) list.push({ type: "code" });
    if (href !== undefined) list.push({ type: "link", attrs: { href } });
    return list;
  });

const textNode: fc.Arbitrary<EditorInlineNode> = marks.chain((list) =>
  word(list.some((mark) => mark.type === "code") ? CODE_CHARACTERS : TEXT_CHARACTERS).map(
    (text): EditorInlineNode =>
      list.length === 0 ? { type: "text", text } : { type: "text", text, marks: list },
  ),
);

const citation: fc.Arbitrary<EditorInlineNode> = fc
  .integer({ min: 1, max: 999 })
  .map((number) => ({ type: "text", text: ` [S${number}]` }));

/** Inline nodes in the canonical format, optionally with line breaks. */
export function inlineNodes(breaks: boolean): fc.Arbitrary<EditorInlineNode[]> {
  const parts: fc.Arbitrary<EditorInlineNode>[] = [textNode, citation];
  if (breaks) parts.push(fc.constant<EditorInlineNode>({ type: "hardBreak" }));
  return fc.array(fc.oneof(...parts), { maxLength: 6 });
}

/** A canonical inline text whose lines start with a letter and have no space at their ends. */
function inlineText(breaks: boolean): fc.Arbitrary<string> {
  return fc
    .tuple(word(LETTERS), inlineNodes(breaks), word(LETTERS))
    .map(([head, nodes, tail]) =>
      inlineMarkdown([
        { type: "text", text: head },
        { type: "text", text: " " },
        ...nodes,
        { type: "text", text: ` ${tail}` },
      ]),
    )
    .filter((text) =>
      text.split("\n").every((line) => line === line.trim() && LETTERS.includes(line[0] ?? "")),
    );
}

const heading: fc.Arbitrary<DocumentBlock> = fc.record({
  type: fc.constant("heading" as const),
  level: fc.integer({ min: 1, max: 6 }),
  text: inlineText(false),
});

const paragraph: fc.Arbitrary<DocumentBlock> = inlineText(true).map((text) => ({
  type: "paragraph" as const,
  text,
}));

const quote: fc.Arbitrary<DocumentBlock> = inlineText(true).map((text) => ({
  type: "quote" as const,
  text,
}));

const code: fc.Arbitrary<DocumentBlock> = fc.record({
  type: fc.constant("code" as const),
  text: fc
    .array(fc.string({ unit: fc.constantFrom(...CODE_CHARACTERS, "`", "~"), maxLength: 12 }), {
      maxLength: 4,
    })
    .map((lines) => lines.join("\n")),
  language: fc.constantFrom("", "js", "python", "c++", "chart"),
});

/** Lists whose levels grow by one at most and whose item kinds agree per level. */
const list: fc.Arbitrary<DocumentBlock> = fc
  .record({
    ordered: fc.boolean(),
    // Item numbers read back only up to the highest start, so long lists stay below it.
    start: fc.integer({ min: 0, max: 999_000 }),
    numberedLevels: fc.array(fc.boolean(), { minLength: 6, maxLength: 6 }),
    items: fc.array(
      fc.record({
        step: fc.integer({ min: -2, max: 1 }),
        box: fc.constantFrom("bullet", "todo", "done") as fc.Arbitrary<"bullet" | "todo" | "done">,
        text: inlineText(false),
      }),
      { minLength: 1, maxLength: 8 },
    ),
  })
  .map(({ ordered, start, numberedLevels, items }) => {
    let level = 0;
    const entries: ListEntry[] = items.map(({ step, box, text }, index) => {
      level = index === 0 ? 0 : Math.min(5, Math.max(0, level + step));
      const numbered = level === 0 ? ordered : numberedLevels[level]!;
      return { text, level, marker: numbered ? "number" : box };
    });
    return buildList(ordered, entries, ordered ? start : undefined);
  });

const table: fc.Arbitrary<DocumentBlock> = fc.integer({ min: 1, max: 4 }).chain((columns) =>
  fc.record({
    type: fc.constant("table" as const),
    headers: fc.array(inlineText(false), { minLength: columns, maxLength: columns }),
    rows: fc.array(fc.array(inlineText(true), { minLength: columns, maxLength: columns }), {
      maxLength: 3,
    }),
  }),
);

const simple: fc.Arbitrary<DocumentBlock> = fc.constantFrom<DocumentBlock>(
  { type: "rule" },
  { type: "pageBreak" },
);

export const documentBlock: fc.Arbitrary<DocumentBlock> = fc.oneof(
  heading,
  paragraph,
  quote,
  code,
  list,
  table,
  simple,
);

/** Block lists in which no two lists meet (Markdown would join them into one). */
export const documentBlocks: fc.Arbitrary<DocumentBlock[]> = fc
  .array(documentBlock, { maxLength: 8 })
  .filter((blocks) =>
    blocks.every((block, index) => block.type !== "list" || blocks[index + 1]?.type !== "list"),
  );

export function documentWith(blocks: DocumentBlock[]): TavroDocument {
  return {
    id: "0b7f9c52-3c1e-4d7a-9f1e-2a6b8c0d4e5f",
    title: "Property",
    blocks,
    sourceRefs: [],
    createdAt: "2024-05-01T10:00:00.000Z",
    updatedAt: "2024-05-01T10:00:00.000Z",
  };
}
