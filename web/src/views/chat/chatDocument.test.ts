import { describe, expect, it } from "vitest";
import { ChatDocumentCache, paragraphDocument, stripCitationMarkers } from "./chatDocument";

describe("citation markers in answers", () => {
  it.each([
    [
      "a blank before each marker goes with it",
      "Zellen atmen [S1, S3] ständig [S2–4].",
      "Zellen atmen ständig.",
    ],
    ["a marker right after a word", "Licht[S1] wirkt.", "Licht wirkt."],
    ["ranges with a hyphen and repeated S", "A [S1-S3] B [S2 – 5, S7]", "A B"],
    ["a tab before a marker", "Satz\t[S12].", "Satz."],
    ["the blanks before it go", "Satz  [S1].", "Satz."],
    ["a marker after a paragraph break keeps the break", "Eins.\n\n[S1] Zwei.", "Eins.\n\nZwei."],
    ["a marker in code stays", "Schreib `[S1]` so [S2].", "Schreib `[S1]` so."],
    ["a marker after a line break keeps the break", "Eins.\n[S2]\nZwei.", "Eins.\n\nZwei."],
    ["other brackets stay", "Siehe [1] und [S] und [Sx1].", "Siehe [1] und [S] und [Sx1]."],
  ])("%s", (_name, text, expected) => {
    expect(stripCitationMarkers(text)).toBe(expected);
  });

  it("turns an answer into paragraphs when it cannot be read as Markdown", () => {
    const document = paragraphDocument("Tavro", "Eins\n\n\n  Zwei  \n\n\n\n\nDrei\nnoch drei");
    expect(document.blocks).toEqual([
      { type: "paragraph", text: "Eins" },
      { type: "paragraph", text: "Zwei" },
      { type: "paragraph", text: "Drei\nnoch drei" },
    ]);
    expect(document.sourceRefs).toEqual([]);
  });

  it("keeps a message's document while its text stays the same", () => {
    const cache = new ChatDocumentCache();
    const first = cache.get("m1", "Hallo [S1].");
    expect(cache.get("m1", "Hallo [S1].")).toBe(first);
    const changed = cache.get("m1", "Hallo [S1]. Mehr.");
    expect(changed).not.toBe(first);
    expect(changed.title).toBe("Tavro");
    expect(changed.blocks).toEqual([{ type: "paragraph", text: "Hallo. Mehr." }]);
  });
});
