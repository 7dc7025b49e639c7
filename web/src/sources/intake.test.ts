import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { encodeWorkspace } from "../workspace/codec";
import { parseStoredWorkspace } from "../workspace/parse";
import { WorkspaceSession } from "../workspace/session";
import { FakeDraftFile, nodeSha256 } from "../workspace/testing/fakeDraftStore";
import { source } from "../workspace/testing/fixtures";
import type { AvatarState } from "./avatar";
import { browserCaptureSource } from "./browserCapture";
import type { ImportResult, SourceEngine } from "./engine";
import { SourceIntake } from "./intake";

setLanguage("de");

function imported(name: string, hash = name): ImportResult {
  return {
    context: {
      id: crypto.randomUUID(),
      kind: "pdf",
      name,
      capturedAt: "2027-03-01T10:00:00Z",
      hash,
      scope: "1 Seite lokal erfasst; Text seitenweise ausgelesen",
      text: `Inhalt von ${name}`,
      selected: true,
      operations: ["preview", "extract", "ask", "export"],
    },
    pdfBytes: new Uint8Array([37, 80, 68, 70, 45]),
    warnings: [],
  };
}

type Harness = {
  file: FakeDraftFile;
  intake: SourceIntake;
  session: WorkspaceSession;
  errors: string[];
  avatar: AvatarState[];
  importFile: ReturnType<typeof vi.fn>;
};

async function harness(importFile: SourceEngine["importFile"]): Promise<Harness> {
  const file = new FakeDraftFile();
  const session = new WorkspaceSession({
    store: file.storeFor("workspace"),
    windowLabel: "workspace",
    hash: nodeSha256,
  });
  await session.load();
  const errors: string[] = [];
  const avatar: AvatarState[] = [];
  const spy = vi.fn(importFile);
  const intake = new SourceIntake({
    session,
    role: "workspace",
    engine: {
      importFile: spy,
      preparePicture: async (bytes) => bytes,
      recognizeSourceText: async (sources) => [...sources],
      mergePdfs: async () => {
        throw new Error("unused");
      },
    },
    setAvatar: (state) => avatar.push(state),
    runActive: () => false,
    showError: (text) => errors.push(text),
  });
  return { file, intake, session, errors, avatar, importFile: spy };
}

const pdf = (name: string) => new File(["%PDF-1.7 body"], name, { type: "application/pdf" });

beforeEach(() => {
  setLanguage("de");
});

describe("addFiles", () => {
  it("takes every good file and names each refused one with its reason in one notice", async () => {
    const h = await harness(async (file) => {
      if (file.name === "b.pdf") throw new Error("Die Datei besitzt keine gültige PDF-Signatur.");
      return imported(file.name);
    });
    await h.intake.addFiles([pdf("a.pdf"), pdf("b.pdf"), pdf("c.pdf")]);
    expect(h.session.state.sources.map((entry) => entry.context.name)).toEqual(["a.pdf", "c.pdf"]);
    expect(h.errors).toEqual([
      "2 von 3 Dateien hinzugefügt. „\u2068b.pdf\u2069“: Die Datei besitzt keine gültige PDF-Signatur.",
    ]);
    expect(h.importFile).toHaveBeenCalledTimes(3);
    expect(h.avatar.at(-1)).toBe("idle");
    // A question waiting for these files learns that one was refused.
    expect(h.intake.refusals).toBe(1);
  });

  it("keeps a cut-off picture with a warning that names it, and a whole one without", async () => {
    const h = await harness(async (file) => imported(file.name));
    const png = (chunks: string) =>
      new File([Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunks], "x");
    const chunk = (type: string, data = "") =>
      String.fromCharCode(0, 0, 0, data.length) + type + data + "CRC!";
    const whole = new File(
      [await png(chunk("IHDR", "0123456789abc") + chunk("IEND")).arrayBuffer()],
      "ganz.png",
    );
    const cut = new File(
      [await png(chunk("IHDR", "0123456789abc") + "\0\0\0\x40IDAT").arrayBuffer()],
      "halb.png",
    );
    await h.intake.addFiles([whole, cut]);
    const warnings = h.session.state.sources.map((entry) => entry.warnings[0]);
    expect(warnings[0]).toMatch(/^Bild eines Fotos/);
    expect(warnings[1]).toMatch(/^„\u2068halb\.png\u2069“ ist unvollständig/);
    // Said at once too, not only with the source.
    expect(h.errors).toEqual([warnings[1]]);
  });

  it("selects a file already present again instead of adding it twice", async () => {
    const h = await harness(async (file) => imported(file.name, "same"));
    const origins = new Map<File, string>();
    const first = pdf("skript.pdf");
    origins.set(first, "token-1");
    await h.intake.addFiles([first], origins);
    h.session.update((state) => ({
      ...state,
      sources: state.sources.map((entry) => ({
        ...entry,
        context: { ...entry.context, selected: false },
      })),
    }));
    const result = await h.intake.addFiles([pdf("skript.pdf")], new Map(), {
      stayInWidget: true,
    });
    expect(result).toMatchObject({ name: "skript.pdf", kind: "files", added: 0, duplicates: 1 });
    expect(h.session.state.sources).toHaveLength(1);
    expect(h.session.state.sources[0]?.context.selected).toBe(true);
    expect(h.session.state.sources[0]?.originToken).toBe("token-1");
    // A file that is there already is no refusal: a question waiting for it goes out.
    expect(h.intake.refusals).toBe(0);
  });

  it("refuses any file once 12 sources are present, even one already among them", async () => {
    const h = await harness(async () => imported("x", "hash-1"));
    h.session.update((state) => ({
      ...state,
      sources: Array.from({ length: 12 }, (_, n) => source(n + 1)),
    }));
    await h.intake.addFiles([pdf("x.pdf")]);
    expect(h.errors).toEqual([
      "„\u2068x.pdf\u2069“: Maximal 12 Kontextquellen sind möglich. Entferne zuerst eine Quelle.",
    ]);
    expect(h.importFile).not.toHaveBeenCalled();
    expect(h.intake.refusals).toBe(1);
  });

  it("names the sources a finished result left unattached when the limit stops a drop", async () => {
    const h = await harness(async (file) => imported(file.name));
    h.session.update((state) => ({
      ...state,
      sources: Array.from({ length: 5 }, (_, n) => {
        const entry = source(n + 1);
        entry.context.selected = false;
        return entry;
      }),
    }));
    await h.intake.addFiles(Array.from({ length: 8 }, (_, n) => pdf(`blatt-${n + 1}.pdf`)));
    expect(h.session.state.sources).toHaveLength(12);
    expect(h.importFile).toHaveBeenCalledTimes(7);
    expect(h.errors).toHaveLength(1);
    expect(h.errors[0]).toContain("blatt-8.pdf");
    expect(h.errors[0]).toContain(
      "Maximal 12 Kontextquellen sind möglich. Entferne zuerst eine Quelle. " +
        "5 deiner Quellen sind gespeichert, aber nicht angehängt.",
    );
  });

  it("adds nothing and says nothing when everything is deleted during a slow import", async () => {
    let release: () => void = () => {};
    const h = await harness(
      (file, options) =>
        new Promise((resolve, reject) => {
          options.signal?.addEventListener("abort", () =>
            reject(new DOMException("aborted", "AbortError")),
          );
          release = () => resolve(imported(file.name));
        }),
    );
    const adding = h.intake.addFiles([pdf("gross.pdf")]);
    const queued = h.intake.addTextSource("später", "Notiz");
    await vi.waitFor(() => expect(h.importFile).toHaveBeenCalled());
    expect(h.intake.pending).toBe(2);
    h.intake.abandon();
    release();
    await adding;
    await queued;
    expect(h.session.state.sources).toEqual([]);
    expect(h.errors).toEqual([]);
    expect(h.intake.pending).toBe(0);
    expect(h.intake.refusals).toBe(0);
  });

  it("tells the bar that its abandoned addition was canceled", async () => {
    const h = await harness(async (file) => imported(file.name));
    const blocker = h.intake.addTextSource("erst", "a");
    const stayed = h.intake.addTextSource("dann", "b", { stayInWidget: true });
    h.intake.abandon();
    await blocker;
    await expect(stayed).rejects.toThrow("Die Aufnahme wurde abgebrochen.");
  });
});

describe("addTextSource", () => {
  it("selects a text among 12 sources again instead of refusing it; a new one is refused", async () => {
    const h = await harness(async () => imported("x"));
    const text = "Schon gespeichert, aus dem anderen Fenster.";
    const present = source(12);
    present.context = { ...present.context, hash: await nodeSha256(text), selected: false };
    h.session.update((state) => ({
      ...state,
      sources: [...Array.from({ length: 11 }, (_, n) => source(n + 1)), present],
    }));
    await expect(
      h.intake.addTextSource(text, "Schon da", { stayInWidget: true }),
    ).resolves.toMatchObject({ added: 0, duplicates: 1, sourceIds: [present.context.id] });
    expect(h.session.state.sources[11]!.context.selected).toBe(true);
    await expect(
      h.intake.addTextSource("Ein neuer Text.", "Neu", { stayInWidget: true }),
    ).rejects.toThrow("Maximal 12 Kontextquellen sind möglich.");
    expect(h.session.state.sources).toHaveLength(12);
  });

  it.each([
    ["exactly 100,000 characters", "a".repeat(100_000), undefined],
    ["100,001 characters", "a".repeat(100_001), "Der Text ist zu lang (maximal 100.000 Zeichen)."],
    ["only blanks", "  \n ", "Da war kein Text drin."],
    ["a name over 240 characters", "x", "Too big: expected string to have <=240 characters"],
  ])("%s", async (name, text, error) => {
    const h = await harness(async () => imported("x"));
    const title = name.startsWith("a name") ? "n".repeat(241) : "Notiz";
    const result = await h.intake.addTextSource(text, title);
    expect(h.errors).toEqual(error === undefined ? [] : [error]);
    expect(result === undefined).toBe(error !== undefined);
  });

  it("gives a link source the link operations and finds it again by address", async () => {
    const h = await harness(async () => imported("x"));
    const url = "https://example.org/artikel";
    await h.intake.addTextSource(url, "example.org", { kind: "url", source: url });
    const again = await h.intake.addTextSource(url, "example.org", { kind: "url", source: url });
    expect(h.session.state.sources).toHaveLength(1);
    expect(h.session.state.sources[0]?.context.operations).toEqual(["preview", "ask"]);
    expect(again).toMatchObject({ kind: "url", added: 0, duplicates: 1 });
  });

  it("accepts a browser capture with an offset and a 240-character four-byte title", async () => {
    const h = await harness(async () => imported("x"));
    const capture = browserCaptureSource({
      text: "\u{1F4D8}".repeat(100_000),
      title: "\u{1F4D8}".repeat(240),
      url: "https://example.org/seite",
      scope: "selection",
      capturedAt: "2027-03-15T12:30:00+02:00",
    })!;
    expect(capture.options.capturedAt).toBe("2027-03-15T10:30:00.000Z");
    const result = await h.intake.addTextSource(capture.text, capture.name, capture.options);
    expect(h.errors).toEqual([]);
    expect(result).toMatchObject({ kind: "browser", added: 1 });
    expect(h.session.state.sources[0]?.context.scope).toMatch(/^Ausgewählter Text · \d\d:30$/);
  });
});

describe("a text dropped in both windows", () => {
  // The workspace stored the text first; the bar, not yet told, adds it too and its write meets
  // the workspace's save. The read before the join is refused once, as in a busy moment.
  it("stores it once: the bar tries the join again by itself after its read was refused", async () => {
    const file = new FakeDraftFile();
    const host = { setAvatar: () => {}, runActive: () => false, showError: () => {} };
    const engine = {} as SourceEngine;
    const workspace = new WorkspaceSession({
      store: file.storeFor("workspace"),
      windowLabel: "workspace",
      hash: nodeSha256,
      signal: file.signalFor("workspace"),
    });
    const store = file.storeFor("bar");
    let refuseReads = 0;
    const errors: string[] = [];
    const bar = new WorkspaceSession({
      store: {
        read: () => {
          if (refuseReads === 0) return store.read();
          refuseReads -= 1;
          return Promise.reject({ code: "NATIVE_BUSY", message: "Beschäftigt." });
        },
        write: store.write,
      },
      windowLabel: "bar",
      hash: nodeSha256,
      signal: file.signalFor("bar"),
      onError: (error) => errors.push(error),
    });
    await workspace.load();
    await bar.load();
    const text = "Derselbe Text in beiden Fenstern.";
    await new SourceIntake({
      ...host,
      session: workspace,
      role: "workspace",
      engine,
    }).addTextSource(text, "Derselbe Text", { stayInWidget: true });
    const kept = parseStoredWorkspace(file.text!).sources[0]!;
    refuseReads = 1;
    // The drop says why it could not be stored yet (the bar's copy is not the stored one).
    const dropped = new SourceIntake({ ...host, session: bar, role: "bar", engine });
    await expect(
      dropped.addTextSource(text, "Derselbe Text", { stayInWidget: true }),
    ).rejects.toThrow(/zu viele Antworten/);
    // The bar tries the join again by itself, and then holds what is stored.
    await vi.waitFor(() => expect(bar.snapshot().status).toBe("saved"), { timeout: 3_000 });
    expect(parseStoredWorkspace(file.text!).sources.map((source) => source.context.id)).toEqual([
      kept.context.id,
    ]);
    expect(encodeWorkspace(bar.state)).toBe(file.text);
    bar.dispose();
    workspace.dispose();
  });
});

describe("files being read when the program ends", () => {
  const storedReading = (h: Harness) =>
    h.file.text === null ? undefined : parseStoredWorkspace(h.file.text).readingFiles;

  it("are stored by name while they are read, and the names go as each file is in", async () => {
    vi.useFakeTimers();
    try {
      const release = new Map<string, () => void>();
      const h = await harness(
        (file) =>
          new Promise((resolve) => release.set(file.name, () => resolve(imported(file.name)))),
      );
      const adding = h.intake.addFiles([pdf("a.pdf"), pdf("b.pdf"), pdf("c.pdf")]);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(Object.values(storedReading(h)!)).toEqual([["a.pdf", "b.pdf", "c.pdf"]]);
      release.get("a.pdf")!();
      await vi.advanceTimersByTimeAsync(1_000);
      const stored = parseStoredWorkspace(h.file.text!);
      expect(stored.sources.map((entry) => entry.context.name)).toEqual(["a.pdf"]);
      expect(Object.values(stored.readingFiles!)).toEqual([["b.pdf", "c.pdf"]]);
      release.get("b.pdf")!();
      await vi.advanceTimersByTimeAsync(0);
      release.get("c.pdf")!();
      await adding;
      await vi.advanceTimersByTimeAsync(1_000);
      expect(storedReading(h)).toBeUndefined();
      expect("readingFiles" in h.session.state).toBe(false);
    } finally {
      vi.useRealTimers();
    }
  });

  it("leave nothing behind when read before the autosave, refused, or abandoned", async () => {
    vi.useFakeTimers();
    try {
      let release: () => void = () => {};
      const h = await harness(async (file) => {
        if (file.name === "kaputt.pdf")
          throw new Error("Die Datei besitzt keine gültige PDF-Signatur.");
        if (file.name !== "langsam.pdf") return imported(file.name);
        return new Promise((resolve) => (release = () => resolve(imported(file.name))));
      });
      await h.intake.addFiles([pdf("schnell.pdf"), pdf("kaputt.pdf")]);
      await vi.advanceTimersByTimeAsync(1_000);
      // Read within the autosave's wait: one write, with the source and without any names.
      expect(h.file.writes).toBe(1);
      expect(storedReading(h)).toBeUndefined();
      const adding = h.intake.addFiles([pdf("langsam.pdf")]);
      await vi.advanceTimersByTimeAsync(1_000);
      expect(Object.values(storedReading(h)!)).toEqual([["langsam.pdf"]]);
      h.intake.abandon();
      release();
      await adding;
      await vi.advanceTimersByTimeAsync(1_000);
      expect(storedReading(h)).toBeUndefined();
    } finally {
      vi.useRealTimers();
    }
  });
});
