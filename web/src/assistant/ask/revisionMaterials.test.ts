import { beforeEach, describe, expect, it } from "vitest";
import type { SourceReference, TavroDocument } from "../../documents";
import { setLanguage } from "../../i18n/language";
import { context, source, uuid } from "../../workspace/testing/fixtures";
import type { StoredSource } from "../../workspace/types";
import { runAssistantTask } from "../agent/assistantTask";
import type { AgentTransport } from "../agent/messages";
import { agentSources } from "./materials";
import { revisionMaterials } from "./revisionMaterials";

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
    { type: "heading", level: 2, text: "Quellen" },
    { type: "list", ordered: false, items: ["[S3] quelle1.txt", "[S1] quelle3.txt"] },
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
    // the AI's own sources list goes, and the marker that named no source is left out.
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
      sources: agentSources(used),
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
    expect(fed).toContain('"kennung":"S5","name":"Klima der Alpen"');
    // The sources' own excerpts are the carried passages: they are not given twice.
    expect(fed).not.toContain('"kennung":"S6"');
    expect(labels).toEqual([`S1 · quelle1.txt ${uuid(1)}`, `S4 · quelle4.txt ${uuid(4)}`]);
  });
});
