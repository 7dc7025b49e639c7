import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { editorJsonToDocument, inlineMarkdown } from "./editor/fromEditor";
import { parseInline } from "./editor/parseInline";
import { documentToEditorJson } from "./editor/toEditor";
import { parseMarkdown } from "./markdown/parse";
import { documentToMarkdown } from "./markdown/write";
import { documentBlocks, documentWith, inlineNodes } from "./testing/arbitraries";

// Many runs of whole documents: generous time, as test files run side by side.
describe("round trips of random documents", { timeout: 60_000 }, () => {
  it("inline text written from editor nodes reads back to the same text", () => {
    fc.assert(
      fc.property(inlineNodes(true), (nodes) => {
        const text = inlineMarkdown(nodes);
        expect(inlineMarkdown(parseInline(text))).toBe(text);
      }),
      { numRuns: 2000 },
    );
  });

  it("Markdown written from a document reads back to the same blocks", () => {
    fc.assert(
      fc.property(documentBlocks, (blocks) => {
        const markdown = documentToMarkdown(documentWith(blocks));
        expect(parseMarkdown(markdown)).toEqual(blocks);
      }),
      { numRuns: 500 },
    );
  });

  it("a document shown in the editor and taken back keeps its blocks", () => {
    fc.assert(
      fc.property(documentBlocks, (blocks) => {
        const document = documentWith(blocks);
        const back = editorJsonToDocument(document, documentToEditorJson(document));
        expect(back.blocks).toEqual(blocks);
        expect(back.updatedAt > document.updatedAt).toBe(true);
      }),
      { numRuns: 500 },
    );
  });
});
