import { beforeEach, describe, expect, it } from "vitest";
import type { SourceReference, TavroDocument } from "../../documents";
import { setLanguage } from "../../i18n/language";
import { context, source, uuid } from "../../workspace/testing/fixtures";
import type { StoredSource } from "../../workspace/types";
import { runAssistantTask } from "../agent/assistantTask";
import type { AgentTransport } from "../agent/messages";
import { withCarried } from "../evidence";
import { buildAgentTools } from "../tools";
import type { ToolContext } from "../tools/types";
import { agentSources, earlierResults } from "./materials";
import { isResultSource, revisionMaterials } from "./revisionMaterials";

// Four student sources; the earlier result cited them as the passages S3, S1, S5 and S2 of its
// own run, so its sources list holds them in the order first cited.
const TEXTS = [
  "Bei Ebbe zieht sich das Meer zurück.",
  "Die Sonne ist ein Stern.",
  "Der Mond zieht das Wasser an.",
  "Gletscher schleifen Täler.",
];
const stored = (n: number, extra: Partial<StoredSource["context"]> = {}): StoredSource => ({
  ...source(n),
  context: context(n, { name: `quelle${n}.txt`, text: TEXTS[n - 1]!, selected: false, ...extra }),
});
const reference = (n: number, marker: number, page?: number): SourceReference => ({
  contextId: uuid(n),
  hash: `hash-${n}`,
  label: `S${marker} · quelle${n}.txt`,
  quote: TEXTS[n - 1]!,
  ...(page === undefined ? {} : { page }),
});

const earlier: TavroDocument = {
  id: uuid(900),
  title: "Klima der Alpen",
  blocks: [
    { type: "paragraph", text: "Das Meer weicht [S3]. Der Mond zieht [S1][S5]." },
    { type: "list", ordered: false, items: ["Sonne [S5]", "Eis [S2]", "Erfunden [S9]"] },
    { type: "table", headers: ["Ort", "Wert"], rows: [["Alpen", "Täler [S2]"]] },
    { type: "code", language: "", text: "[S3] bleibt" },
  ],
  sourceRefs: [reference(1, 3), reference(3, 1), reference(2, 5), reference(4, 2)],
  createdAt: "2027-03-01T10:00:00Z",
  updatedAt: "2027-03-01T10:00:00Z",
};

beforeEach(() => setLanguage("de"));

describe("revision materials", () => {
  it("numbers the cited passages first and renumbers the text's markers to them", () => {
    const materials = revisionMaterials(
      earlier,
      [1, 2, 3, 4].map((n) => stored(n)),
    );
    expect(materials.passages.map((passage) => passage.name)).toEqual([
      "quelle1.txt",
      "quelle3.txt",
      "quelle2.txt",
      "quelle4.txt",
    ]);
    expect(materials.sourceIds).toEqual([uuid(1), uuid(3), uuid(2), uuid(4)]);
    // Each marker names the passage of the same source in the new run; code stays as it is,
    // and the marker that named no source is left out.
    expect(materials.markdown).toBe(
      [
        "# Klima der Alpen",
        "Das Meer weicht [S1]. Der Mond zieht [S2][S3].",
        "- Sonne [S3]\n- Eis [S4]\n- Erfunden",
        "| Ort | Wert |\n| --- | --- |\n| Alpen | Täler [S4] |",
        "```\n[S3] bleibt\n```",
      ].join("\n\n"),
    );
    expect(materials.warnings).toEqual([
      "Die Quellenangabe [S9] verwies schon im früheren Ergebnis auf keine Quelle und wurde nicht übernommen.",
    ]);
  });

  it.each([
    [
      "de",
      "Die Quellenangabe 2 („quelle3.txt“) ließ sich nicht in die Überarbeitung übernehmen: Die Quelle ist nicht mehr unter deinen Unterlagen.",
      "Die Quellenangabe 4 („quelle4.txt“) ließ sich nicht in die Überarbeitung übernehmen: Die Quelle wurde inzwischen geändert.",
    ],
    [
      "en",
      "The citation 2 (“quelle3.txt”) could not be carried into the revision: the source is no longer among your materials.",
      "The citation 4 (“quelle4.txt”) could not be carried into the revision: the source has changed since.",
    ],
  ] as const)("names every citation it cannot carry over (%s)", (language, gone, changed) => {
    setLanguage(language);
    const materials = revisionMaterials(earlier, [
      stored(1),
      stored(2),
      stored(4, { hash: "hash-4-changed" }),
    ]);
    expect(materials.passages.map((passage) => passage.name)).toEqual([
      "quelle1.txt",
      "quelle2.txt",
    ]);
    expect(materials.markdown).toContain("Das Meer weicht [S1]. Der Mond zieht [S2].");
    expect(materials.markdown).toContain("- Sonne [S2]\n- Eis\n- Erfunden");
    expect(materials.warnings.slice(0, 2)).toEqual([gone, changed]);
    expect(materials.warnings).toHaveLength(3);
  });

  it("carries a passage cited twice once and keeps its page", () => {
    const twice: TavroDocument = {
      ...earlier,
      blocks: [{ type: "paragraph", text: "Eins [S1], zwei [S2]." }],
      sourceRefs: [
        { ...reference(1, 1), page: 2 },
        { ...reference(1, 2), page: 2 },
      ],
    };
    const materials = revisionMaterials(twice, [stored(1)]);
    expect(materials.passages).toEqual([
      { contextId: uuid(1), name: "quelle1.txt", hash: "hash-1", quote: TEXTS[0], page: 2 },
    ]);
    expect(materials.markdown).toBe("# Klima der Alpen\n\nEins [S1], zwei [S1].");
  });

  it("lets an AI that copies the markers it was fed cite the student's sources again", async () => {
    const sources = [1, 2, 3, 4].map((n) => stored(n));
    const materials = revisionMaterials(earlier, sources);
    const revision = { ...stored(5, { name: "Klima der Alpen", kind: "document" }) };
    revision.context = { ...revision.context, text: materials.markdown, selected: true };
    const used = [revision, ...sources];
    const agent = agentSources(used, [revision.context.id]);
    let fed = "";
    const transport: AgentTransport = async (request, onText) => {
      fed = String(request.messages.at(-1)?.content ?? "");
      // The AI keeps two sentences of the earlier text as they were.
      const text = "# Klima der Alpen\n\nDas Meer weicht [S1]. Eis [S4].";
      onText(text);
      return { text, toolCalls: [] };
    };
    const labels: string[] = [];
    const result = await runAssistantTask({
      request: { prompt: "kürzer", context: used.map((entry) => entry.context) },
      sources: agent,
      results: [],
      format: "pdf",
      history: [],
      signal: new AbortController().signal,
      onEvent: (event) => {
        if (event.type === "citation")
          labels.push(`${event.citation.label} ${event.citation.contextId}`);
      },
      onProgress: () => {},
      transport,
      carried: materials.passages,
    });
    expect(result.mode).toBe("document");
    // The AI saw the carried passages under the markers of the text it was given.
    expect(fed).toContain('"kennung":"S1","name":"quelle1.txt"');
    expect(fed).toContain('"kennung":"S4","name":"quelle4.txt"');
    // The earlier result is given to read, never as a passage to cite.
    expect(fed).not.toContain('"kennung":"S5"');
    expect(fed).toContain("<fruehere_ergebnisse");
    expect(fed).toContain("Das Meer weicht [S1]. Der Mond zieht [S2][S3].");
    expect(labels).toEqual([`S1 · quelle1.txt ${uuid(1)}`, `S4 · quelle4.txt ${uuid(4)}`]);
  });
});

describe("an earlier result is read, never cited", () => {
  const sources = [1, 2, 3, 4].map((n) => stored(n));
  const materials = revisionMaterials(earlier, sources);
  // The result as a revision gives it: the same key words as the sources, many times over.
  const given = stored(5, {
    name: "Runde 1",
    kind: "document",
    scope: "Tavro-Ergebnis · Stand 10:00",
    text: `${materials.markdown}\n\nDer Mond zieht das Wasser an, der Mond zieht das Wasser an [S2].`,
  });
  const tools = (extra: Partial<ToolContext> = {}) => {
    const context: ToolContext = {
      sources: agentSources([given, ...sources], [given.context.id]),
      results: earlierResults({ documents: [earlier], sources, resultIds: [earlier.id] }),
      evidence: withCarried(materials.passages, []),
      delivery: { format: "pdf", created: false },
      memories: { items: [], learn: false },
      ...extra,
    };
    const built = buildAgentTools(context);
    const call = async (name: string, args: Record<string, unknown>) =>
      String(
        await built.find((tool) => tool.name === name)!.run(args, new AbortController().signal),
      );
    return { context, call };
  };

  it("a search finds the student's passages, the result's hit standing for those it cited", async () => {
    const { context, call } = tools();
    const found = await call("search_sources", { query: "Mond zieht Wasser" });
    // The hit in the result stands for S2 (quelle3.txt); the source's own hit is the same passage.
    expect(found).toContain("[S2] quelle3.txt\nDer Mond zieht das Wasser an.");
    expect(found).not.toContain("Runde 1");
    expect(context.evidence.map((item) => item.name)).not.toContain("Runde 1");
    // A sentence of the result leads to the passage it cited, ahead of the others near it.
    expect(await call("search_sources", { query: "Sonne" })).toMatch(/^\[S3\] quelle2\.txt\n/);
    expect(await call("search_sources", { query: "der Mond zieht" })).toMatch(
      /^\[S2\] quelle3\.txt\n/,
    );
  });

  it("reading the result gives it without a marker of its own, and a Tavro result is recognised by its scope", async () => {
    const { context, call } = tools();
    const read = await call("read_source", { source: "Q1" });
    expect(read).toContain("nicht zum Zitieren");
    expect(read).not.toMatch(/\[S\d+\] # Klima/);
    expect(context.evidence).toHaveLength(4);
    expect(isResultSource(given.context)).toBe(true);
    expect(isResultSource({ ...given.context, scope: "Tavro result · as of 10:00" })).toBe(true);
    expect(isResultSource({ ...given.context, scope: "bericht.docx" })).toBe(false);
  });

  it("list_results and read_result offer Tavro's results only, never the student's own files", async () => {
    // Documents made from the student's Markdown and Word files sit beside the results, newer.
    const own = (n: number, title: string): TavroDocument => ({
      ...earlier,
      id: uuid(800 + n),
      title,
      blocks: [{ type: "paragraph", text: `Eigener Text ${n}` }],
      sourceRefs: [],
      updatedAt: "2027-03-02T10:00:00Z",
    });
    const results = earlierResults({
      documents: [own(1, "lernen"), earlier, own(2, "bericht")],
      sources,
      resultIds: [earlier.id],
    });
    const { call } = tools({ results, now: () => new Date("2027-03-02T12:00:00Z") });
    expect(await call("list_results", {})).toBe("R1 · Klima der Alpen · gestern");
    expect(await call("read_result", { result: "R1" })).toContain("Klima der Alpen");
    await expect(call("read_result", { result: "R2" })).rejects.toThrow("Unbekanntes Ergebnis");
    // A workspace from before the result list was kept offers none.
    expect(earlierResults({ documents: [earlier], sources })).toEqual([]);
  });

  it("read_result names the passages as this run numbers them and warns of those it cannot carry", async () => {
    const warned: string[][] = [];
    // Only sources 1 and 4 are in the run's workspace view; S1 of the run is another passage.
    const { context, call } = tools({
      results: earlierResults({
        documents: [earlier],
        sources: [stored(1), stored(4)],
        resultIds: [earlier.id],
      }),
      evidence: [
        { id: "S1", contextId: uuid(7), name: "andere.txt", hash: "h7", quote: "Etwas anderes." },
      ],
      onWarnings: (warnings) => warned.push(warnings),
    });
    const read = await call("read_result", { result: "R1" });
    // quelle1.txt becomes S2 and quelle4.txt S3 of this run; no marker names andere.txt.
    expect(read).toContain("Das Meer weicht [S2]. Der Mond zieht.");
    expect(read).toContain("- Sonne\n- Eis [S3]\n- Erfunden");
    expect(context.evidence.map((item) => `${item.id} ${item.name}`)).toEqual([
      "S1 andere.txt",
      "S2 quelle1.txt",
      "S3 quelle4.txt",
    ]);
    expect(warned.flat()).toEqual([
      "Die Quellenangabe 2 („quelle3.txt“) ließ sich nicht aus „Klima der Alpen“ übernehmen: Die Quelle ist nicht mehr unter deinen Unterlagen.",
      "Die Quellenangabe 3 („quelle2.txt“) ließ sich nicht aus „Klima der Alpen“ übernehmen: Die Quelle ist nicht mehr unter deinen Unterlagen.",
      "Die Quellenangabe [S9] verwies schon im früheren Ergebnis auf keine Quelle und wurde aus „Klima der Alpen“ nicht übernommen.",
    ]);
  });

  it.each([
    [
      "de",
      "Die Quellenangabe 1 („Runde 1“) ließ sich nicht in die Überarbeitung übernehmen: Sie verwies auf ein früheres Tavro-Ergebnis, nicht auf deine Unterlagen.",
      "Die Quellenangaben [S3], [S1] ließen sich nicht in die Überarbeitung übernehmen: Das Quellenverzeichnis des früheren Ergebnisses sagt nicht, welcher seiner Einträge gemeint ist.",
    ],
    [
      "en",
      "The citation 1 (“Runde 1”) could not be carried into the revision: it named an earlier Tavro result, not one of your materials.",
      "The citations [S3], [S1] could not be carried into the revision: the earlier result's sources list does not say which of its entries they name.",
    ],
  ] as const)(
    "a citation of a Tavro result, and markers a cloud result's list does not match, are named truly (%s)",
    (language, result, unmatched) => {
      setLanguage(language);
      const citing: TavroDocument = {
        ...earlier,
        blocks: [{ type: "paragraph", text: "Fakt [S7]." }],
        sourceRefs: [
          { contextId: uuid(5), hash: "hash-5", label: "S7 · Runde 1", quote: "Der Mond zieht." },
        ],
      };
      const one = revisionMaterials(citing, [given, ...sources]);
      expect(one.passages).toEqual([]);
      expect(one.markdown).toBe("# Klima der Alpen\n\nFakt.");
      expect(one.warnings).toEqual([result]);
      // A cloud result: its entries name no marker, and its text cites two where it lists three.
      const cloud: TavroDocument = {
        ...earlier,
        blocks: [{ type: "paragraph", text: "Eins [S3], zwei [S1]." }],
        sourceRefs: [1, 2, 3].map((n) => ({ ...reference(n, n), label: `quelle${n}.txt` })),
      };
      expect(revisionMaterials(cloud, sources).warnings).toEqual([unmatched]);
    },
  );
});
