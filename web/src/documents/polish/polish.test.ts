import { describe, expect, it } from "vitest";
import type { DocumentBlock, TableBlock } from "../model/schema";
import { replaceEmoji } from "./emoji";
import { polishBlocks, withoutModelSourcesList } from "./polish";
import {
  alignedRows,
  decimalTails,
  flashCardColumns,
  formulaLine,
  formulaQuote,
  isSummaryRow,
  numericColumns,
  termList,
} from "./recognise";
import { pdfNumericColumns } from "../pdf/shaping/tablePlan";
import { nonBreakingSpaces, typography } from "./typography";

const p = (text: string): DocumentBlock => ({ type: "paragraph", text });
const h = (level: number, text: string): DocumentBlock => ({ type: "heading", level, text });
const list = (...items: string[]): DocumentBlock => ({ type: "list", ordered: false, items });
const NBSP = "\u00a0";

describe("polishBlocks: chatter", () => {
  it("removes at most three lead chatter paragraphs", () => {
    const blocks = [
      p("Klar!"),
      p("Hier ist deine Zusammenfassung:"),
      p("Sure."),
      p("Okay!"),
      p("Inhalt der Sache."),
    ];
    expect(
      polishBlocks(blocks, "T", { locale: "de" }).map((block) => (block as { text: string }).text),
    ).toEqual(["Okay!", "Inhalt der Sache."]);
  });

  it("removes tail chatter and trailing rules but keeps a closing notes section", () => {
    const blocks: DocumentBlock[] = [
      p("Die Zelle ist die kleinste Einheit des Lebens."),
      { type: "rule" },
      p("Viel Erfolg bei der Prüfung!"),
      p("Lass mich wissen, wenn du mehr brauchst."),
      h(2, "Anmerkungen"),
      list("Eine Fußnote."),
    ];
    const polished = polishBlocks(blocks, "T", { locale: "de" });
    expect(polished.map((block) => block.type)).toEqual(["paragraph", "heading", "list"]);
  });

  it("never empties a single-block document", () => {
    expect(polishBlocks([p("Hope this helps, let me know!")], "T", { locale: "en" })).toHaveLength(
      1,
    );
  });

  it("keeps long paragraphs that merely mention good luck", () => {
    const long = `${"Ein langer Absatz über Biologie und Zellen. ".repeat(8)}Viel Erfolg.`;
    expect(polishBlocks([p("A."), p(long)], "T", { locale: "de" })).toHaveLength(2);
  });
});

describe("polishBlocks: title, headings and sections", () => {
  it.each([
    ["Die Photosynthese", true],
    ["Photosynthese – Überblick", false],
  ])("under the title Photosynthese, the first heading %j is removed: %j", (text, removed) => {
    const polished = polishBlocks([h(2, text), p("Text über Pflanzen.")], "Photosynthese", {
      locale: "de",
    });
    expect(polished.length).toBe(removed ? 1 : 2);
  });

  it("turns a bold label before a list into a level-4 heading, but not before a heading", () => {
    const before = [p("**Wichtige Begriffe:**"), list("Zelle", "Kern")];
    expect(polishBlocks(before, "T", { locale: "de" })[0]).toEqual(h(4, "Wichtige Begriffe"));
    const other = [p("**Wichtige Begriffe:**"), h(2, "Weiter"), p("Text.")];
    expect(polishBlocks(other, "T", { locale: "de" })[0]?.type).toBe("paragraph");
  });

  it("removes a table of contents that matches later headings", () => {
    const blocks = [
      h(2, "Inhalt"),
      list("1. Zellen", "2. Gewebe"),
      h(2, "Zellen"),
      p("A."),
      h(2, "Gewebe"),
      p("B."),
    ];
    expect(polishBlocks(blocks, "T", { locale: "de" })[0]).toEqual(h(2, "Zellen"));
  });

  it("removes citations only when the document has no references", () => {
    expect(polishBlocks([p("Wasser kocht [S1].")], "T", { locale: "de", sources: 0 })[0]).toEqual(
      p("Wasser kocht."),
    );
    expect(polishBlocks([p("Wasser kocht [S1].")], "T", { locale: "de", sources: 1 })[0]).toEqual(
      p("Wasser kocht [S1]."),
    );
  });

  it("keeps every sources section and line it is given: the model's list went on arrival", () => {
    const blocks = [
      p("Text [S1]."),
      h(2, "Quellen"),
      list("[S1] Lehrbuch Biologie", "Siehe auch notiz.txt"),
      p("[S2] zeigt außerdem, dass sie im Mai blüht."),
    ];
    const polished = polishBlocks(blocks, "T", {
      locale: "de",
      sources: 2,
      sourceLabels: ["S1 · Lehrbuch Biologie", "S2 · notiz.txt"],
    });
    const shown = (block: DocumentBlock) =>
      "text" in block ? block.text.replace(/\u00a0/g, " ") : block.type;
    expect(polished.map(shown)).toEqual([
      "Text [S1].",
      "Quellen",
      "list",
      "[S2] zeigt außerdem, dass sie im Mai blüht.",
    ]);
  });

  // What the model's own sources list is, and what after it is the text's own.
  const SECTIONS: [name: string, section: DocumentBlock[], kept: DocumentBlock[]][] = [
    ["a list of entries", [h(2, "Quellen"), list("[S1] Skript", "notiz.txt")], []],
    [
      "paragraph lines that begin with markers",
      [h(2, "Quellen"), p("1. [S1] Skript\n**[S2]** Notiz")],
      [],
    ],
    [
      "a paragraph after the list that cites a source",
      [h(2, "Quellen"), list("[S1] Skript"), p("Laut Notiz blüht sie im Mai [S2].")],
      [p("Laut Notiz blüht sie im Mai [S2].")],
    ],
    [
      "a heading and paragraph after the list",
      [h(2, "Quellen"), list("[S1] Skript"), h(3, "Ergänzung"), p("Mehr dazu [S1].")],
      [h(3, "Ergänzung"), p("Mehr dazu [S1].")],
    ],
    [
      "a section holding only a cited sentence",
      [h(2, "Quellen"), p("Die Notiz sagt mehr [S2].")],
      [h(2, "Quellen"), p("Die Notiz sagt mehr [S2].")],
    ],
    [
      "a long sentence naming a source without a marker",
      [
        h(2, "Sources"),
        p("The notiz file says a great deal more about blossoms in May than the script does."),
      ],
      [
        h(2, "Sources"),
        p("The notiz file says a great deal more about blossoms in May than the script does."),
      ],
    ],
  ];

  it.each(SECTIONS)(
    "takes the model's sources list as the answer arrives: %s",
    (_n, section, kept) => {
      const blocks = [p("Text [S1]."), ...section, h(2, "Weiter"), p("Ende [S2].")];
      const sourceRefs = ["S1 · skript.pdf", "S2 · notiz.txt"].map((label, index) => ({
        contextId: `0000000${index}-0000-4000-8000-000000000000`,
        hash: "h",
        label,
        quote: "q",
      }));
      expect(withoutModelSourcesList({ blocks, sourceRefs })).toEqual([
        p("Text [S1]."),
        ...kept,
        h(2, "Weiter"),
        p("Ende [S2]."),
      ]);
      // Without a sources list of Tavro's the model's stays: it is the only one.
      expect(withoutModelSourcesList({ blocks, sourceRefs: [] })).toEqual(blocks);
    },
  );

  it("drops unreadable charts and empty headings", () => {
    const blocks: DocumentBlock[] = [
      h(2, "Daten"),
      { type: "code", language: "chart", text: '{"type":"bar","values":[1,"x"]}' },
      h(2, "Rest"),
      p("Text."),
    ];
    expect(polishBlocks(blocks, "T", { locale: "de" })).toEqual([h(2, "Rest"), p("Text.")]);
  });

  it("does not mutate a frozen input", () => {
    const blocks = Object.freeze([
      Object.freeze(p("Sure! ✅ Done -> next")),
      Object.freeze(p('Ein "Zitat" hier.')),
    ]);
    const copy = structuredClone(blocks);
    polishBlocks(blocks as DocumentBlock[], "T", { locale: "en" });
    expect(blocks).toEqual(copy);
  });
});

describe("typography", () => {
  it.each([
    ["de", "3 x 4 cm", `3 × 4${NBSP}cm`],
    ["de", "von 1990-2000", `von${NBSP}1990–2000`],
    ["de", "am 2024-01-05 war", "am 2024-01-05 war"],
    ["de", 'Er sagte "Hallo" laut', "Er sagte „Hallo“ laut"],
    ["en", 'He said "hi" loudly', "He said “hi” loudly"],
    ["de", "a -> b => c", "a → b ⇒ c"],
    ["de", "x = 5 - 3", "x = 5 − 3"],
    ["en", "it's fine", "it’s fine"],
    ["de", 'Code `a -> "b"` bleibt', 'Code `a -> "b"` bleibt'],
    ["de", "[Link](https://a.de/x--y->z)", "[Link](https://a.de/x--y->z)"],
  ] as const)("%s: %j → %j", (language, input, expected) => {
    expect(nonBreakingSpaces(typography(input, language))).toBe(expected);
  });
});

describe("recognisers", () => {
  const table = (headers: string[], rows: string[][]): TableBlock => ({
    type: "table",
    headers,
    rows,
  });

  it("aligns a number column by figure and punctuation spaces", () => {
    const rows = alignedRows(table(["Wert"], [["12,5"], ["7"], ["–"]]));
    expect(rows.map((row) => row[0])).toEqual(["12,5", "7\u2008\u2007", "–"]);
  });

  it("counts digits grouped by no-break and narrow no-break spaces as numbers, in every writer", () => {
    const grouped = table(
      ["Posten", "Betrag"],
      [
        ["Miete", "1\u202f234,5"],
        ["Reise", "12\u00a0345"],
      ],
    );
    expect(numericColumns(grouped)).toEqual([false, true]);
    expect(pdfNumericColumns(grouped)).toEqual([false, true]);
  });

  it("leaves a column with mixed text alone", () => {
    expect(alignedRows(table(["A"], [["12,5"], ["7"], ["viel"]]))[1]).toEqual(["7"]);
  });

  it("gives the tails that line up the decimal separators without touching the text", () => {
    const tails = decimalTails(
      table(
        ["Land", "Änderung", "p", "Name"],
        [
          ["A", "-3%", "0,001**", "x"],
          ["B", "12,25 %", "**0,05**", "y"],
          ["C", "–", "0,5*", "z"],
        ],
      ),
    );
    expect(tails).toEqual([
      [undefined, ",%", ",001**", undefined],
      [undefined, ",25 %", ",05", undefined],
      [undefined, undefined, ",5*", undefined],
    ]);
  });

  it("recognises flash-card tables", () => {
    expect(
      flashCardColumns(
        table(
          ["Frage", "Antwort"],
          [
            ["a", "b"],
            ["c", "d"],
            ["e", "f"],
          ],
        ),
      ),
    ).toEqual({ front: 0, back: 1 });
    expect(
      flashCardColumns(
        table(
          ["Frage", "Antwort", "Kapitel"],
          [
            ["a", "b", "1"],
            ["c", "d", "2"],
          ],
        ),
      ),
    ).toBeUndefined();
    expect(
      flashCardColumns(
        table(
          ["#", "Frage", "Antwort"],
          [
            ["1", "a", "b"],
            ["2", "c", "d"],
          ],
        ),
      ),
    ).toEqual({
      front: 1,
      back: 2,
      index: 0,
    });
  });

  it("recognises term lists, formulas and summary rows", () => {
    expect(
      termList({
        type: "list",
        ordered: false,
        items: ["**Zelle:** kleinste Einheit", "**Kern** – Steuerung"],
      }),
    ).toEqual([
      { term: "Zelle", text: "kleinste Einheit" },
      { term: "Kern", text: "Steuerung" },
    ]);
    expect(formulaLine("`E = m · c²` [S1].")).toEqual({ formula: "E = m · c²", cites: "[S1]" });
    expect(formulaLine("`hello world`")).toBeUndefined();
    expect(formulaQuote("v = s / t [S2]")).toEqual({ formula: "v = s / t", cites: "[S2]" });
    expect(isSummaryRow("**Summe**")).toBe(true);
    expect(isSummaryRow("Summen")).toBe(false);
  });
});

describe("polishBlocks: table cells", () => {
  it("leaves cells that a spreadsheet reads as formulas as they are, and polishes the rest", () => {
    const formula = '=HYPERLINK("https://a.de","Quelle")';
    const table: TableBlock = {
      type: "table",
      headers: ["Zelle", "Text"],
      rows: [
        [formula, 'Er sagte "Hallo"'],
        ["+49 30 1234", "-> weiter"],
        ['@"Name"', "a -> b"],
      ],
    };
    const [polished] = polishBlocks([table], "Tabelle", { locale: "de" }) as TableBlock[];
    expect(polished!.rows).toEqual([
      [formula, "Er sagte „Hallo“"],
      ["+49 30 1234", "-> weiter"],
      ['@"Name"', "a → b"],
    ]);
  });

  it.each([
    // a cell, as the polished table shows it: data stays as written, prose gets typography
    ["030-1234", "030-1234"],
    ["1-2", "1-2"],
    ["Tel. 030-1234 (Büro)", "Tel. 030-1234 (Büro)"],
    ["12/24", "12/24"],
    ["1.2.3", "1.2.3"],
    ["Seite 10-12 und 2026-12-14", "Seite 10-12 und 2026-12-14"],
    ['Gruppe "1-2" -> weiter', "Gruppe „1-2“ → weiter"],
    ["3 x 4", "3 × 4"],
    ["\ue100 bleibt", "\ue100 bleibt"],
  ])("keeps the data in the cell %j", (cell, expected) => {
    const table: TableBlock = { type: "table", headers: ["A"], rows: [[cell]] };
    const [polished] = polishBlocks([table], "Tabelle", { locale: "de" }) as TableBlock[];
    expect(polished!.rows[0]![0]).toBe(expected);
  });
});

describe("emoji replacement", () => {
  it.each([
    // emoji shown as pictures go, symbols written as text stay
    ["♀ × ♂ Kreuzung", "♀ × ♂ Kreuzung"],
    ["☀ Sonne ☂", "☀ Sonne ☂"],
    ["👩‍🔬 Labor 🚀", "Labor"],
    ["♀️ Weibchen", "Weibchen"],
    ["Erledigt ✅, offen ❌", "Erledigt ✓, offen ✗"],
    ["🇩🇪 Deutschland", "Deutschland"],
    ["Schritt 1️⃣", "Schritt 1"],
    ["©️ 2026", "© 2026"],
  ])("%j → %j", (text, expected) => {
    expect(replaceEmoji(text)).toBe(expected);
  });
});
