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
  it("revising the same result twice reuses the source made the first time and asks with the sources it cited", async () => {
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

    const added = model.workspace.sources.filter((entry) => entry.context.kind === "document");
    expect(added).toHaveLength(1);
    expect(added[0]!.context).toMatchObject({ kind: "document", name: "Ergebnis 1" });
    expect(added[0]!.context.scope).toMatch(/^Tavro-Ergebnis · Stand \d\d:\d\d$/);
    // Its marker names the first passage of the revision run: the cited passage of source 2.
    expect(added[0]!.context.text).toBe("# Ergebnis 1\n\nAbsatz 1 [S1]");
    expect(ask).toHaveBeenCalledTimes(2);
    // A reopened result is revised in the format its main save button offers.
    expect(ask).toHaveBeenLastCalledWith("kürzer", {
      extraSourceIds: [added[0]!.context.id, uuid(2)],
      revision: {
        passages: [{ contextId: uuid(2), name: "Quelle 2", hash: "hash-2", quote: "Text 2" }],
        warnings: [],
        documentId: result.id,
        resultSourceIds: [added[0]!.context.id],
      },
      format: "pdf",
    });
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
    const given = model.workspace.sources.find(
      (entry) => entry.context.id === options?.revision?.resultSourceIds[0],
    );
    expect(given?.context.text).toBe("# Ergebnis 1\n\nOne. Two [S1].");
    expect(options?.sourceIds).toEqual(
      expect.arrayContaining([uuid(1), uuid(3), given!.context.id]),
    );
    expect(options?.sourceIds).not.toContain(uuid(2));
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
