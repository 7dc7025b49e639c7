// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Citation } from "../../documents";
import { setLanguage } from "../../i18n/language";
import { document, source, uuid } from "../../workspace/testing/fixtures";
import { loadedModel } from "../testing/pageHarness";
import { citationTarget, retryRun, reviseResult } from "./resultOps";

let stop = () => {};
afterEach(() => stop());

const cite = (extra: Partial<Citation> = {}): Citation => ({
  contextId: uuid(1),
  quote: "Text 1",
  label: "S1 · Quelle 1",
  ...extra,
});

describe("following a citation", () => {
  const sources = [source(1), source(2)];
  it.each([
    [
      "a web address opens outside",
      cite({ sourceUrl: "https://example.org/a" }),
      { kind: "external", url: "https://example.org/a" },
    ],
    [
      "a removed source",
      cite({ contextId: uuid(7) }),
      { kind: "error", text: "Diese Quelle ist nicht mehr vorhanden." },
    ],
    [
      "a replaced file",
      cite({ sourceHash: "hash-changed" }),
      { kind: "error", text: "Die Stelle bezieht sich auf eine andere Fassung der Datei." },
    ],
    [
      "the same version, with its page",
      cite({ sourceHash: "hash-1", page: 4 }),
      { kind: "preview", preview: { sourceId: uuid(1), page: 4, quote: "Text 1" } },
    ],
    [
      "an identifier in capitals",
      cite({ contextId: uuid(2).toUpperCase() }),
      { kind: "preview", preview: { sourceId: uuid(2), quote: "Text 1" } },
    ],
  ])("%s", (_name, citation, expected) => {
    setLanguage("de");
    expect(citationTarget(citation, sources)).toEqual(expected);
  });
});

describe("asking again", () => {
  it("revising gives the result to the run alone and asks with the sources it cited", async () => {
    setLanguage("de");
    // The result cites "Text 2" of the second source, deselected since the run that made it.
    const cited = source(2);
    cited.context = { ...cited.context, selected: false };
    const result = {
      ...document(1),
      blocks: [{ type: "paragraph" as const, text: "Absatz 1 [S4]" }],
      sourceRefs: [{ contextId: uuid(2), hash: "hash-2", label: "S4 · Quelle 2", quote: "Text 2" }],
    };
    const loaded = await loadedModel((state) => ({
      ...state,
      sources: [cited],
      documents: [result],
    }));
    stop = loaded.stop;
    const { model } = loaded;
    model.openResult(result.id);
    const ask = vi.spyOn(model.ask, "ask").mockResolvedValue();

    await reviseResult(model, "kürzer");
    // The view follows the revision: the result reopened from the list no longer holds it.
    expect(model.page.openDocumentId).toBeUndefined();
    model.openResult(result.id);
    await reviseResult(model, "kürzer");
    model.openResult(result.id);
    await reviseResult(model, "   ");

    // The student's sources are as they were: the result took no place among them.
    expect(model.workspace.sources).toEqual([cited]);
    expect(ask).toHaveBeenCalledTimes(2);
    const [prompt, options] = ask.mock.calls[1]!;
    expect(prompt).toBe("kürzer");
    // A reopened result is revised in the format its main save button offers.
    expect(options).toMatchObject({ extraSourceIds: [uuid(2)], format: "pdf" });
    const revision = options!.revision!;
    expect(revision).toMatchObject({
      passages: [{ contextId: uuid(2), name: "Quelle 2", hash: "hash-2", quote: "Text 2" }],
      warnings: [],
      documentId: result.id,
      resultSourceIds: [revision.material!.context.id],
    });
    expect(revision.material!.context).toMatchObject({ kind: "document", name: "Ergebnis 1" });
    expect(revision.material!.context.scope).toMatch(/^Tavro-Ergebnis · Stand \d\d:\d\d$/);
    // Its marker names the first passage of the revision run: the cited passage of source 2.
    expect(revision.material!.context.text).toBe("# Ergebnis 1\n\nAbsatz 1 [S1]");
  });

  it("a revision that cannot start says why and starts nothing", async () => {
    const result = document(1);
    const loaded = await loadedModel((state) => ({ ...state, documents: [result] }));
    stop = loaded.stop;
    const { model } = loaded;
    model.openResult(result.id);
    const ask = vi.spyOn(model.ask, "ask").mockResolvedValue();
    for (const [language, instruction, reason] of [
      ["de", "mach Folien daraus", /^Folien kann Tavro nicht erstellen – nur PDF, Word/],
      ["en", "as slides please", /^Tavro can't make slides – only PDF, Word/],
    ] as const) {
      setLanguage(language);
      const outcome = await reviseResult(model, instruction);
      expect(outcome.started).toBe(false);
      expect(outcome.started ? "" : outcome.reason).toMatch(reason);
    }
    // A run under way: the revision waits for the student, not in the dark.
    vi.spyOn(model.ask, "active", "get").mockReturnValue(true);
    setLanguage("de");
    expect(await reviseResult(model, "kürzer")).toEqual({
      started: false,
      reason:
        "Tavro arbeitet gerade noch an einer Anfrage. Deine Anweisung bleibt hier stehen – schick sie ab, sobald die Anfrage fertig ist.",
    });
    expect(ask).not.toHaveBeenCalled();
  });

  it("trying a failed revision again works its materials out from the workspace as it is now", async () => {
    setLanguage("en");
    const result = {
      ...document(1),
      blocks: [{ type: "paragraph" as const, text: "One [S4]. Two [S2]." }],
      sourceRefs: [
        { contextId: uuid(2), hash: "hash-2", label: "S4 · Quelle 2", quote: "Text 2" },
        { contextId: uuid(3), hash: "hash-3", label: "S2 · Quelle 3", quote: "Text 3" },
      ],
    };
    const loaded = await loadedModel((state) => ({
      ...state,
      sources: [source(1), source(2), source(3)],
      documents: [result],
    }));
    stop = loaded.stop;
    const { model } = loaded;
    model.openResult(result.id);
    // The revision fails at once in the page preview (no desktop AI), in the format PDF.
    await reviseResult(model, "shorter");
    const failed = model.ask.run!;
    expect(failed).toMatchObject({ status: "failed", format: "pdf" });
    expect(failed.revision?.passages.map((passage) => passage.contextId)).toEqual([
      uuid(2),
      uuid(3),
    ]);
    // The first cited source is removed before the student tries again.
    model.session.update((state) => ({
      ...state,
      sources: state.sources.filter((entry) => entry.context.id !== uuid(2)),
    }));
    const ask = vi.spyOn(model.ask, "ask").mockResolvedValue();

    await retryRun(model);

    const [prompt, options] = ask.mock.calls[0]!;
    expect(prompt).toBe("shorter");
    expect(options?.format).toBe("pdf");
    expect(options?.revision?.passages.map((passage) => passage.contextId)).toEqual([uuid(3)]);
    expect(options?.revision?.warnings).toEqual([
      "The citation 1 (“Quelle 2”) could not be carried into the revision: the source is no longer among your materials.",
    ]);
    // The text given to the AI names the remaining passage as S1; the removed one is left out.
    const given = options?.revision?.material;
    expect(given?.context.id).toBe(options?.revision?.resultSourceIds[0]);
    expect(given?.context.text).toBe("# Ergebnis 1\n\nOne. Two [S1].");
    expect(options?.sourceIds).toEqual(expect.arrayContaining([uuid(1), uuid(3)]));
    expect(options?.sourceIds).not.toContain(uuid(2));
    // Neither the first attempt nor the retry left the result among the student's sources.
    expect(model.workspace.sources.map((entry) => entry.context.id)).toEqual([uuid(1), uuid(3)]);
  });

  it("retrying removes the run's question and answer and asks with its sources", async () => {
    setLanguage("en");
    const loaded = await loadedModel((state) => ({ ...state, sources: [source(1), source(2)] }));
    stop = loaded.stop;
    const { model } = loaded;
    // A run that fails at once in the page preview: no desktop AI.
    await model.ask.ask("Explain it", { sourceIds: [uuid(2)] });
    const run = model.ask.run!;
    expect(run.status).toBe("failed");
    model.session.update((state) => ({
      ...state,
      messages: [
        { id: "q", createdAt: "2027-03-01T10:00:00Z", role: "user", text: "Explain it" },
        { id: "a", createdAt: "2027-03-01T10:00:00Z", role: "assistant", text: "" },
        { id: "other", createdAt: "2027-03-01T10:00:00Z", role: "user", text: "Keep me" },
      ],
    }));
    // The ask handler records the ids of the messages it stored for the run.
    Object.assign(run, { questionId: "q", answerId: "a" });
    const ask = vi.spyOn(model.ask, "ask").mockResolvedValue();

    await retryRun(model);

    expect(model.workspace.messages.map((message) => message.id)).toEqual(["other"]);
    expect(model.ask.run).toBeUndefined();
    expect(ask).toHaveBeenCalledWith("Explain it", { sourceIds: [uuid(2)] });
  });
});
