// The Tesseract engine, entirely from our own origin: the loader, its worker, the WebAssembly
// cores and the German and English language data lie under /ocr/ (copied there by the build).
// Nothing is fetched from anywhere else and no blob worker is made.
import type Tesseract from "tesseract.js";
import { ocrError } from "./errors";
import { OCR_MESSAGES } from "./messages";
import type { EngineParameters } from "./parameters";

export const OCR_ASSETS = {
  loader: "/ocr/tesseract.min.js",
  worker: "/ocr/worker.min.js",
  core: "/ocr/core",
  lang: "/ocr/lang",
} as const;

type TesseractModule = typeof Tesseract;

let loading: Promise<TesseractModule> | undefined;

function injectLoader(): Promise<TesseractModule> {
  return new Promise((resolve, reject) => {
    const existing = (globalThis as { Tesseract?: TesseractModule }).Tesseract;
    if (existing !== undefined) {
      resolve(existing);
      return;
    }
    const script = document.createElement("script");
    script.src = OCR_ASSETS.loader;
    script.async = true;
    script.onload = () => {
      const loaded = (globalThis as { Tesseract?: TesseractModule }).Tesseract;
      if (loaded === undefined) reject(new Error("the OCR loader defined nothing"));
      else resolve(loaded);
    };
    script.onerror = () => {
      script.remove();
      reject(new Error("the OCR loader did not load"));
    };
    document.head.append(script);
  });
}

/** The loader, fetched once per page life; a failed load is forgotten so that a retry works. */
export function loadTesseract(): Promise<TesseractModule> {
  loading ??= injectLoader().catch(() => {
    loading = undefined;
    throw ocrError(OCR_MESSAGES.engineLoad);
  });
  return loading;
}

export type EnginePhase = "loading" | "recognizing";

export interface EngineRun {
  png: Uint8Array;
  parameters: EngineParameters;
  /** Aborts the run; a run cut short ends the engine worker with it. */
  race<T>(step: Promise<T>): Promise<T>;
  /** Asks for the words with their places too (as TSV), to judge the reading by them. */
  words?: boolean;
  /**
   * The first reading of a new picture: it gets a worker of its own, so that what the engine
   * took from earlier pictures never changes how this one reads.
   */
  fresh?: boolean;
  onProgress?: (phase: EnginePhase, progress: number) => void;
}

/** Plain text only: every other output the engine can make is switched off. */
const TEXT_ONLY = {
  text: true,
  blocks: false,
  layoutBlocks: false,
  hocr: false,
  tsv: false,
  box: false,
  unlv: false,
  osd: false,
  pdf: false,
  imageColor: false,
  imageGrey: false,
  imageBinary: false,
  debug: false,
} as const;

/**
 * An engine worker is kept between readings: starting one and loading the German and English
 * data took about as long as reading a photo. Unused for this long, it is ended to give its
 * memory back.
 */
export const ENGINE_IDLE_MS = 30_000;

interface KeptEngine {
  worker: Promise<Tesseract.Worker>;
  /** What the engine reported of the reading under way. */
  current?: { onProgress?: EngineRun["onProgress"]; failure?: unknown };
  idle?: ReturnType<typeof setTimeout>;
}

let kept: KeptEngine | undefined;
/** Readings one after another: the worker reads one picture at a time. */
let queue: Promise<unknown> = Promise.resolve();

function endEngine(engine: KeptEngine): void {
  if (kept === engine) kept = undefined;
  clearTimeout(engine.idle);
  void engine.worker.then((worker) => worker.terminate()).catch(() => undefined);
}

function startEngine(tesseract: TesseractModule): KeptEngine {
  const engine: KeptEngine = { worker: Promise.resolve(undefined as never) };
  engine.worker = tesseract.createWorker(["deu", "eng"], 1, {
    workerPath: OCR_ASSETS.worker,
    corePath: OCR_ASSETS.core,
    langPath: OCR_ASSETS.lang,
    cacheMethod: "none",
    workerBlobURL: false,
    gzip: true,
    legacyCore: false,
    legacyLang: false,
    logger: (message) => {
      const progress = Number.isFinite(message.progress)
        ? Math.min(1, Math.max(0, message.progress))
        : 0;
      engine.current?.onProgress?.(
        message.status === "recognizing text" ? "recognizing" : "loading",
        progress,
      );
    },
    errorHandler: (error: unknown) => {
      // A worker that reported an error is not trusted with another picture.
      if (engine.current !== undefined) {
        engine.current.failure ??= error ?? new Error("the OCR worker failed");
      }
      endEngine(engine);
    },
  });
  // A worker that never starts is forgotten, so that the next reading starts a new one.
  engine.worker.catch(() => endEngine(engine));
  return engine;
}

async function readWithEngine(
  run: EngineRun,
): Promise<{ text: unknown; confidence: unknown; tsv?: unknown }> {
  const tesseract = await run.race(loadTesseract());
  if (run.fresh === true && kept !== undefined) endEngine(kept);
  const engine = (kept ??= startEngine(tesseract));
  clearTimeout(engine.idle);
  const current: NonNullable<KeptEngine["current"]> = { onProgress: run.onProgress };
  engine.current = current;
  let finished = false;
  try {
    const worker = await run.race(engine.worker);
    await run.race(worker.setParameters(run.parameters as Partial<Tesseract.WorkerParams>));
    const blob = new Blob([run.png.slice()], { type: "image/png" });
    const output = run.words === true ? { ...TEXT_ONLY, tsv: true } : TEXT_ONLY;
    const result = await run.race(worker.recognize(blob, {}, output));
    if (current.failure !== undefined) throw current.failure;
    finished = true;
    return { text: result.data.text, confidence: result.data.confidence, tsv: result.data.tsv };
  } finally {
    engine.current = undefined;
    // A reading cut short (time limit, cancelling) or failed leaves the worker busy or broken.
    if (!finished) endEngine(engine);
    else if (kept === engine) engine.idle = setTimeout(() => endEngine(engine), ENGINE_IDLE_MS);
  }
}

/**
 * Recognises one PNG with German and English (LSTM only); text and mean confidence, and the
 * words with their places when asked. Readings wait for each other.
 */
export function runEngine(
  run: EngineRun,
): Promise<{ text: unknown; confidence: unknown; tsv?: unknown }> {
  const turn = queue.then(() => readWithEngine(run));
  queue = turn.catch(() => undefined);
  // A reading cancelled while it waits for its turn ends at once; its turn then does nothing.
  return run.race(turn);
}
