// Whether the recognition step may say it found text: only when a pass really gave some.
import { describe, expect, it } from "vitest";
import { context } from "../../workspace/testing/fixtures";
import type { StoredSource } from "../../workspace/types";
import { recognisedAnyText } from "./steps";

const READ = { method: "local-ocr", confidence: 91, reviewedAt: "2027-03-01T10:05:00Z" } as const;

function picture(text: string): StoredSource {
  return {
    context: context(1, { kind: "snapshot", name: "tafel.jpg", text }),
    snapshot: [0xff, 0xd8, 0xff],
    storedAt: "2027-03-01T10:00:00Z",
    warnings: [],
  };
}

/** A scanned PDF of two pages; `ocr` lists the pages recognised so far. */
function scan(pages: [string, string], ocr: number[] = []): StoredSource {
  return {
    context: context(2, {
      kind: "pdf",
      name: "scan.pdf",
      text: pages.join("\n\n"),
      pages: pages.map((text, index) => ({ number: index + 1, text })),
    }),
    pdf: [0x25, 0x50, 0x44, 0x46],
    scanPages: [1, 2],
    ocr: Object.fromEntries(ocr.map((page) => [String(page), READ])),
    storedAt: "2027-03-01T10:00:00Z",
    warnings: [],
  };
}

describe("recognisedAnyText", () => {
  it.each<[string, StoredSource[], StoredSource[], boolean]>([
    ["a picture that now has text", [picture("")], [picture("Mitose")], true],
    ["a picture still without text", [picture("")], [picture("  ")], false],
    ["a scan page that took text", [scan(["", ""])], [scan(["Zellteilung", ""], [1, 2])], true],
    ["scan pages recognised blank", [scan(["", ""])], [scan(["", ""], [1, 2])], false],
    // The page number printed on a scan was there before; the engine added nothing to it.
    ["a page number kept as it was", [scan(["3", ""])], [scan(["3", ""], [1, 2])], false],
    // Text of a page recognised in an earlier task is not this pass's finding.
    ["text from an earlier pass", [scan(["Alt", ""], [1])], [scan(["Alt", ""], [1, 2])], false],
    [
      "one of two sources with text",
      [picture(""), scan(["", ""])],
      [picture(""), scan(["", "Meiose"], [1, 2])],
      true,
    ],
  ])("%s: %s", (_, before, after, found) => {
    expect(recognisedAnyText(before, after)).toBe(found);
  });

  it("counts no source that did not wait for recognition", () => {
    const text: StoredSource = { ...picture("Notizen"), context: context(3) };
    expect(recognisedAnyText([text], [text])).toBe(false);
  });
});
