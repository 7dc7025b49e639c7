import { beforeEach, describe, expect, it } from "vitest";
import type { ValueCell, Workbook } from "../../documents";
import { setLanguage } from "../../i18n/language";
import type { Memory } from "../persona";
import type { AgentSource } from "../sources";
import { buildAgentTools } from "./index";
import type { AgentTool, ToolArguments, ToolContext } from "./types";

const text = (value: string): ValueCell => ({ type: "text", value });
const number = (value: number): ValueCell => ({ type: "number", value });
const empty: ValueCell = { type: "empty", value: null };

const workbook: Workbook = {
  id: "6f1c2a9e-3b7d-4c1e-9a2b-5d6e7f8a9b0c",
  name: "umsatz.xlsx",
  warnings: [],
  sheets: [
    {
      name: "Umsatz",
      rows: [
        [text("Stadt"), text("Betrag"), text("Monat")],
        [text("Berlin"), number(100), text("Jan")],
        [text("Hamburg"), number(50.5), text("Jan")],
        [
          text("Berlin"),
          { type: "formula", formula: "=10*2", cached: number(20), value: "20" },
          text("Feb"),
        ],
        [text("München"), text("n/a"), text("Feb")],
        [empty, empty, empty],
      ],
    },
    { name: "Geheim", hidden: true, rows: [[text("x")]] },
    { name: "Notizen", rows: [[text("frei")]] },
  ],
};

// Distinct words, so that no two passages of a page are equal.
const pageOf = (number: number, length: number, word: string) => {
  let text = "";
  for (let i = 0; text.length < length; i += 1) text += `${word}${i} `;
  return { number, text: text.slice(0, length) };
};

function fixture(): AgentSource[] {
  return [
    {
      contextId: "11111111-1111-4111-8111-111111111111",
      name: "skript.pdf",
      kind: "pdf",
      hash: "hash-pdf",
      text: "",
      pages: [
        pageOf(1, 9_000, "a"),
        pageOf(2, 2_000, "b"),
        pageOf(3, 0, ""),
        pageOf(4, 4_500, "d"),
      ],
    },
    {
      contextId: "22222222-2222-4222-8222-222222222222",
      name: "notiz.txt",
      kind: "text",
      hash: "hash-text",
      text: `${"Vorwort. ".repeat(200)}Die Photosynthese wandelt Licht in Energie. ${"Fülltext ".repeat(700)}Photosynthese braucht Chlorophyll.`,
      sourceUrl: "https://example.org/notiz",
    },
    {
      contextId: "33333333-3333-4333-8333-333333333333",
      name: "umsatz.xlsx",
      kind: "table",
      hash: "hash-table",
      text: "Stadt;Betrag",
      table: workbook,
    },
  ];
}

function setup(overrides: Partial<ToolContext> = {}) {
  const context: ToolContext = {
    sources: fixture(),
    results: [],
    evidence: [],
    delivery: { format: "pdf", created: false },
    memories: { items: [], learn: true },
    now: () => new Date("2027-03-15T12:00:00Z"),
    ...overrides,
  };
  const tools = buildAgentTools(context);
  const tool = (name: string): AgentTool => tools.find((candidate) => candidate.name === name)!;
  const call = async (name: string, args: ToolArguments = {}) =>
    tool(name).run(args, new AbortController().signal);
  return { context, tools, tool, call };
}

beforeEach(() => setLanguage("de"));

describe("materials", () => {
  it("lists the materials with kind, pages, sheets and length", async () => {
    const { call } = setup();
    expect(await call("list_sources")).toBe(
      [
        "Q1 · skript.pdf · PDF · 4 Seiten · 15.500 Zeichen",
        "Q2 · notiz.txt · Text · 8.178 Zeichen",
        "Q3 · umsatz.xlsx · Tabelle · 2 Tabellenblätter (analyze_table) · 12 Zeichen",
      ].join("\n"),
    );
    expect(await setup({ sources: [] }).call("list_sources")).toBe(
      "Keine Unterlagen. Arbeite mit dem Auftrag und allgemeinem Wissen.",
    );
  });

  it("reads a 9,000-character page in two parts and then moves on page by page", async () => {
    const { call, context } = setup();
    const first = await call("read_source", { source: " q1 " });
    expect(first.split("\n")[0]).toBe("Q1 · skript.pdf · Seiten 1–1 von 4");
    expect(first).toContain("--- Seite 1 ---\n[S1] (S. 1) a0 a1 a2");
    expect(first.endsWith('Weiter mit read_source(source="Q1", page=1, offset=6000).')).toBe(true);
    expect(context.evidence).toHaveLength(5);

    const second = await call("read_source", { source: "Q1", page: 1, offset: "6000" });
    expect(second).toContain("--- Seite 1 · ab Zeichen 6000 ---");
    // 3,000 left of page 1, then page 2 (2,000) and the empty page 3 fit; page 4 would not.
    expect(second).toContain("--- Seite 3 ---\n(keine Textschicht auf dieser Seite)");
    expect(second.split("\n")[0]).toBe("Q1 · skript.pdf · Seiten 1–3 von 4");
    expect(second.endsWith('Weiter mit read_source(source="Q1", page=4).')).toBe(true);

    const last = await call("read_source", { source: "Q1", page: 4 });
    expect(last.endsWith("Ende der Unterlage.")).toBe(true);
    expect(await call("read_source", { source: "Q1", page: 9 })).toBe("Q1 hat nur 4 Seiten.");
  });

  it("keeps the marker of a passage that is read again", async () => {
    const { call, context } = setup();
    await call("read_source", { source: "Q1", page: 4 });
    const count = context.evidence.length;
    const again = await call("read_source", { source: "Q1", page: 4 });
    expect(context.evidence).toHaveLength(count);
    expect(again).toContain(`[S${count}]`);
  });

  it("reads unpaged text by character position", async () => {
    const { call } = setup();
    const first = await call("read_source", { source: "Q2" });
    expect(first.split("\n")[0]).toBe("Q2 · notiz.txt · Zeichen 0–6000 von 8178");
    expect(first.endsWith('Weiter mit read_source(source="Q2", offset=6000).')).toBe(true);
    expect(await call("read_source", { source: "Q2", offset: 6000 })).toMatch(
      /Ende der Unterlage\.$/,
    );
    expect(await call("read_source", { source: "Q2", offset: 99_999 })).toBe(
      "Q2 enthält ab Position 8178 keinen Text mehr.",
    );
  });

  it.each([["Q9"], ["S1"], ["Q1000"], [""]])("refuses the unknown source id %j", async (id) => {
    const { call, tool } = setup();
    await expect(call("read_source", { source: id })).rejects.toThrow(
      `Unbekannte Quelle „${id}“. Nutze eine Kennung aus list_sources (z. B. Q1).`,
    );
    expect(tool("read_source").label({ source: id })).toBe("Liest eine Unterlage");
  });

  it("labels a read with the material's name and page", () => {
    expect(setup().tool("read_source").label({ source: "Q1", page: 3 })).toBe(
      "Liest \u2068skript.pdf\u2069 · Seite 3",
    );
  });

  it("finds the best windows and registers them as evidence", async () => {
    const { call, context } = setup();
    const found = await call("search_sources", {
      query: "Photosynthese Chlorophyll",
      source: "Q2",
    });
    const blocks = found.split("\n\n");
    // The window holding both terms ranks first.
    expect(blocks[0]).toMatch(/^\[S1\] notiz\.txt\n.*Chlorophyll/s);
    expect(context.evidence[0]).toMatchObject({
      id: "S1",
      contextId: "22222222-2222-4222-8222-222222222222",
      sourceUrl: "https://example.org/notiz",
    });
    expect(blocks.every((block, i) => block.startsWith(`[S${i + 1}] notiz.txt\n`))).toBe(true);
    expect(context.evidence).toHaveLength(blocks.length);
  });

  it("asks for a three-letter term when the query has only short words", async () => {
    await expect(setup().call("search_sources", { query: "wo da es im" })).rejects.toThrow(
      "Bitte mindestens einen Suchbegriff mit drei Zeichen angeben.",
    );
  });

  it("says so when nothing matches", async () => {
    expect(await setup().call("search_sources", { query: "Quantenschaum" })).toBe(
      "Keine Treffer für „Quantenschaum“. Versuche andere Begriffe oder lies die Unterlage mit read_source.",
    );
  });
});

describe("analyze_table", () => {
  it.each([
    [
      "count without a column counts the rows after the filter",
      {
        source: "Q3",
        operation: "aggregate",
        aggregate: "count",
        filter_column: "stadt",
        filter_value: "berlin",
      },
      "Blatt „Umsatz“ · 2 Zeilen · nach Filter\ncount(*) = 2 · n=2",
    ],
    [
      "sum over the numbers, a formula counting as its cached value",
      { source: "Q3", operation: "aggregate", column: "B" },
      "Blatt „Umsatz“ · 4 Zeilen\nsum(Betrag) = 170.5 (170,5) · n=3",
    ],
    [
      "numeric filter with a decimal comma",
      {
        source: "Q3",
        operation: "aggregate",
        aggregate: "mean",
        column: "betrag",
        filter_column: "Betrag",
        filter_value: "30,5",
        filter_op: "gt",
      },
      "Blatt „Umsatz“ · 2 Zeilen · nach Filter\nmean(Betrag) = 75.25 (75,25) · n=2",
    ],
    [
      "a column without numbers",
      { source: "Q3", operation: "aggregate", aggregate: "max", column: "Monat" },
      "Blatt „Umsatz“ · 4 Zeilen\nKeine Zahlen in dieser Spalte.",
    ],
    [
      "groups sorted by their result",
      { source: "Q3", operation: "aggregate", column: "Betrag", group_by: "Stadt" },
      [
        "Blatt „Umsatz“ · 4 Zeilen · 2 Gruppen",
        "| Stadt | sum(Betrag) | n |",
        "| --- | ---: | ---: |",
        "| Berlin | 120 | 2 |",
        "| Hamburg | 50.5 (50,5) | 1 |",
      ].join("\n"),
    ],
    [
      "rows sorted ascending, limited",
      { source: "Q3", operation: "rows", column: "Betrag", sort: "asc", limit: 2 },
      [
        "Blatt „Umsatz“ · 4 Zeilen",
        "| Stadt | Betrag | Monat |",
        "| --- | --- | --- |",
        "| Berlin | 20 | Feb |",
        "| Hamburg | 50.5 | Jan |",
        "… 2 weitere Zeilen",
      ].join("\n"),
    ],
  ])("%s", async (_case, args, output) => {
    expect(await setup().call("analyze_table", args)).toBe(output);
  });

  it("describes every column and names the other visible sheets", async () => {
    const described = await setup().call("analyze_table", { source: "Q3", operation: "?" });
    expect(described.split("\n")).toEqual([
      "Blatt „Umsatz“ · 4 Zeilen",
      "- Stadt (A) · Text · 4 Werte · 3 verschiedene · häufig: Berlin (2), Hamburg (1), München (1)",
      "- Betrag (B) · Zahlen · n=3 · Summe 170.5 (170,5) · Mittel 56.8333333333 (56,833333) · Median 50.5 (50,5) · min 20 · max 100",
      "- Monat (C) · Text · 4 Werte · 2 verschiedene · häufig: Jan (2), Feb (2)",
      "Weitere Blätter: Notizen",
    ]);
  });

  it.each([
    [{ source: "Q2", operation: "describe" }, "notiz.txt ist keine Tabelle. Nutze read_source."],
    [
      { source: "Q3", operation: "describe", sheet: "Geheim" },
      "Tabellenblatt „Geheim“ nicht gefunden. Vorhanden: Umsatz, Notizen",
    ],
    [
      { source: "Q3", operation: "aggregate", column: "Preis" },
      "Spalte „Preis“ (Wert) nicht gefunden. Vorhanden: Stadt, Betrag, Monat",
    ],
  ])("reports misuse: %j", async (args, message) => {
    await expect(setup().call("analyze_table", args)).rejects.toThrow(message);
  });
});

describe("results, plan and document", () => {
  const results = [
    {
      id: "r1",
      title: "Zusammenfassung",
      updatedAt: "2027-03-15T08:00:00Z",
      read: () => ({ markdown: `# Zusammenfassung\n\n${"x".repeat(9_000)}`, warnings: [] }),
    },
    {
      id: "r2",
      title: "Lernplan",
      updatedAt: "2027-03-14T08:00:00Z",
      read: () => ({ markdown: "# Lernplan", warnings: [] }),
    },
    {
      id: "r3",
      title: "Alt",
      updatedAt: "2027-03-01T08:00:00Z",
      read: () => ({ markdown: "# Alt", warnings: [] }),
    },
  ];

  it("lists and reads earlier results", async () => {
    const { call } = setup({ results });
    expect(await call("list_results")).toBe(
      "R1 · Zusammenfassung · heute\nR2 · Lernplan · gestern\nR3 · Alt · vor 14 Tagen",
    );
    const read = await call("read_result", { result: "r1" });
    expect(read.startsWith("Zusammenfassung · Zeichen 0–8000 von 9019\n\n# Zusammenfassung")).toBe(
      true,
    );
    expect(read.endsWith('Weiter mit read_result(result="R1", offset=8000).')).toBe(true);
    await expect(call("read_result", { result: "R4" })).rejects.toThrow(
      "Unbekanntes Ergebnis. Nutze eine Kennung aus list_results.",
    );
  });

  it("keeps the plan's steps and tells the view", async () => {
    const seen: string[][] = [];
    const { call } = setup({ onPlan: (steps) => seen.push(steps) });
    expect(await call("set_plan", { steps: [" Lesen ", "", 3, "Schreiben"] })).toBe(
      "Plan gespeichert: 1. Lesen · 2. Schreiben",
    );
    expect(seen).toEqual([["Lesen", "Schreiben"]]);
    await expect(call("set_plan", { steps: ["  "] })).rejects.toThrow(
      "Bitte mindestens einen Schritt angeben.",
    );
  });

  it("turns the answer into a document and lets a second call change it", async () => {
    const told: unknown[] = [];
    const { call, context } = setup({ onDelivery: (format, title) => told.push([format, title]) });
    expect(await call("create_document", { title: "Lernzettel" })).toBe(
      "Dokument angelegt: PDF · Titel „Lernzettel“. Schreibe jetzt das vollständige Dokument als Antwort, beginnend mit einer #-Überschrift.",
    );
    expect(await call("create_document", { format: "CSV" })).toBe(
      "Dokument angelegt: CSV. Schreibe jetzt das vollständige Dokument als Antwort, beginnend mit einer #-Überschrift. Liefere die Daten als Markdown-Tabellen mit ##-Überschrift je Blatt.",
    );
    expect(context.delivery).toEqual({ format: "csv", created: true, title: "Lernzettel" });
    expect(told).toEqual([
      ["pdf", "Lernzettel"],
      ["csv", "Lernzettel"],
    ]);
    await expect(call("create_document", { format: "pptx" })).rejects.toThrow(
      "Unbekanntes Format. Erlaubt: pdf, docx, xlsx, csv, md.",
    );
  });

  it.each(["de", "en"] as const)(
    "keeps the format the student named when the model asks for another (%s)",
    async (language) => {
      setLanguage(language);
      const told: unknown[] = [];
      const { call, tool, context } = setup({
        delivery: { format: "xlsx", created: false, named: true },
        onDelivery: (format) => told.push(format),
      });
      expect(tool("create_document").label({ format: "docx" })).toBe(
        language === "de" ? "Legt Excel-Dokument an" : "Creating an Excel document",
      );
      expect(await call("create_document", { format: "docx", title: "Termine" })).toBe(
        language === "de"
          ? "Dokument angelegt: Excel · Titel „Termine“ (die Person hat Excel verlangt, darum bleibt es bei Excel). Schreibe jetzt das vollständige Dokument als Antwort, beginnend mit einer #-Überschrift. Liefere die Daten als Markdown-Tabellen mit ##-Überschrift je Blatt."
          : "Document created: Excel · title “Termine” (the student asked for Excel, so it stays Excel). Now write the complete document as your answer, starting with a # heading. Deliver the data as Markdown tables with a ## heading per sheet.",
      );
      expect(context.delivery.format).toBe("xlsx");
      expect(told).toEqual(["xlsx"]);
      // An unknown format is still the model's mistake to correct.
      await expect(call("create_document", { format: "pptx" })).rejects.toThrow();
    },
  );
});

describe("memories", () => {
  const facts = (count: number): Memory[] =>
    Array.from({ length: count }, (_, i) => ({
      id: `${String(i).padStart(8, "0")}-aaaa-4aaa-8aaa-aaaaaaaaaaaa`,
      text: `Fakt ${i}`,
      createdAt: "2027-01-01T00:00:00Z",
    }));

  it.each([
    ["Meine PIN ist 1234"],
    ["meine pins: 1234, 5678"],
    ["Passwort für Moodle: hunter2"],
    ["Mein API-Key lautet sk-123"],
    ["The apikey is abc"],
    ["IBAN DE02 1203 0000 0000 2020 51"],
  ])("refuses the sensitive fact %j", async (fact) => {
    const saved: unknown[] = [];
    const { call, context } = setup({ onMemory: (action) => saved.push(action) });
    await expect(call("remember", { fact })).rejects.toThrow(
      "Sensible Angaben wie Passwörter, PINs oder Kontodaten merkt sich Tavro nicht.",
    );
    expect(context.memories.items).toEqual([]);
    expect(saved).toEqual([]);
  });

  it("keeps the newest 60 facts when the 61st arrives", async () => {
    const told: unknown[] = [];
    const { call, context } = setup({
      memories: { items: facts(60), learn: true },
      onMemory: (action, memory) => told.push([action, memory.text]),
    });
    expect(await call("remember", { fact: "  Studiert   Jura  in Köln " })).toBe(
      "Gemerkt: Studiert Jura in Köln",
    );
    expect(context.memories.items).toHaveLength(60);
    expect(context.memories.items[0]!.text).toBe("Fakt 1");
    expect(context.memories.items[59]).toMatchObject({
      text: "Studiert Jura in Köln",
      createdAt: "2027-03-15T12:00:00.000Z",
    });
    expect(told).toEqual([["saved", "Studiert Jura in Köln"]]);
    expect(await call("remember", { fact: "studiert jura in köln" })).toBe("Das weiß Tavro schon.");
    await expect(call("remember", { fact: "ab" })).rejects.toThrow(
      "Bitte eine kurze Tatsache angeben.",
    );
  });

  it("forgets by the short id shown in the prompt, or by text", async () => {
    const { call, context } = setup({ memories: { items: facts(3), learn: true } });
    expect(await call("forget_memory", { memory: "[00000001]" })).toBe("Vergessen: Fakt 1");
    expect(await call("forget_memory", { memory: "FAKT 2" })).toBe("Vergessen: Fakt 2");
    expect(await call("forget_memory", { memory: "Fakt 9" })).toBe("Dazu ist nichts gemerkt.");
    expect(context.memories.items.map((memory) => memory.text)).toEqual(["Fakt 0"]);
  });

  it("offers remembering only while learning is on", () => {
    const names = (learn: boolean) =>
      setup({ memories: { items: [], learn } }).tools.map((tool) => tool.name);
    expect(names(true)).toHaveLength(11);
    expect(names(false)).not.toContain("remember");
    expect(names(false)).not.toContain("forget_memory");
  });
});

describe("descriptions", () => {
  it("describes every tool with a JSON schema object in both languages", () => {
    for (const language of ["de", "en"] as const) {
      setLanguage(language);
      for (const tool of setup().tools) {
        expect(tool.description.length, tool.name).toBeGreaterThan(20);
        expect(tool.description.length, tool.name).toBeLessThanOrEqual(1_024);
        expect(tool.parameters.type, tool.name).toBe("object");
        expect(JSON.stringify(tool.parameters).length, tool.name).toBeLessThanOrEqual(8_192);
      }
    }
  });
});
