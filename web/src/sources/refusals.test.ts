import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { WorkspaceSession } from "../workspace/session";
import { FakeDraftFile, nodeSha256 } from "../workspace/testing/fakeDraftStore";
import type { ImportResult } from "./engine";
import { SourceIntake } from "./intake";
import { isCutOffPicture } from "./pictureEnd";
import { refusalNotice } from "./refusals";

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
  it.each([
    {
      what: "one file refused on its own: just its name and reason",
      input: { total: 1, taken: 0, refusals: [{ name: "a.docx", reason: "Gesperrt." }] },
      de: "„a.docx“: Gesperrt.",
      en: '"a.docx": Gesperrt.',
    },
    {
      what: "a reason that names the file already is not prefixed again",
      input: { total: 2, taken: 1, refusals: [{ name: "b.pdf", reason: "„b.pdf“ ist kaputt." }] },
      de: "1 von 2 Dateien hinzugefügt. „b.pdf“ ist kaputt.",
      en: "1 of 2 files added. „b.pdf“ ist kaputt.",
    },
    {
      what: "files with the same reason share one line",
      input: {
        total: 3,
        taken: 1,
        refusals: [
          { name: "x.csv", reason: "Kodierung." },
          { name: "y.csv", reason: "Kodierung." },
        ],
      },
      de: "1 von 3 Dateien hinzugefügt. „x.csv“, „y.csv“: Kodierung.",
      en: '1 of 3 files added. "x.csv", "y.csv": Kodierung.',
    },
    {
      what: "files after the first twelve are counted",
      input: { total: 13, taken: 12, refusals: [], beyondLimit: 1 },
      de: "12 von 13 Dateien hinzugefügt. Nur die ersten 12 Dateien wurden übernommen; 1 weitere wurde nicht gelesen. Ziehe sie danach noch einmal auf Tavro.",
      en: "12 of 13 files added. Only the first 12 files were taken; 1 more was not read. Drop it on Tavro again afterwards.",
    },
  ])("$what", ({ input, de, en }) => {
    expect(refusalNotice(input)).toBe(de);
    setLanguage("en");
    expect(refusalNotice(input)).toBe(en);
  });

  it("says nothing when every file was taken", () => {
    expect(refusalNotice({ total: 3, taken: 3, refusals: [] })).toBeUndefined();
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
    const result = (name: string): ImportResult => ({
      context: {
        id: crypto.randomUUID(),
        kind: "text",
        name,
        capturedAt: "2027-03-01T10:00:00Z",
        hash: name,
        scope: "Vollständiger Text lokal ausgelesen",
        text: name,
        selected: true,
        operations: ["preview", "extract", "ask", "export"],
      },
      warnings: [],
    });
    const added = new SourceIntake({
      session,
      role: "workspace",
      engine: {
        importFile: async (file) => result(file.name),
        preparePicture: async (bytes) => bytes,
        recognizeSourceText: async (sources) => [...sources],
        mergePdfs: async () => {
          throw new Error("unused");
        },
      },
      setAvatar: () => {},
      runActive: () => false,
      showError: (text) => errors.push(text),
    });
    return { intake: added, session, errors };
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
        if (path.endsWith("weg.txt")) throw { code: "FILE_IO", message: "…" };
        const name = path.split("/").at(-1)!;
        return [{ name, bytes: btoa(name), originToken: `token-${name}` }];
      });
      const h = await intake();
      await h.intake.readDroppedFiles({
        paths: ["/d/a.md", "/d/geheim.docx", "/d/excel.csv", "/d/weg.txt", "/d/b.txt"],
        folders: ["Skripte"],
        beyondLimit: 2,
      });
      expect(invoke.mock.calls.map((call) => call[1])).toEqual(
        ["a.md", "geheim.docx", "excel.csv", "weg.txt", "b.txt"].map((n) => ({
          paths: [`/d/${n}`],
        })),
      );
      expect(h.session.state.sources.map((s) => [s.context.name, s.originToken])).toEqual([
        ["a.md", "token-a.md"],
        ["b.txt", "token-b.txt"],
      ]);
      expect(h.errors).toHaveLength(1);
      const notice = h.errors[0]!;
      expect(notice).toMatch(/^2 von 8 Dateien hinzugefügt\. /);
      expect(notice).toContain("„Skripte“: Ordner werden nicht eingelesen.");
      expect(notice).toContain("„geheim.docx“: Die Datei ist passwortgeschützt.");
      expect(notice).toContain("„excel.csv“: Die Textdatei ist nicht als UTF-8 gespeichert");
      expect(notice).toContain("„weg.txt“: Die Datei konnte nicht sicher gelesen");
      expect(notice).toMatch(
        /Nur die ersten 12 Dateien wurden übernommen; 2 weitere wurden nicht gelesen/,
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
      '"Übung.xlsx": The file is password-protected. Save a copy without the password and add that.',
    );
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
  });
});
