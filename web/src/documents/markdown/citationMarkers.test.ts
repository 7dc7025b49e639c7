import { describe, expect, it } from "vitest";
import { citedSources } from "../model/sections";
import { canonicalCitations, groupNumbers, markerNumbers, markerSpans } from "./citationMarkers";
import { parseMarkdown } from "./parse";

// Each form a model writes markers in, with the source numbers it stands for (none: the text
// keeps it as written and nobody reads a citation in it).
const FORMS: [form: string, written: string, numbers: number[]][] = [
  ["one marker per bracket", "[S3]", [3]],
  ["a list", "[S1, S3]", [1, 3]],
  ["a list with semicolons", "[S1; S3]", [1, 3]],
  ["a range", "[S2–4]", [2, 3, 4]],
  ["a range with a hyphen and an S", "[S2-S4]", [2, 3, 4]],
  ["a list holding a range", "[S1, S3—4]", [1, 3, 4]],
  ["a lenticular mark", "【S2】", [2]],
  ["markers side by side, repeated", "[S4] [S4] [S1] [S2]", [4, 4, 1, 2]],
  ["a backward range", "[S4–2]", [2, 3, 4]],
  ["a backward range with S", "[S8–S7]", [7, 8]],
  ["a blank after the S", "[S 5]", [5]],
  ["a small s", "[s5]", [5]],
  ["blanks inside the brackets", "[ S5 ]", [5]],
  ["a blank before the bracket closes", "[S5 ]", [5]],
  ["a repeat inside one bracket", "[S7, S7]", [7]],
  ["a small s in a list", "[s1; s 3]", [1, 3]],
  ["a range of more than 50 sources", "[S1–99]", []],
  ["the footnote form", "[^S5]", [5]],
  ["a link's text", "[S5](https://example.org)", []],
];

// Where a marker may stand in an answer, and whether it is read there.
const PLACES: [place: string, markdown: (marker: string) => string, read: boolean][] = [
  ["a paragraph", (m) => `Das Blatt ist grün ${m}.`, true],
  ["a heading", (m) => `Einleitung\n\n## Gletscher ${m}\n\nText`, true],
  ["a list item", (m) => `- erstens ${m}\n- zweitens`, true],
  ["a table cell", (m) => `| Ort | Wert |\n|---|---|\n| Bern | 800 mm ${m} |`, true],
  ["a quote", (m) => `> Zitat ${m}`, true],
  ["a footnote", (m) => `Text[^1]\n\n[^1]: Beleg ${m}`, true],
  [
    "a Markdown fence around the document",
    (m) => "```markdown\n# Titel\n\nText " + m + "\n```",
    true,
  ],
  ["a code span", (m) => `Schreib \`siehe ${m}\` so.`, false],
  ["a code span over a line break", (m) => `Schreib \`siehe\n${m}\` so.`, false],
  ["a fenced code block", (m) => "Davor\n\n```text\nsiehe " + m + "\n```\n\nDanach", false],
  ["an unclosed tilde fence", (m) => "~~~\nsiehe " + m, false],
];

describe("the one reading of citation markers", () => {
  const cases = PLACES.flatMap(([place, markdown, read]) =>
    FORMS.map(([form, written, numbers]) => ({
      name: `${form} in ${place}`,
      markdown: markdown(written),
      numbers: read ? numbers : [],
    })),
  );

  it.each(cases)("$name", ({ markdown, numbers }) => {
    // The document reads the blocks; the agent reads the raw answer before it is one.
    expect(citedSources(parseMarkdown(markdown))).toEqual([...new Set(numbers)]);
    const canonical = canonicalCitations(markdown);
    expect(markerSpans(canonical).map((span) => span.number)).toEqual(numbers);
    // The spans are where the markers stand.
    for (const span of markerSpans(canonical)) {
      expect(canonical.slice(span.start, span.end)).toBe(`[S${span.number}]`);
    }
  });

  it("writes lists and ranges one marker per bracket and leaves code alone", () => {
    expect(
      canonicalCitations("Stroma [S1, S3].\n\n```\n[S1, S3]\n```\n\nLava [S2–4] `[S5, S6]`"),
    ).toBe("Stroma [S1][S3].\n\n```\n[S1, S3]\n```\n\nLava [S2][S3][S4] `[S5, S6]`");
  });

  it("takes parenthesised marks only in a text that also cites in brackets", () => {
    expect(citedSources(parseMarkdown("Wert (S1, S2) und [S3]."))).toEqual([1, 2, 3]);
    expect(markerSpans(canonicalCitations("Wert (S1, S2) und [S3].")).length).toBe(3);
    expect(citedSources(parseMarkdown("Wert (S1) allein."))).toEqual([]);
    expect(markerSpans(canonicalCitations("Wert (S1) allein."))).toEqual([]);
  });

  it("reads no marker in escaped brackets", () => {
    expect(markerNumbers("\\[S1\\] und [S2]")).toEqual([2]);
    expect(markerSpans("\\[S1\\] und [S2]").map((span) => span.number)).toEqual([2]);
  });

  it.each([
    ["S1, S3", [1, 3]],
    ["S2–4", [2, 3, 4]],
    ["S1–2, S2–3", [1, 2, 3]],
    ["S3–3", [3]],
    ["S8–S7", [7, 8]],
    ["S1, S9–7", [1, 7, 8, 9]],
    ["S7, S7", [7]],
    ["S60–1", undefined],
    ["S1–51", undefined],
    ["S1–50", Array.from({ length: 50 }, (_, i) => i + 1)],
  ])("groupNumbers(%j)", (group, numbers) => {
    expect(groupNumbers(group)).toEqual(numbers);
  });
});
