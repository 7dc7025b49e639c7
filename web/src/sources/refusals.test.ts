import { beforeEach, describe, expect, it, vi } from "vitest";
import { localized, setLanguage } from "../i18n/language";
import { WorkspaceSession } from "../workspace/session";
import { FakeDraftFile, nodeSha256 } from "../workspace/testing/fakeDraftStore";
import type { ImportResult } from "./engine";
import { SourceIntake } from "./intake";
import { isCutOffPicture } from "./pictureEnd";
import { alreadyThereReason, REFUSAL_TEXTS, refusalNotice } from "./refusals";

const invoke = vi.hoisted(() => vi.fn());
// Large replies come from the bridge as an address to fetch their reply text from, once,
// failures included; without a worker the page fetches it itself.
const replies = vi.hoisted(() => ({ held: false, count: 0, texts: new Map<string, string>() }));
vi.mock("../native", async (original) => ({
  ...(await original<typeof import("../native")>()),
  invokeNative: invoke,
  invokeNativeLarge: async (command: string, args: unknown) => {
    if (!replies.held) return { value: await invoke(command, args) };
    const reply = await (invoke(command, args) as Promise<unknown>).then(
      (value) => ({ ok: true, value }),
      (value: unknown) => ({ ok: false, value }),
    );
    replies.count += 1;
    const replyAt = `tavro://localhost/.bulk/${replies.count}`;
    replies.texts.set(replyAt, JSON.stringify(reply));
    return { replyAt };
  },
}));

beforeEach(() => {
  setLanguage("de");
  invoke.mockReset();
  replies.held = false;
  vi.stubGlobal("fetch", async (address: string) => {
    const text = replies.texts.get(address);
    replies.texts.delete(address);
    return new Response(text ?? "", { status: text === undefined ? 404 : 200 });
  });
});

describe("refusalNotice", () => {
  // Each name stands isolated in the sentence: ⁨ … ⁩ (U+2068 … U+2069).
  const I = (name: string) => `\u2068${name}\u2069`;
  it.each([
    {
      what: "one file refused on its own: just its name and reason",
      input: () => ({ total: 1, added: 0, refusals: [{ name: "a.docx", reason: "Gesperrt." }] }),
      de: `„${I("a.docx")}“: Gesperrt.`,
      en: `"${I("a.docx")}": Gesperrt.`,
    },
    {
      what: "a reason that names the file already is not prefixed again",
      input: () => ({
        total: 2,
        added: 1,
        refusals: [{ name: "b.pdf", reason: "„b.pdf“ ist kaputt." }],
      }),
      de: `1 von 2 Dateien hinzugefügt. „${I("b.pdf")}“ ist kaputt.`,
      en: `1 of 2 files added. „${I("b.pdf")}“ ist kaputt.`,
    },
    {
      what: "only the quoted name is isolated in a reason that names the file",
      input: () => ({
        total: 1,
        added: 0,
        refusals: [{ name: "a", reason: '"a" is a bad name.' }],
      }),
      de: `"${I("a")}" is a bad name.`,
      en: `"${I("a")}" is a bad name.`,
    },
    {
      what: "a reason that quotes another name with this one inside still gets the name",
      input: () => ({
        total: 1,
        added: 0,
        refusals: [{ name: "a.pdf", reason: "„data.pdf“ ist kaputt." }],
      }),
      de: `„${I("a.pdf")}“: „data.pdf“ ist kaputt.`,
      en: `"${I("a.pdf")}": „data.pdf“ ist kaputt.`,
    },
    {
      what: "files with the same reason share one line",
      input: () => ({
        total: 3,
        added: 1,
        refusals: [
          { name: "x.csv", reason: "Kodierung." },
          { name: "y.csv", reason: "Kodierung." },
        ],
      }),
      de: `1 von 3 Dateien hinzugefügt. „${I("x.csv")}“, „${I("y.csv")}“: Kodierung.`,
      en: `1 of 3 files added. "${I("x.csv")}", "${I("y.csv")}": Kodierung.`,
    },
    {
      what: "a file that is no longer there, alone",
      input: () => ({
        total: 1,
        added: 0,
        refusals: [{ name: "Skript.pdf", reason: localized(REFUSAL_TEXTS.missing) }],
      }),
      de: `„${I("Skript.pdf")}“: Die Datei ist nicht mehr da: Sie wurde verschoben, umbenannt oder gelöscht, oder ihr Speicherort (etwa ein USB-Stick) ist nicht mehr verbunden.`,
      en: `"${I("Skript.pdf")}": The file is no longer there: it was moved, renamed or deleted, or the place it was stored (such as a USB stick) is no longer connected.`,
    },
    {
      what: "an empty file beside a good one",
      input: () => ({
        total: 2,
        added: 1,
        refusals: [{ name: "leer.txt", reason: localized(REFUSAL_TEXTS.empty) }],
      }),
      de: `1 von 2 Dateien hinzugefügt. „${I("leer.txt")}“: Die Datei ist leer.`,
      en: `1 of 2 files added. "${I("leer.txt")}": The file is empty.`,
    },
    {
      what: "files already there count as not added, each with the source it was found as",
      input: () => ({
        total: 5,
        added: 2,
        refusals: [
          { name: "a.pdf", reason: alreadyThereReason("a.pdf", "a.pdf") },
          { name: "geheim.docx", reason: "Gesperrt." },
          { name: "kopie.pdf", reason: alreadyThereReason("kopie.pdf", "a.pdf") },
        ],
      }),
      de: `2 von 5 Dateien hinzugefügt. „${I("a.pdf")}“: Die Datei ist schon als Quelle da. „${I("geheim.docx")}“: Gesperrt. „${I("kopie.pdf")}“: Derselbe Inhalt ist schon als Quelle „${I("a.pdf")}“ da.`,
      en: `2 of 5 files added. "${I("a.pdf")}": The file is already a source. "${I("geheim.docx")}": Gesperrt. "${I("kopie.pdf")}": The same content is already a source: "${I("a.pdf")}".`,
    },
    {
      what: "a name with a right-to-left override loses it and turns nothing after it around",
      input: () => ({
        total: 3,
        added: 1,
        refusals: [
          { name: "Rechnung\u202Efdp.exe", reason: "Programm." },
          { name: "x\u2069\u2067y.md", reason: "Leer." },
        ],
      }),
      de: `1 von 3 Dateien hinzugefügt. „${I("Rechnungfdp.exe")}“: Programm. „${I("xy.md")}“: Leer.`,
      en: `1 of 3 files added. "${I("Rechnungfdp.exe")}": Programm. "${I("xy.md")}": Leer.`,
    },
    {
      what: "a thirteenth file while all places are taken: named, and told to make room first",
      input: () => ({ total: 13, added: 12, refusals: [], leftOut: ["m.txt"], free: 0 }),
      de: `12 von 13 Dateien hinzugefügt. „${I("m.txt")}“: Tavro nimmt höchstens 12 Dateien auf einmal; diese wurde nicht gelesen. Alle 12 Plätze für Quellen sind belegt: Entferne zuerst eine Quelle, dann ziehe die Datei noch einmal auf Tavro.`,
      en: `12 of 13 files added. "${I("m.txt")}": Tavro takes at most 12 files at once; this one was not read. All 12 places for sources are taken: remove one source first, then drop the file on Tavro again.`,
    },
    {
      what: "three files left out with room for one",
      input: () => ({
        total: 15,
        added: 11,
        refusals: [{ name: "a.docx", reason: "Gesperrt." }],
        leftOut: ["m.txt", "n.txt", "o.txt"],
        free: 1,
      }),
      de: `11 von 15 Dateien hinzugefügt. „${I("a.docx")}“: Gesperrt. „${I("m.txt")}“, „${I("n.txt")}“, „${I("o.txt")}“: Tavro nimmt höchstens 12 Dateien auf einmal; diese wurden nicht gelesen. Es ist nur noch Platz für 1 Quelle: Entferne zuerst 2 Quellen, dann ziehe die Dateien noch einmal auf Tavro.`,
      en: `11 of 15 files added. "${I("a.docx")}": Gesperrt. "${I("m.txt")}", "${I("n.txt")}", "${I("o.txt")}": Tavro takes at most 12 files at once; these were not read. There is room for only 1 more source: remove 2 sources first, then drop the files on Tavro again.`,
    },
    {
      what: "files left out with room for them",
      input: () => ({ total: 14, added: 3, refusals: [], leftOut: ["m.txt", "n.txt"], free: 9 }),
      de: `3 von 14 Dateien hinzugefügt. „${I("m.txt")}“, „${I("n.txt")}“: Tavro nimmt höchstens 12 Dateien auf einmal; diese wurden nicht gelesen. Ziehe diese danach noch einmal auf Tavro.`,
      en: `3 of 14 files added. "${I("m.txt")}", "${I("n.txt")}": Tavro takes at most 12 files at once; these were not read. Drop them on Tavro again afterwards.`,
    },
    {
      what: "thirty files on an empty workspace: three named, the rest counted, no removal asked",
      input: () => ({
        total: 30,
        added: 12,
        refusals: [],
        leftOut: Array.from({ length: 18 }, (_, n) => `folie-${n + 13}.pdf`),
        free: 0,
      }),
      de: `12 von 30 Dateien hinzugefügt. „${I("folie-13.pdf")}“, „${I("folie-14.pdf")}“, „${I("folie-15.pdf")}“ … und 15 weitere: Tavro nimmt höchstens 12 Dateien auf einmal; diese wurden nicht gelesen. Höchstens 12 Quellen passen in Tavro, und alle Plätze sind belegt: Entferne, was du nicht mehr brauchst, und ziehe dann die Dateien, die du am dringendsten brauchst, noch einmal auf Tavro.`,
      en: `12 of 30 files added. "${I("folie-13.pdf")}", "${I("folie-14.pdf")}", "${I("folie-15.pdf")}" … and 15 more: Tavro takes at most 12 files at once; these were not read. At most 12 sources fit in Tavro, and all places are taken: remove what you no longer need, then drop the files you need most on Tavro again.`,
    },
    {
      what: "more files left out than fit, with places still free",
      input: () => ({
        total: 26,
        added: 9,
        refusals: [],
        leftOut: ["m.txt", "n.txt"],
        beyondLimit: 14,
        free: 3,
      }),
      de: `9 von 26 Dateien hinzugefügt. „${I("m.txt")}“, „${I("n.txt")}“ … und 12 weitere: Tavro nimmt höchstens 12 Dateien auf einmal; diese wurden nicht gelesen. Höchstens 12 Quellen passen in Tavro, und nur noch 3 Plätze sind frei: Entferne, was du nicht mehr brauchst, und ziehe dann die Dateien, die du am dringendsten brauchst, noch einmal auf Tavro.`,
      en: `9 of 26 files added. "${I("m.txt")}", "${I("n.txt")}" … and 12 more: Tavro takes at most 12 files at once; these were not read. At most 12 sources fit in Tavro, and only 3 places are free: remove what you no longer need, then drop the files you need most on Tavro again.`,
    },
    {
      what: "files left out whose names are not known are counted",
      input: () => ({ total: 13, added: 12, refusals: [], beyondLimit: 1 }),
      de: "12 von 13 Dateien hinzugefügt. Nur die ersten 12 Dateien wurden übernommen; 1 weitere wurde nicht gelesen. Ziehe sie danach noch einmal auf Tavro.",
      en: "12 of 13 files added. Only the first 12 files were taken; 1 more was not read. Drop it on Tavro again afterwards.",
    },
  ])("$what", ({ input, de, en }) => {
    expect(refusalNotice(input())).toBe(de);
    setLanguage("en");
    expect(refusalNotice(input())).toBe(en);
  });

  it("says nothing when every file was added", () => {
    expect(refusalNotice({ total: 3, added: 3, refusals: [] })).toBeUndefined();
  });

  // Every count of files left out from 1 to 500, with the places still open after the pass: a
  // few named, the rest counted, the notice short, and every piece of advice one that can be
  // followed (never more sources removed than there are, never more sources than fit).
  describe.each(["de", "en"] as const)("files left out of a drop (%s)", (language) => {
    const words = {
      de: {
        more: (n: number) => `… und ${n} weitere:`,
        remove: /Entferne zuerst (eine|\d+) Quellen?/,
        again: "danach noch einmal auf Tavro.",
        fit: "Höchstens 12 Quellen passen in Tavro",
      },
      en: {
        more: (n: number) => `… and ${n} more:`,
        remove: /remove (one|\d+) sources? first/,
        again: "on Tavro again afterwards.",
        fit: "At most 12 sources fit in Tavro",
      },
    }[language];
    const counts = Array.from({ length: 500 }, (_, n) => n + 1);
    it.each([0, 1, 5, 12])("with %i places open", (free) => {
      setLanguage(language);
      for (const count of counts) {
        const names = Array.from({ length: count }, (_, n) => `datei-${n + 13}.pdf`);
        const notice = refusalNotice({
          total: 12 + count,
          added: 12 - free,
          refusals: [],
          leftOut: names,
          free,
        })!;
        const what = `${count} left out, ${free} open: ${notice}`;
        expect(notice.length, what).toBeLessThanOrEqual(400);
        const named = names.filter((name) => notice.includes(I(name)));
        expect(named, what).toEqual(names.slice(0, 3));
        if (count > 3) expect(notice, what).toContain(words.more(count - 3));
        const remove = words.remove.exec(notice);
        if (count <= free) expect(notice, what).toContain(words.again);
        else if (count > 12) {
          expect(notice, what).toContain(words.fit);
          expect(remove, what).toBeNull();
        } else {
          const asked = remove?.[1] === "eine" || remove?.[1] === "one" ? 1 : Number(remove?.[1]);
          // Exactly the places missing, out of the sources there are.
          expect(asked, what).toBe(count - free);
          expect(asked, what).toBeLessThanOrEqual(12 - free);
        }
      }
    });
  });
});

describe("isCutOffPicture", () => {
  const bytes = (...parts: (number[] | string)[]) =>
    Uint8Array.from(
      parts.flatMap((part) =>
        typeof part === "string" ? [...part].map((c) => c.charCodeAt(0)) : part,
      ),
    );
  const PNG = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
  const chunk = (type: string, data: number[] = []) =>
    bytes([0, 0, 0, data.length], type, data, [1, 2, 3, 4]);
  const png = (...chunks: Uint8Array[]) => bytes(PNG, ...chunks.map((c) => [...c]));
  const ihdr = chunk("IHDR", Array(13).fill(1));
  // An EXIF thumbnail carries its own end marker, long before the photo's own.
  const exif = [0xff, 0xe1, 0, 10, 0x45, 0x78, 0xff, 0xd8, 0xff, 0xd9, 0x00, 0x00];
  const frame = [0xff, 0xc0, 0, 11, 8, 0, 16, 0, 16, 1, 1, 0x11, 0];
  const scan = (data: number[]) => [0xff, 0xda, 0, 8, 1, 1, 0, 0, 63, 0, ...data];
  const jpeg = (...parts: number[][]) => bytes([0xff, 0xd8], ...parts);

  it.each([
    ["a whole PNG", png(ihdr, chunk("IDAT", [1, 2]), chunk("IEND")), false],
    ["a PNG without IEND", png(ihdr, chunk("IDAT", [1, 2])), true],
    ["a PNG cut inside a chunk", png(ihdr).subarray(0, 20), true],
    [
      "a whole JPEG",
      jpeg(exif, frame, scan([1, 0xff, 0x00, 2, 0xff, 0xd3, 3]), [0xff, 0xd9]),
      false,
    ],
    ["a JPEG with bytes after its end", jpeg(exif, frame, scan([1]), [0xff, 0xd9, 0, 0]), false],
    [
      "a progressive JPEG of two scans",
      jpeg(frame, scan([1, 2]), [0xff, 0xc4, 0, 2], scan([3]), [0xff, 0xd9]),
      false,
    ],
    ["a JPEG cut in its scan", jpeg(exif, frame, scan([1, 2, 3])), true],
    ["a JPEG cut after its thumbnail", jpeg(exif, frame.slice(0, 5)), true],
    ["a whole WebP", bytes("RIFF", [8, 0, 0, 0], "WEBPVP8 "), false],
    ["a WebP shorter than its RIFF size", bytes("RIFF", [64, 0, 0, 0], "WEBPVP8 "), true],
    ["no picture at all", bytes("%PDF-1.7"), false],
  ])("%s", (_what, input, cut) => {
    expect(isCutOffPicture(input)).toBe(cut);
  });
});

describe("reading dropped files", () => {
  async function intake() {
    const file = new FakeDraftFile();
    const session = new WorkspaceSession({
      store: file.storeFor("workspace"),
      windowLabel: "workspace",
      hash: nodeSha256,
    });
    await session.load();
    const errors: string[] = [];
    const notices: string[] = [];
    // The content is the hash: files of the same content are the same source.
    const result = (name: string, text: string): ImportResult => ({
      context: {
        id: crypto.randomUUID(),
        kind: "text",
        name,
        capturedAt: "2027-03-01T10:00:00Z",
        hash: text,
        scope: "Vollständiger Text lokal ausgelesen",
        text,
        selected: true,
        operations: ["preview", "extract", "ask", "export"],
      },
      warnings: [],
    });
    const added = new SourceIntake({
      session,
      role: "workspace",
      engine: {
        importFile: async (file) => result(file.name, await file.text()),
        preparePicture: async (bytes) => bytes,
        recognizeSourceText: async (sources) => [...sources],
        mergePdfs: async () => {
          throw new Error("unused");
        },
      },
      setAvatar: () => {},
      runActive: () => false,
      showError: (text) => errors.push(text),
      showNotice: (text) => notices.push(text),
    });
    return { intake: added, session, errors, notices };
  }

  it.each([
    ["as values", false],
    ["held as large replies", true],
  ])(
    "reads each path on its own (replies %s), takes the good files and names refusals, folders and the rest",
    async (_, held) => {
      replies.held = held;
      invoke.mockImplementation(async (_command: string, args: { paths: string[] }) => {
        const path = args.paths[0]!;
        if (path.endsWith("geheim.docx"))
          throw {
            code: "UNSUPPORTED_FILE",
            message: "…",
            file: "geheim.docx",
            reason: "encrypted",
          };
        if (path.endsWith("excel.csv"))
          throw { code: "UNSUPPORTED_FILE", message: "…", file: "excel.csv", reason: "encoding" };
        if (path.endsWith("kaputt.txt")) throw { code: "FILE_IO", message: "…" };
        if (path.endsWith("weg.txt"))
          throw { code: "FILE_IO", message: "…", file: "weg.txt", reason: "missing" };
        const name = path.split("/").at(-1)!;
        return [{ name, bytes: btoa(name), originToken: `token-${name}` }];
      });
      const h = await intake();
      await h.intake.readDroppedFiles({
        paths: [
          "/d/a.md",
          "/d/geheim.docx",
          "/d/excel.csv",
          "/d/weg.txt",
          "/d/kaputt.txt",
          "/d/b.txt",
        ],
        folders: ["Skripte"],
        skipped: [{ name: "Stick.pdf", reason: "missing" }],
        beyondLimit: 2,
        leftOut: ["m.md", "n.md"],
      });
      const read = ["a.md", "geheim.docx", "excel.csv", "weg.txt", "kaputt.txt", "b.txt"];
      expect(invoke.mock.calls.map((call) => call[1])).toEqual(
        read.map((n) => ({ paths: [`/d/${n}`] })),
      );
      expect(h.session.state.sources.map((s) => [s.context.name, s.originToken])).toEqual([
        ["a.md", "token-a.md"],
        ["b.txt", "token-b.txt"],
      ]);
      expect(h.errors).toHaveLength(1);
      const notice = h.errors[0]!.replace(/[\u2068\u2069]/g, "");
      expect(notice).toMatch(/^2 von 10 Dateien hinzugefügt\. /);
      expect(notice).toContain("„Skripte“: Ordner werden nicht eingelesen.");
      // Gone before the drop, or after it: the same words.
      expect(notice).toContain("„Stick.pdf“, „weg.txt“: Die Datei ist nicht mehr da");
      expect(notice).toContain("„geheim.docx“: Die Datei ist passwortgeschützt.");
      expect(notice).toContain("„excel.csv“: Die Textdatei ist nicht als UTF-8 gespeichert");
      expect(notice).toContain("„kaputt.txt“: Die Datei konnte nicht sicher gelesen");
      expect(notice).toContain(
        "„m.md“, „n.md“: Tavro nimmt höchstens 12 Dateien auf einmal; diese wurden nicht gelesen. Ziehe diese danach",
      );
    },
  );

  it("names a picked file the reader refused, with its reason", async () => {
    invoke.mockRejectedValue({
      code: "UNSUPPORTED_FILE",
      message: "…",
      file: "Übung.xlsx",
      reason: "encrypted",
    });
    const h = await intake();
    setLanguage("en");
    await expect(h.intake.readNativeFiles("pick_files")).rejects.toThrow(
      '"\u2068Übung.xlsx\u2069": The file is password-protected. Save a copy without the password and add that.',
    );
    expect(h.intake.refusals).toBe(1);
  });

  it("names a drop of only a file that is gone instead of asking for 1 to 12 files", async () => {
    const h = await intake();
    setLanguage("en");
    await h.intake.readDroppedFiles({
      paths: [],
      skipped: [{ name: "Skript.pdf", reason: "missing" }],
    });
    expect(invoke).not.toHaveBeenCalled();
    expect(h.errors).toEqual([
      '"\u2068Skript.pdf\u2069": The file is no longer there: it was moved, renamed or deleted, or the place it was stored (such as a USB stick) is no longer connected.',
    ]);
  });

  it("counts files already there as not added, names them, and tells them apart from failures", async () => {
    const h = await intake();
    const file = (name: string, text: string) => new File([text], name);
    await h.intake.addFiles([file("a.md", "Mitose"), file("b.md", "Meiose")]);
    expect(h.errors).toEqual([]);
    expect(h.notices).toEqual([]);

    // Found again, alone: said as a notice, and the source is taken again.
    h.session.update((state) => ({
      ...state,
      sources: state.sources.map((s) => ({ ...s, context: { ...s.context, selected: false } })),
    }));
    await h.intake.addFiles([file("a.md", "Mitose"), file("kopie.md", "Meiose")]);
    expect(h.errors).toEqual([]);
    expect(h.notices.map((n) => n.replace(/[\u2068\u2069]/g, ""))).toEqual([
      "0 von 2 Dateien hinzugefügt. „a.md“: Die Datei ist schon als Quelle da. „kopie.md“: Derselbe Inhalt ist schon als Quelle „b.md“ da.",
    ]);
    expect(h.session.state.sources.map((s) => [s.context.name, s.context.selected])).toEqual([
      ["a.md", true],
      ["b.md", true],
    ]);

    // Beside a failure, and twice in one drop: one notice, as an error, counting what was added.
    invoke.mockImplementation(async (_command: string, args: { paths: string[] }) => {
      const name = args.paths[0]!.split("/").at(-1)!;
      if (name === "leer.txt")
        throw { code: "FILE_SIZE", message: "…", file: "leer.txt", reason: "empty" };
      const text = { "c2.md": "c.md", "a.md": "Mitose" }[name] ?? name;
      return [{ name, bytes: btoa(text), originToken: null }];
    });
    setLanguage("en");
    await h.intake.readDroppedFiles({
      paths: ["/d/c.md", "/d/a.md", "/d/leer.txt", "/d/c2.md", "/d/d.md"],
    });
    expect(h.session.state.sources.map((s) => s.context.name)).toEqual([
      "a.md",
      "b.md",
      "c.md",
      "d.md",
    ]);
    expect(h.errors.map((n) => n.replace(/[\u2068\u2069]/g, ""))).toEqual([
      '2 of 5 files added. "leer.txt": The file is empty. "a.md": The file is already a source. "c2.md": The same content is already a source: "c.md".',
    ]);
  });

  it("leaves an empty drop to the reader's own message", async () => {
    invoke.mockRejectedValue({
      code: "DROP_FILE_COUNT",
      message: "Ziehe 1 bis 12 Dateien auf Tavro.",
    });
    const h = await intake();
    await expect(h.intake.readDroppedFiles({ paths: [] })).rejects.toMatchObject({
      code: "DROP_FILE_COUNT",
    });
    expect(invoke).toHaveBeenCalledWith("read_dropped_files", { paths: [] });
    expect(h.intake.refusals).toBe(1);
    expect(h.intake.pending).toBe(0);
  });

  it("counts dropped files as being read from their arrival, before the reader answers", async () => {
    let answer: (files: unknown) => void = () => {};
    invoke.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const h = await intake();
    const reading = h.intake.readDroppedFiles({ paths: ["/d/skript.md"] });
    expect(h.intake.pending).toBe(1);
    await vi.waitFor(() => expect(invoke).toHaveBeenCalled());
    answer([{ name: "skript.md", bytes: btoa("Mitose"), originToken: null }]);
    await reading;
    expect(h.intake.pending).toBe(0);
    expect(h.intake.refusals).toBe(0);
    expect(h.session.state.sources.map((s) => s.context.name)).toEqual(["skript.md"]);
  });
});
