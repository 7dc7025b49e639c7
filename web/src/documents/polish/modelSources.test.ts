import { describe, expect, it } from "vitest";
import { createDocument } from "../model/create";
import type { DocumentBlock } from "../model/schema";
import { withoutModelSourcesList, withoutStoredModelList } from "./modelSources";

const p = (text: string): DocumentBlock => ({ type: "paragraph", text });
const h = (level: number, text: string): DocumentBlock => ({ type: "heading", level, text });
const list = (...items: string[]): DocumentBlock => ({ type: "list", ordered: false, items });

const sourceRefs = ["S1 · Skript_Kapitel3.pdf", "S2 · notiz.txt", "S3 · hausarbeit.docx"].map(
  (label, index) => ({
    contextId: `0000000${index}-0000-4000-8000-000000000000`,
    hash: "h",
    label,
    quote: "q",
  }),
);

/** The blocks of an answer as the model wrote it in Markdown, once it arrived. */
const arrived = (markdown: string) =>
  withoutModelSourcesList({ blocks: createDocument("T", markdown).blocks, sourceRefs });
const blocksOf = (markdown: string) => createDocument("T", markdown).blocks;

const BODY = "Zellen teilen sich [S1].\n\nDie Notiz ergänzt das [S2].";
const END = "## Weiter\n\nEnde [S3].";

describe("the model's sources list as the answer arrives", () => {
  // Each form a model writes its list in, at the end and in the middle; what stays.
  it.each([
    ["a heading", "## Quellen\n\n- [S1] Skript_Kapitel3.pdf\n- [S2] notiz.txt"],
    ["a heading and lines of markers", "## Sources\n\n[S1]: Skript Kapitel 3\n[S2]: notiz.txt"],
    ["a bold label", "**Quellen:**\n\n- [S1] Skript_Kapitel3.pdf\n- [S2] notiz.txt"],
    ["a bold label with its colon after", "**Sources**:\n\n1. Skript_Kapitel3.pdf\n2. notiz.txt"],
    ["a bold label and numbered lines", "**Quellen:**\n[1] Skript Kapitel 3, S. 2\n[2] notiz.txt"],
    ["a plain label and numbered lines", "Quellen:\n[1] Skript_Kapitel3.pdf\n[2] notiz.txt"],
    ["a plain label before a list", "Sources:\n\n1. Skript_Kapitel3.pdf\n2. hausarbeit.docx"],
    ["a label of a few words", "Verwendete Quellen:\n\n- notiz.txt\n- hausarbeit.docx"],
    ["numbered entries with other numbers", "## Quellen\n\n[3] notiz.txt\n[1] hausarbeit.docx"],
  ])("%s, at the end and in the middle", (_name, list) => {
    expect(arrived(`${BODY}\n\n${list}\n`)).toEqual(blocksOf(BODY));
    expect(arrived(`${BODY}\n\n${list}\n\n${END}\n`)).toEqual(blocksOf(`${BODY}\n\n${END}`));
  });

  it.each([
    ["a numbered list of the names", "1. Skript_Kapitel3.pdf (S. 2)\n2. notiz.txt"],
    ["a bulleted list with markers", "- [S1] Skript Kapitel 3\n- [S2] notiz.txt – eigene Notizen"],
  ])("an unheaded list of the sources closing the answer: %s", (_name, list) => {
    expect(arrived(`${BODY}\n\n${list}\n\nViel Erfolg beim Lernen!\n`)).toEqual(
      blocksOf(`${BODY}\n\nViel Erfolg beim Lernen!`),
    );
  });

  it("takes every list the model wrote, and nothing of the text around them", () => {
    const markdown = `${BODY}\n\n**Quellen:**\n- [S1] Skript\n\n${END}\n\n## Quellen\n\n- notiz.txt\n`;
    expect(arrived(markdown)).toEqual(blocksOf(`${BODY}\n\n${END}`));
  });

  // The model's own text: a list of content, a sentence citing a source, a heading Quellen
  // over content, a closing list of sentences.
  it.each([
    [
      "a content list citing sources at the end",
      "- Mitose teilt den Kern in zwei [S1]. Danach teilt sich die Zelle.",
    ],
    [
      "a closing list of what the sources say",
      "- Skript_Kapitel3.pdf erklärt die Zellteilung in Mitose und Meiose ausführlich",
    ],
    [
      "a heading Quellen over content",
      "## Quellen\n\nHistoriker unterscheiden Primär- und Sekundärquellen.",
    ],
    ["a label over content", "**Quellen:**\n\n- Urkunden und Briefe\n- Chroniken"],
    ["a closing paragraph naming a source", "Mehr dazu steht in notiz.txt."],
  ])("keeps %s", (_name, text) => {
    expect(arrived(`${BODY}\n\n${text}\n`)).toEqual(blocksOf(`${BODY}\n\n${text}`));
  });

  it("knows the entries of sources the run was given but the text does not cite", () => {
    const markdown = `${BODY}\n\n**Quellen:**\n\n- notiz.txt\n- mond.txt\n- Skript_Kapitel3.pdf\n`;
    const blocks = blocksOf(markdown);
    expect(withoutModelSourcesList({ blocks, sourceRefs }, ["mond.txt"])).toEqual(blocksOf(BODY));
    expect(withoutModelSourcesList({ blocks, sourceRefs })).toEqual(blocks);
  });

  it("keeps the model's list when Tavro has none of its own", () => {
    const blocks = blocksOf(`${BODY}\n\n**Quellen:**\n\n- notiz.txt`);
    expect(withoutModelSourcesList({ blocks, sourceRefs: [] })).toEqual(blocks);
  });
});

describe("the model's sources list of a result stored before", () => {
  const MODEL_LIST = [h(2, "Quellen"), list("[S1] Skript_Kapitel3.pdf", "[S2] notiz.txt")];
  const kept = (blocks: DocumentBlock[]) =>
    expect(withoutStoredModelList({ blocks, sourceRefs })).toEqual(blocks);

  it.each([
    ["list items", [list("[S1] Skript_Kapitel3.pdf", "[S2] notiz.txt")]],
    ["names with their pages", [list("Skript_Kapitel3.pdf, S. 2", "notiz.txt (Seite 3)")]],
    ["lines of markers", [p("[S1]: Skript Kapitel 3\n[S2]: notiz.txt")]],
  ])("takes the heading and its list of %s", (_name, entries) => {
    const blocks = [p("Text [S1]."), h(2, "Quellen"), ...entries, h(2, "Weiter"), p("Ende.")];
    expect(withoutStoredModelList({ blocks, sourceRefs })).toEqual([
      p("Text [S1]."),
      h(2, "Weiter"),
      p("Ende."),
    ]);
  });

  // The lines a student wrote after the model's list, each kept with the list's own lines.
  it("keeps every line after the list", () => {
    const after = [
      p("[S2] zeigt außerdem, dass sie im Mai blüht."),
      p("Siehe auch notiz.txt"),
      h(3, "Ergänzung"),
      p("Mehr dazu im Skript."),
      p("Laut Notiz regnet es oft [S2]."),
    ];
    const blocks = [p("Text [S1]."), ...MODEL_LIST, ...after];
    expect(withoutStoredModelList({ blocks, sourceRefs })).toEqual([p("Text [S1]."), ...after]);
  });

  // When any line of the list may be the student's, nothing at all is taken.
  it.each([
    [
      "a cited bullet added",
      list("[S1] Skript_Kapitel3.pdf", "[S2] notiz.txt", "Laut [S2] blüht sie im Mai."),
    ],
    [
      "a sentence naming a source",
      list("[S1] Skript_Kapitel3.pdf", "notiz.txt zeigt, dass sie im Mai blüht"),
    ],
    [
      "a source named twice",
      list("[S1] Skript_Kapitel3.pdf", "[S2] notiz.txt", "Siehe auch notiz.txt"),
    ],
    ["an entry naming no source", list("[S1] Skript_Kapitel3.pdf", "Eigene Gedanken")],
    ["a marker of another source", list("[S1] notiz.txt")],
    [
      "more entries than sources",
      list("notiz.txt", "Skript_Kapitel3.pdf", "hausarbeit.docx", "notiz.txt"),
    ],
  ])("takes nothing when the list holds %s", (_name, entries) => {
    kept([p("Text [S1]."), h(2, "Quellen"), entries, p("Ende.")]);
  });

  it.each([
    ["a paragraph under the heading", [h(2, "Quellen"), p("Die Notiz sagt mehr [S2].")]],
    [
      "a lower heading under the heading",
      [h(2, "Quellen"), h(3, "Skript"), list("[S1] Skript_Kapitel3.pdf")],
    ],
    ["a bold label instead of a heading", [p("**Quellen:**"), list("[S1] Skript_Kapitel3.pdf")]],
    ["two sources headings", [...MODEL_LIST, h(2, "Quellen"), list("[S1] Skript_Kapitel3.pdf")]],
  ])("takes nothing with %s", (_name, section) => {
    kept([p("Text [S1]."), ...section, p("Ende.")]);
  });

  it("takes nothing without references of Tavro's", () => {
    const blocks = [p("Text."), ...MODEL_LIST];
    expect(withoutStoredModelList({ blocks, sourceRefs: [] })).toEqual(blocks);
  });
});
