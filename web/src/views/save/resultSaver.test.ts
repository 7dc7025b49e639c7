import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import { createDocument } from "../../documents/model/create";
import type { TavroDocument } from "../../documents/model/schema";
import type { ExportFile } from "../../documents/worker/export/messages";
import { ResultSaver, type SaverHost, type SaverRun } from "./resultSaver";

const worker = vi.hoisted(() => ({
  exportDocument: vi.fn(),
  exportTable: vi.fn(),
}));
vi.mock("../../documents/worker/export/client", () => worker);

const native = vi.hoisted(() => ({ saveExport: vi.fn() }));
vi.mock("../../documents/save/saveExport", () => native);

const DOCX = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

function file(name: string, warnings?: string[]): ExportFile {
  return { name, bytes: new Uint8Array([1, 2, 3]), mime: DOCX, ...(warnings && { warnings }) };
}

function setup(document: TavroDocument | undefined, run?: SaverRun, token = "token-1") {
  const events: string[] = [];
  const edit = { valid: true };
  const host: SaverHost = {
    run: () => run,
    document: (id) => (document?.id === id ? document : undefined),
    originToken: () => token,
    setAvatar: (state) => events.push(`avatar ${state}`),
    editValid: () => edit.valid,
    showNotice: (text) => events.push(`notice ${text}`),
    showError: (failure) => events.push(`error ${(failure as Error).message ?? failure}`),
  };
  return { saver: new ResultSaver(host), events, edit };
}

const saved = () => native.saveExport.mock.calls.map((call) => [call[0], call[3]]);

beforeEach(() => {
  setLanguage("de");
  worker.exportDocument.mockReset();
  worker.exportTable.mockReset();
  native.saveExport.mockReset();
  native.saveExport.mockImplementation(async (name: string) => `/home/student/${name}`);
});

describe("saving a result", () => {
  const document = createDocument("Zellatmung", "Mitochondrien liefern ATP.");

  it("reuses the run's file while it was made from this version in this format", async () => {
    const run = { file: file("Zellatmung.docx"), fileVersion: document.updatedAt };
    const { saver, events } = setup(document, { ...run, documentId: document.id });
    expect(await saver.saveResult("docx", document.id)).toBe(true);
    expect(worker.exportDocument).not.toHaveBeenCalled();
    expect(saved()).toEqual([["Zellatmung.docx", "token-1"]]);
    expect(events).toEqual(["notice Gespeichert: Zellatmung.docx"]);
  });

  it.each([
    ["after an edit", { fileVersion: "2020-01-01T00:00:00.000Z" }, "docx"],
    ["in another format", {}, "pdf"],
  ] as const)("makes a new file %s", async (_, change, format) => {
    const run = {
      file: file("Zellatmung.docx"),
      fileVersion: document.updatedAt,
      documentId: document.id,
      ...change,
    };
    worker.exportDocument.mockResolvedValue(file(`Zellatmung.${format}`));
    const { saver, events } = setup(document, run);
    expect(await saver.saveResult(format, document.id)).toBe(true);
    expect(worker.exportDocument).toHaveBeenCalledWith(document, format, undefined);
    expect(saved()).toEqual([[`Zellatmung.${format}`, "token-1"]]);
    expect(events[0]).toBe("avatar writing");
  });

  it("saves a Word file with the no-table notice when Excel was asked of a result without a table", async () => {
    worker.exportDocument.mockResolvedValue(file("Zellatmung.docx"));
    const { saver, events } = setup(document);
    expect(await saver.saveResult("xlsx", document.id)).toBe(true);
    expect(worker.exportDocument).toHaveBeenCalledWith(document, "docx", undefined);
    expect(worker.exportTable).not.toHaveBeenCalled();
    expect(saved()).toEqual([["Zellatmung.docx", "token-1"]]);
    expect(events.at(-1)).toBe(
      "notice Gespeichert: Zellatmung.docx\nIm Ergebnis war keine Tabelle – Tavro hat es als Word-Dokument vorbereitet.",
    );
  });

  it("tells every warning of the export below the saved name", async () => {
    const warnings = [
      "Das Diagramm „Verlauf“ fehlt in der Datei: Ein Liniendiagramm braucht mindestens zwei Punkte.",
      "Das Diagramm „Kosten“ fehlt in der Datei: In der Reihe „Kosten“ ist „viel“ keine Zahl.",
    ];
    worker.exportDocument.mockResolvedValue(file("Zellatmung.pdf", warnings));
    const { saver, events } = setup(document);
    expect(await saver.saveResult("pdf", document.id)).toBe(true);
    expect(events.at(-1)).toBe(["notice Gespeichert: Zellatmung.pdf", ...warnings].join("\n"));
  });

  it("names the file the student chose in the dialog, not the one offered", async () => {
    native.saveExport.mockResolvedValue("/home/student/Abgabe/Meine Zellatmung.docx");
    const run = { file: file("Zellatmung.docx"), fileVersion: document.updatedAt };
    const { saver, events } = setup(document, { ...run, documentId: document.id });
    expect(await saver.saveResult("docx", document.id)).toBe(true);
    expect(events).toEqual(["notice Gespeichert: Meine Zellatmung.docx"]);
  });

  it.each([
    ["cancelled", async () => undefined, ["avatar writing", "avatar idle"]],
    [
      "refused",
      async () => Promise.reject({ code: "SOURCE_CONFLICT", message: "x" }),
      ["avatar writing", "avatar needsAttention"],
    ],
  ])("tells no warning and cheers no mascot when the save was %s", async (_, answer, expected) => {
    native.saveExport.mockImplementation(answer);
    worker.exportDocument.mockResolvedValue(file("Zellatmung.docx"));
    const { saver, events } = setup(document);
    expect(await saver.saveResult("xlsx", document.id)).toBe(false);
    expect(events).toEqual(expected);
  });

  it("exports the first sheet of a result with a table", async () => {
    const table = createDocument("Noten", "## Mathe\n\n| Fach | Note |\n| --- | --- |\n| A | 2 |");
    worker.exportTable.mockResolvedValue(file("Noten.csv"));
    const { saver } = setup(table);
    expect(await saver.saveResult("csv", table.id)).toBe(true);
    expect(worker.exportTable).toHaveBeenCalledWith(
      expect.objectContaining({ design: "tavro" }),
      "csv",
      0,
      undefined,
    );
    expect(saved()).toEqual([["Noten.csv", "token-1"]]);
  });

  it("refuses while the last edit is invalid, and shows a failed export", async () => {
    const { saver, events, edit } = setup(document);
    edit.valid = false;
    expect(await saver.saveResult("pdf", document.id)).toBe(false);
    expect(events).toEqual([
      "error Die letzte Bearbeitung ist noch nicht gültig. Mach sie rückgängig oder passe sie an.",
    ]);
    edit.valid = true;
    worker.exportDocument.mockRejectedValue(
      new Error("Dieses Dokumentformat wird nicht unterstützt."),
    );
    expect(await saver.saveResult("pdf", document.id)).toBe(false);
    expect(events.at(-1)).toBe("error Dieses Dokumentformat wird nicht unterstützt.");
    expect(native.saveExport).not.toHaveBeenCalled();
  });

  it("saves the run's file under its own name, without a token, when no document is shown", async () => {
    const { saver } = setup(undefined, { file: file("Zusammengefügt.pdf") });
    expect(await saver.saveResult("pdf")).toBe(true);
    expect(saved()).toEqual([["Zusammengefügt.pdf", undefined]]);
  });
});

describe("the save dialog's answers", () => {
  const document = createDocument("Bericht", "Text.");

  it("takes a cancelled dialog quietly", async () => {
    native.saveExport.mockResolvedValue(undefined);
    const { saver, events } = setup(undefined);
    expect(await saver.saveFile(file("Bericht.docx"), "t")).toBe(false);
    expect(events).toEqual(["avatar idle"]);
  });

  it("keeps a refused overwrite for the conflict dialog, whose copy is saved under -Tavro", async () => {
    native.saveExport.mockRejectedValueOnce({
      code: "SOURCE_CONFLICT",
      message: "Die Originaldatei stimmt nicht mehr mit der importierten Version überein.",
    });
    worker.exportDocument.mockResolvedValue(
      file("Bericht.docx", ["Eine Formel wurde als Text gesetzt."]),
    );
    const { saver, events } = setup(document);
    const seen: unknown[] = [];
    saver.subscribe(() => seen.push(saver.conflict));
    expect(await saver.saveResult("docx", document.id)).toBe(false);
    expect(saver.conflict).toMatchObject({
      file: { name: "Bericht.docx" },
      originToken: "token-1",
    });
    expect(events.at(-1)).toBe("avatar needsAttention");
    expect(await saver.saveCopy()).toBe(true);
    expect(saved()).toEqual([
      ["Bericht.docx", "token-1"],
      ["Bericht-Tavro.docx", "token-1"],
    ]);
    expect(saver.conflict).toBeUndefined();
    expect(seen.at(-1)).toBeUndefined();
    expect(events.at(-1)).toBe(
      "notice Gespeichert: Bericht-Tavro.docx\nEine Formel wurde als Text gesetzt.",
    );
  });

  it("shows every other refusal, even one whose text names the conflict", async () => {
    native.saveExport.mockRejectedValue({
      code: "FILE_IO",
      message: "SOURCE_CONFLICT steht nur im Text.",
    });
    const { saver, events } = setup(undefined);
    expect(await saver.saveFile(file("Bericht.docx"), "t")).toBe(false);
    expect(saver.conflict).toBeUndefined();
    expect(events[0]).toMatch(/^error /);
  });

  it("closing the dialog forgets the conflict", async () => {
    native.saveExport.mockRejectedValue({ code: "SOURCE_CONFLICT", message: "x" });
    const { saver } = setup(undefined);
    await saver.saveFile(file("Bericht.docx"), "t");
    saver.closeConflict();
    expect(saver.conflict).toBeUndefined();
    expect(await saver.saveCopy()).toBe(false);
  });
});
