// Which reading of a picture is kept, and how a breakdown of the engine is told: the page found
// on a desk is read first and the whole picture only when that reading is not clearly good; the
// reading with more words read surely is kept, whichever way it was drawn; small print is read
// once more enlarged. A crash is tried once more and then told as the engine's, never the page's.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { EngineRun } from "./engine";
import type { PreparedPicture, RecognitionRequest } from "./pictureWork";

type Answer = { text: string; confidence: number; tsv?: string } | "crash" | "never";

const engine = vi.hoisted(() => ({ answers: [] as unknown[], runs: 0 }));
const prepared = vi.hoisted(() => ({ requests: [] as unknown[], view: "page" as string }));

vi.mock("./engine", () => ({
  runEngine: (run: EngineRun) => {
    engine.runs += 1;
    const answer = engine.answers.shift() as Answer;
    if (answer === "crash")
      return Promise.reject(new Error("RuntimeError: memory access out of bounds"));
    if (answer === "never") return run.race(new Promise(() => undefined));
    return Promise.resolve(answer);
  },
}));
vi.mock("./picture", () => ({
  prepareForRecognition: (
    _bytes: Uint8Array,
    _signal: AbortSignal,
    _upsideDown: boolean,
    request: RecognitionRequest,
  ): Promise<PreparedPicture> => {
    prepared.requests.push(request);
    const whole = request.whole === true || prepared.view === "whole";
    return Promise.resolve({
      image: new Uint8Array(8),
      width: 1600,
      height: 900,
      view: whole ? "whole" : "page",
      enlarged: request.enlarge ?? 1,
      processed: false,
    });
  },
}));
vi.mock("./render", () => ({
  renderPdfPage: (_pdf: Uint8Array, pageNumber: number) =>
    Promise.resolve({
      image: new Uint8Array(4),
      width: 10,
      height: 10,
      pageNumber,
      origin: "pdf-page",
    }),
}));

const { recognizeImage, recognizePdfPages } = await import("./recognize");

/** The engine's answer: these words, each `height` pixels high, on one line each. */
function reading(words: string[], confidence: number, height = 30) {
  const rows = words.map(
    (word, at) =>
      `5\t1\t1\t1\t${at + 1}\t1\t100\t${100 + at * 2 * height}\t200\t${height}\t${confidence}\t${word}`,
  );
  return { text: words.join("\n"), confidence, tsv: rows.join("\n") };
}

const NOTE = ["Klausur", "Biologie", "Dienstag", "14.", "März", "Raum", "204"];

beforeEach(() => {
  setLanguage("en");
  engine.answers = [];
  engine.runs = 0;
  prepared.requests = [];
  prepared.view = "page";
});

describe("the reading of a picture that is kept", () => {
  it("reads a page read clearly well once", async () => {
    engine.answers = [reading(NOTE, 93)];
    const result = await recognizeImage(new Uint8Array(8), "note");
    expect(result.text).toBe(NOTE.join("\n"));
    expect(prepared.requests).toEqual([{}]);
  });

  it("keeps the whole picture's reading where it read more than the page found", async () => {
    engine.answers = [reading(["Klausur", "Bi0l"], 60), reading(NOTE, 90)];
    const result = await recognizeImage(new Uint8Array(8), "note");
    expect(prepared.requests).toEqual([{}, { whole: true }]);
    expect(result.text).toBe(NOTE.join("\n"));
  });

  it("keeps the page's reading where the whole picture read less", async () => {
    engine.answers = [reading(NOTE, 82), reading(["Raum"], 95)];
    const result = await recognizeImage(new Uint8Array(8), "note");
    expect(result.text).toBe(NOTE.join("\n"));
  });

  it("reads small print once more enlarged and keeps the better reading", async () => {
    prepared.view = "whole";
    engine.answers = [
      reading(["griinen", "Molekiilen", "Marz", "Raum"], 84, 12),
      reading(NOTE, 95, 24),
    ];
    const result = await recognizeImage(new Uint8Array(8), "screen");
    expect(prepared.requests).toEqual([{}, { whole: true, plain: true, enlarge: 2 }]);
    expect(result.text).toBe(NOTE.join("\n"));
  });
});

describe("a breakdown of the engine", () => {
  it("is tried once more, and the picture read", async () => {
    prepared.view = "whole";
    engine.answers = ["crash", reading(NOTE, 93)];
    expect((await recognizeImage(new Uint8Array(8), "note")).text).toBe(NOTE.join("\n"));
    expect(engine.runs).toBe(2);
  });

  it.each([
    ["en", "Tavro could not read this picture just now. Please start the task again in a moment."],
    [
      "de",
      "Tavro konnte dieses Bild gerade nicht lesen. Bitte starte die Aufgabe gleich noch einmal.",
    ],
  ] as const)(
    "twice is told as the engine's, in %s, never as the page's",
    async (language, message) => {
      setLanguage(language);
      prepared.view = "whole";
      engine.answers = ["crash", "crash"];
      await expect(recognizeImage(new Uint8Array(8), "note")).rejects.toThrow(message);
      expect(engine.runs).toBe(2);
    },
  );

  it("on a scanned page names the page", async () => {
    engine.answers = ["crash", "crash"];
    await expect(recognizePdfPages(new Uint8Array(4), [1], "scan")).rejects.toThrow(
      "Tavro could not read this page just now.",
    );
  });

  it("that does not answer in time is told as the engine's, without a second wait", async () => {
    prepared.view = "whole";
    engine.answers = ["never"];
    await expect(recognizeImage(new Uint8Array(8), "note", { timeoutMs: 20 })).rejects.toThrow(
      "Tavro could not read this picture just now.",
    );
    expect(engine.runs).toBe(1);
  });

  it("is not what a cancelled reading ends with", async () => {
    prepared.view = "whole";
    engine.answers = ["never"];
    const controller = new AbortController();
    const reading = recognizeImage(new Uint8Array(8), "note", { signal: controller.signal });
    setTimeout(() => controller.abort(), 10);
    await expect(reading).rejects.toMatchObject({ name: "AbortError" });
    expect(engine.runs).toBe(1);
  });
});
