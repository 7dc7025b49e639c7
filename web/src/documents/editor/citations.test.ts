import { describe, expect, it } from "vitest";
import type { DocumentBlock, SourceReference, TavroDocument } from "../model/schema";
import { documentWith } from "../testing/arbitraries";
import { editorJsonToDocument } from "./fromEditor";
import { documentToEditorJson } from "./toEditor";
import type { EditorNode } from "./types";

const reference = (label: string, index: number): SourceReference => ({
  contextId: `0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f${String(index).padStart(2, "0")}`,
  hash: `h${index}`,
  label,
  quote: "Ein Satz aus der Quelle.",
});

// The run cited its passages 5, 1 and 10: the sources list prints them 1, 2 and 3.
const RUN: DocumentBlock[] = [
  { type: "heading", level: 2, text: "Blatt [S5]" },
  { type: "paragraph", text: "Licht [S5] und Wasser [S1]." },
  { type: "list", ordered: false, items: ["Zucker [S10]", "Code `[S1]` bleibt"] },
  { type: "table", headers: ["Ort", "Wert"], rows: [["Bern", "800 [S1]"]] },
];
const LABELS = ["S5 · skript.pdf · S. 4", "S1 · notiz.txt", "S10 · tabelle.csv"];

function result(blocks = RUN, labels = LABELS): TavroDocument {
  return { ...documentWith(blocks), sourceRefs: labels.map(reference) };
}

/** Every text of the editor tree, in order. */
function texts(node: EditorNode): string[] {
  if (node.type === "text") return [String(node.text)];
  return (node.content ?? []).flatMap(texts);
}

/** The document after the student adds a paragraph of `typed` at the end in the editor. */
function typedAtEnd(document: TavroDocument, typed: string): DocumentBlock[] {
  const tree = documentToEditorJson(document);
  tree.content!.push({ type: "paragraph", content: [{ type: "text", text: typed }] });
  return editorJsonToDocument(document, tree).blocks;
}

describe("citations in the editor", () => {
  it("shows each citation with the number the sources list prints for it", () => {
    expect(texts(documentToEditorJson(result()))).toEqual([
      "Blatt [S1]",
      "Licht [S1] und Wasser [S2].",
      "Zucker [S3]",
      "Code ",
      "[S1]",
      " bleibt",
      "Ort",
      "Wert",
      "Bern",
      "800 [S2]",
    ]);
  });

  it("gives back the stored markers unchanged", () => {
    const document = result();
    expect(editorJsonToDocument(document, documentToEditorJson(document)).blocks).toEqual(RUN);
  });

  // What a citation typed with a shown number is stored as, and why.
  const TYPED: [name: string, typed: string, stored: string][] = [
    ["the second entry", "Neu [S2].", "Neu [S1]."],
    ["the third entry", "Neu [S3].", "Neu [S10]."],
    ["two entries side by side", "Neu [S3][S1].", "Neu [S10][S5]."],
    // No entry 7, and passage 7 has no entry either: it stays and the files name it.
    ["a number the list does not have", "Neu [S7].", "Neu [S7]."],
    // No entry 10, but passage 10 is entry 3: as a marker it would cite a source not meant.
    ["a number that is another entry's passage", "Neu [S10].", "Neu \\[S10\\]."],
    // Typed, it is text: only the link button makes a link.
    ["a link's text", "Neu [S2](https://example.org).", "Neu \\[S2\\](https://example.org)."],
  ];

  it.each(TYPED)("stores a typed citation of %s", (_name, typed, stored) => {
    const blocks = typedAtEnd(result(), typed);
    expect(blocks.slice(0, -1)).toEqual(RUN);
    expect(blocks.at(-1)).toEqual({ type: "paragraph", text: stored });
  });

  it("numbers a list whose entries do not name their passage in citing order", () => {
    const document = result(RUN, ["skript.pdf", "notiz.txt", "tabelle.csv"]);
    expect(texts(documentToEditorJson(document))[1]).toBe("Licht [S1] und Wasser [S2].");
    expect(typedAtEnd(document, "Neu [S3].").at(-1)).toEqual({
      type: "paragraph",
      text: "Neu [S10].",
    });
  });

  it("keeps markers as written in a document without sources", () => {
    const document = result(RUN, []);
    expect(texts(documentToEditorJson(document))[1]).toBe("Licht [S5] und Wasser [S1].");
    expect(typedAtEnd(document, "Neu [S2].").at(-1)).toEqual({
      type: "paragraph",
      text: "Neu [S2].",
    });
  });
});
