import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import { handleWorkerMessage, ownFailure } from "./operations";
import {
  runDocumentWorker,
  setDocumentWorkerFactory,
  WORKER_TIME_LIMIT_MS,
} from "./runDocumentWorker";

/** A stand-in worker that answers as the test tells it to. */
class FakeWorker extends EventTarget {
  static started: FakeWorker[] = [];
  posted: unknown[] = [];
  terminated = false;
  constructor() {
    super();
    FakeWorker.started.push(this);
  }
  postMessage(message: unknown): void {
    this.posted.push(message);
  }
  terminate(): void {
    this.terminated = true;
  }
  reply(data: unknown): void {
    this.dispatchEvent(new MessageEvent("message", { data }));
  }
}

const request = {
  op: "import",
  file: { name: "a.txt", type: "", size: 1, bytes: new Uint8Array([0x61]) },
} as const;

beforeEach(() => {
  setLanguage("en");
  FakeWorker.started = [];
  vi.stubGlobal("Worker", FakeWorker);
  setDocumentWorkerFactory(() => new FakeWorker() as unknown as Worker);
});

afterEach(() => {
  for (const worker of FakeWorker.started) worker.reply({ ok: true, result: null });
  setDocumentWorkerFactory(undefined);
  vi.useRealTimers();
});

describe("runDocumentWorker", () => {
  it("sends the request with the interface language and ends the worker after the reply", async () => {
    const done = runDocumentWorker(request);
    const worker = FakeWorker.started[0]!;
    expect(worker.posted[0]).toMatchObject({ op: "import", locale: "en", id: expect.any(Number) });
    worker.reply({ ok: true, result: { fine: 1 } });
    await expect(done).resolves.toEqual({ fine: 1 });
    expect(worker.terminated).toBe(true);
  });

  it("refuses a third operation at once and takes new ones once one settles", async () => {
    const first = runDocumentWorker(request);
    void runDocumentWorker(request);
    await expect(runDocumentWorker(request)).rejects.toThrow(
      "Tavro is already processing two files. Please wait for the current operation to finish.",
    );
    FakeWorker.started[0]!.reply({ ok: false, message: "Nope." });
    await expect(first).rejects.toThrow("Nope.");
    const third = runDocumentWorker(request);
    FakeWorker.started[2]!.reply({ ok: true, result: 3 });
    await expect(third).resolves.toBe(3);
  });

  const replies: [string, (worker: FakeWorker) => void, string][] = [
    [
      "a reply without ok",
      (w) => w.reply({ result: 1 }),
      "Local document processing returned an invalid response.",
    ],
    [
      "ok false without message",
      (w) => w.reply({ ok: false }),
      "Local document processing failed.",
    ],
    [
      "a worker error",
      (w) => w.dispatchEvent(new Event("error")),
      "Local document processing was interrupted. Your existing documents are kept.",
    ],
    [
      "an unreadable message",
      (w) => w.dispatchEvent(new Event("messageerror")),
      "The local document result could not be transferred.",
    ],
  ];
  it.each(replies)("turns %s into its message", async (_, act, message) => {
    const done = runDocumentWorker(request);
    act(FakeWorker.started[0]!);
    await expect(done).rejects.toThrow(message);
    expect(FakeWorker.started[0]!.terminated).toBe(true);
  });

  it("stops after 120 seconds and on abort", async () => {
    vi.useFakeTimers();
    const slow = runDocumentWorker(request);
    const check = expect(slow).rejects.toThrow(/took longer than its time limit/);
    vi.advanceTimersByTime(WORKER_TIME_LIMIT_MS);
    await check;
    const controller = new AbortController();
    const aborted = runDocumentWorker(request, controller.signal);
    controller.abort();
    await expect(aborted).rejects.toMatchObject({
      name: "AbortError",
      message: "Document operation aborted",
    });
    expect(FakeWorker.started.every((worker) => worker.terminated)).toBe(true);
    await expect(runDocumentWorker(request, controller.signal)).rejects.toMatchObject({
      name: "AbortError",
    });
  });
});

describe("the export worker that stays", () => {
  const exportRequest = { op: "document-export", document: {}, format: "pdf" } as const;
  const answer = (worker: FakeWorker, result: unknown) => {
    const { id } = worker.posted.at(-1) as { id: number };
    worker.reply({ ok: true, result, id });
  };

  it("serves export after export, while imports and a second export get their own", async () => {
    const first = runDocumentWorker(exportRequest);
    const staying = FakeWorker.started[0]!;
    answer(staying, 1);
    await expect(first).resolves.toBe(1);
    expect(staying.terminated).toBe(false);

    // Busy with one export: the next one runs in a worker of its own, ended after.
    const second = runDocumentWorker(exportRequest);
    const third = runDocumentWorker(exportRequest);
    expect(FakeWorker.started).toHaveLength(2);
    answer(FakeWorker.started[1]!, 3);
    answer(staying, 2);
    await expect(Promise.all([second, third])).resolves.toEqual([2, 3]);
    expect(FakeWorker.started[1]!.terminated).toBe(true);

    const imported = runDocumentWorker(request);
    answer(FakeWorker.started[2]!, "read");
    await expect(imported).resolves.toBe("read");
    expect(FakeWorker.started[2]!.terminated).toBe(true);
    expect(staying.terminated).toBe(false);
  });

  it("takes no late reply for the next request's answer", async () => {
    const first = runDocumentWorker(exportRequest);
    const staying = FakeWorker.started[0]!;
    const firstId = (staying.posted[0] as { id: number }).id;
    answer(staying, "first");
    await first;
    const second = runDocumentWorker(exportRequest);
    staying.reply({ ok: true, result: "late", id: firstId });
    answer(staying, "second");
    await expect(second).resolves.toBe("second");
  });

  it("ends the staying worker when an export is abandoned, and starts a new one after", async () => {
    const controller = new AbortController();
    const abandoned = runDocumentWorker(exportRequest, controller.signal);
    controller.abort();
    await expect(abandoned).rejects.toMatchObject({ name: "AbortError" });
    expect(FakeWorker.started[0]!.terminated).toBe(true);

    const crashed = runDocumentWorker(exportRequest);
    FakeWorker.started[1]!.dispatchEvent(new Event("error"));
    await expect(crashed).rejects.toThrow(/interrupted/);
    expect(FakeWorker.started[1]!.terminated).toBe(true);

    // A refusal is an answer: the worker stays.
    const refused = runDocumentWorker(exportRequest);
    const next = FakeWorker.started[2]!;
    const { id } = next.posted[0] as { id: number };
    next.reply({ ok: false, code: "ExportError", message: "No.", id });
    await expect(refused).rejects.toThrow("No.");
    expect(next.terminated).toBe(false);
  });
});

describe("the worker's message handling", () => {
  it("imports in the requested language and refuses malformed requests", async () => {
    const bytes = new TextEncoder().encode("");
    const reply = await handleWorkerMessage({
      op: "import",
      locale: "de",
      file: { name: "a.txt", type: "", size: 0, bytes },
    });
    expect(reply).toEqual({ ok: false, code: "ImportError", message: "Die Datei ist leer." });
    setLanguage("en");
    expect(await handleWorkerMessage({ op: "import", locale: "de" })).toEqual({
      ok: false,
      code: "failed",
      message: "Local document processing failed.",
    });
    const good = await handleWorkerMessage({
      op: "import",
      locale: "en",
      file: { name: "a.txt", type: "text/plain", size: 2, bytes: new TextEncoder().encode("hi") },
    });
    expect(good).toMatchObject({ ok: true, result: { context: { text: "hi", kind: "text" } } });
  });
});

describe("which failures keep their message on the way out of the worker", () => {
  // A chunk loaded on demand may hold its own copy of an error class: the same name, another
  // class. Such an error must keep its message; a library's error must not leak its text.
  class ImportError extends Error {
    override readonly name = "ImportError";
  }
  class DocumentValidationError extends Error {
    override readonly name = "DocumentValidationError";
  }
  it.each([
    ["a copy of the import error", new ImportError("Nested lists."), "Nested lists."],
    ["a copy of the validation error", new DocumentValidationError("Bad."), "Bad."],
    ["a plain error", new Error("inner detail"), undefined],
    ["a library's type error", new TypeError("x is undefined"), undefined],
    ["an own error without message", new ImportError(""), undefined],
    ["a thrown text", "ImportError", undefined],
    ["nothing", null, undefined],
  ])("%s", (_, error, message) => {
    expect(ownFailure(error)?.message).toBe(message);
  });
});
