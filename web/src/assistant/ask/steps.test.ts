// What the recognition step may say it found: text only when a pass really gave some, and
// text it is unsure of when the engine read it with a low confidence.
import { describe, expect, it } from "vitest";
import { context } from "../../workspace/testing/fixtures";
import type { StoredSource } from "../../workspace/types";
import { recognitionFinding } from "./steps";

const READ = { method: "local-ocr", confidence: 91, reviewedAt: "2027-03-01T10:05:00Z" } as const;
const LOW_DE = "Die Erkennungssicherheit ist niedrig. Prüfe besonders Namen, Beträge und Daten.";
const LOW_EN = "OCR confidence is low. Check names, amounts and dates especially carefully.";
const PART_DE =
  "Nur ein Teil des Bildes ergab Text; wahrscheinlich fehlt etwas. Vergleiche den Text mit dem Bild.";
const PART_EN =
  "Only part of the picture gave text; something is probably missing. Compare the text with the picture.";
const STANDING =
  "OCR kann Zeichen, Zahlen und Reihenfolgen falsch erkennen. Bitte den Text mit der Seite vergleichen.";

function picture(text: string, warnings: string[] = []): StoredSource {
  return {
    context: context(1, { kind: "snapshot", name: "tafel.jpg", text }),
    snapshot: [0xff, 0xd8, 0xff],
    storedAt: "2027-03-01T10:00:00Z",
    warnings,
  };
}

/** A scanned PDF of two pages; `ocr` lists the pages recognised so far, `unsure` at 29 %. */
function scan(pages: [string, string], ocr: number[] = [], unsure: number[] = []): StoredSource {
  return {
    context: context(2, {
      kind: "pdf",
      name: "scan.pdf",
      text: pages.join("\n\n"),
      pages: pages.map((text, index) => ({ number: index + 1, text })),
    }),
    pdf: [0x25, 0x50, 0x44, 0x46],
    scanPages: [1, 2],
    ocr: Object.fromEntries(
      ocr.map((page) => [String(page), unsure.includes(page) ? { ...READ, confidence: 29 } : READ]),
    ),
    storedAt: "2027-03-01T10:00:00Z",
    warnings: [],
  };
}

describe("recognitionFinding", () => {
  it.each<[string, StoredSource[], StoredSource[], "none" | "sure" | "unsure"]>([
    ["a picture that now has text", [picture("")], [picture("Mitose", [STANDING])], "sure"],
    ["a picture still without text", [picture("")], [picture("  ")], "none"],
    ["a picture read unsurely", [picture("")], [picture("Mitose", [LOW_DE, STANDING])], "unsure"],
    ["a picture read unsurely in English", [picture("")], [picture("Mitosis", [LOW_EN])], "unsure"],
    // Read surely, but only a small part of it: the prices of a receipt, a corner of a screen.
    ["a picture read only in part", [picture("")], [picture("Kassenbon", [PART_EN])], "unsure"],
    [
      "a picture read only in part, in German",
      [picture("")],
      [picture("Kassenbon", [PART_DE])],
      "unsure",
    ],
    ["a scan page that took text", [scan(["", ""])], [scan(["Zellteilung", ""], [1, 2])], "sure"],
    ["scan pages recognised blank", [scan(["", ""])], [scan(["", ""], [1, 2])], "none"],
    [
      "a scan page read unsurely",
      [scan(["", ""])],
      [scan(["Zellteilung", "Meiose"], [1, 2], [2])],
      "unsure",
    ],
    // A page read unsurely that gave no text claims none: nothing to be unsure of.
    ["an unsure blank page", [scan(["", ""])], [scan(["Zellteilung", ""], [1, 2], [2])], "sure"],
    // The page number printed on a scan was there before; the engine added nothing to it.
    ["a page number kept as it was", [scan(["3", ""])], [scan(["3", ""], [1, 2])], "none"],
    // Text of a page recognised in an earlier task is not this pass's finding.
    ["text from an earlier pass", [scan(["Alt", ""], [1])], [scan(["Alt", ""], [1, 2])], "none"],
    [
      "one of two sources with text",
      [picture(""), scan(["", ""])],
      [picture(""), scan(["", "Meiose"], [1, 2])],
      "sure",
    ],
    [
      "one sure and one unsure source",
      [picture(""), scan(["", ""])],
      [picture("Mitose", [LOW_DE]), scan(["", "Meiose"], [1, 2])],
      "unsure",
    ],
  ])("%s: %s", (_, before, after, finding) => {
    expect(recognitionFinding(before, after)).toBe(finding);
  });

  it("counts no source that did not wait for recognition", () => {
    const text: StoredSource = { ...picture("Notizen", [LOW_DE]), context: context(3) };
    expect(recognitionFinding([text], [text])).toBe("none");
  });
});
