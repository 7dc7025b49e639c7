// Every reader of citation marks reads the forms models write alike: the agent that turns an
// answer's marks into citations, the result document, the title, the conversation and the bar.
import { describe, expect, it } from "vitest";
import { collectCitations, removeUnbackedMarkers } from "../../assistant/agent/citations";
import { splitResultTitle } from "../../assistant/agent/resultTitle";
import type { Evidence } from "../../assistant/evidence";
import { plainReplyText } from "../../bar/widget/plainReplyText";
import { stripCitationMarkers } from "../../views/chat/chatDocument";
import { citedSources } from "../model/sections";
import { parseMarkdown } from "./parse";

const ID = "11111111-1111-4111-8111-111111111111";
// The AI was given the passages S1 to S8.
const EVIDENCE: Evidence[] = Array.from({ length: 8 }, (_, index) => ({
  id: `S${index + 1}`,
  contextId: ID,
  name: "skript.txt",
  hash: "h",
  quote: `Passage ${index + 1}`,
}));

// A form, whether it cites in brackets (the document reads it as written, too), and the
// passages it names. A parenthesised mark counts in the agent's answers once it names a passage
// the AI was given.
const FORMS: [form: string, bracketed: boolean, numbers: number[]][] = [
  ["[S 5]", true, [5]],
  ["[s5]", true, [5]],
  ["[ S5 ]", true, [5]],
  ["[S5 ]", true, [5]],
  ["[S8–S7]", true, [7, 8]],
  ["[s2 - 4]", true, [2, 3, 4]],
  ["[S7, S7]", true, [7]],
  ["[S7, s7; S 7]", true, [7]],
  ["(S7)", false, [7]],
  ["(S1, S8)", false, [1, 8]],
  ["(S1, S9)", false, [1]],
  ["(S3–2)", false, [2, 3]],
];

// Where a mark stands: the Markdown, and the text once the mark is gone.
const PLACES: [place: string, markdown: (mark: string) => string, without: string][] = [
  ["a paragraph", (m) => `Das Blatt ist grün ${m}.`, "Das Blatt ist grün."],
  ["a heading", (m) => `Vorher\n\n## Gletscher ${m}\n\nText`, "Vorher\n\n## Gletscher\n\nText"],
  ["a list item", (m) => `- erstens ${m}\n- zweitens`, "- erstens\n- zweitens"],
  [
    "a table cell",
    (m) => `| Ort | Wert |\n|---|---|\n| Bern | 800 mm ${m} |`,
    "| Ort | Wert |\n|---|---|\n| Bern | 800 mm |",
  ],
  ["a quote", (m) => `> Zitat ${m} hier`, "> Zitat hier"],
];

describe("every reader reads every citation form alike", () => {
  const cases = FORMS.flatMap(([form, bracketed, numbers]) =>
    PLACES.map(([place, markdown, without]) => ({
      name: `${form} in ${place}`,
      raw: markdown(form),
      bracketed,
      numbers,
      without,
    })),
  );

  it.each(cases)("$name", ({ raw, bracketed, numbers, without }) => {
    // The agent keeps one marker per bracket for the passages it was given, cites them once each.
    const answer = removeUnbackedMarkers(raw, EVIDENCE);
    expect(collectCitations(answer, EVIDENCE).map((citation) => citation.label)).toEqual(
      numbers.map((number) => `S${number} · skript.txt`),
    );
    // The result document reads the same sources from the agent's answer, and from the raw
    // text as well where the form cites in brackets.
    expect(citedSources(parseMarkdown(answer))).toEqual(numbers);
    if (bracketed) expect(citedSources(parseMarkdown(raw))).toEqual(numbers);
    // The conversation and the bar show the answer without any mark.
    expect(stripCitationMarkers(answer)).toBe(without);
    if (bracketed) expect(stripCitationMarkers(raw)).toBe(without);
    expect(plainReplyText(answer)).not.toMatch(/[[(]\s*[Ss]\s*\d/);
    if (bracketed) expect(plainReplyText(raw)).toBe(plainReplyText(without));
  });

  it.each(FORMS.filter(([, bracketed]) => bracketed))("a title drops %s", (form) => {
    expect(splitResultTitle(`# Klima ${form} der Alpen\n\nText`).title).toBe("Klima der Alpen");
  });

  it("leaves marks in code, parentheses that name no passage given and a small s in parentheses as written", () => {
    const raw =
      "Siehe `[S 5]` und (S9) sowie (S12), die Strecke (s1) und (s2, s3).\n\n```\n[s5]\n```";
    expect(removeUnbackedMarkers(raw, EVIDENCE)).toBe(raw);
    expect(stripCitationMarkers(raw)).toBe(raw);
    expect(citedSources(parseMarkdown(raw))).toEqual([]);
  });

  it("a parenthesised mark in an answer that also cites in brackets counts, as the reader reads it", () => {
    const answer = removeUnbackedMarkers("Eins (S2), zwei [S3], drei (S9), vier (s1).", EVIDENCE);
    expect(answer).toBe("Eins [S2], zwei [S3], drei, vier (s1).");
    expect(stripCitationMarkers(answer)).toBe("Eins, zwei, drei, vier (s1).");
  });
});
