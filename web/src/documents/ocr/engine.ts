// The Tesseract engine, entirely from our own origin: the loader, its worker, the WebAssembly
// cores and the German and English language data lie under /ocr/ (copied there by the build).
// Nothing is fetched from anywhere else and no blob worker is made.
import type Tesseract from "tesseract.js";
import { localized } from "../../i18n/language";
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
  /** Aborts the run; the engine worker is terminated in every case. */
  race<T>(step: Promise<T>): Promise<T>;
  /** Asks for the words with their places too (as TSV), to compare with the picture's ink. */
  words?: boolean;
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

/** Recognises one PNG with German and English (LSTM only); text and mean confidence. */
export async function runEngine(
  run: EngineRun,
): Promise<{ text: unknown; confidence: unknown; tsv?: unknown }> {
  const tesseract = await run.race(loadTesseract());
  let failure: unknown;
  const starting = tesseract.createWorker(["deu", "eng"], 1, {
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
      run.onProgress?.(message.status === "recognizing text" ? "recognizing" : "loading", progress);
    },
    errorHandler: (error: unknown) => {
      failure ??= error ?? new Error(localized(OCR_MESSAGES.failed));
    },
  });
  let worker: Tesseract.Worker;
  try {
    worker = await run.race(starting);
  } catch (error) {
    // A worker that finishes starting after the deadline is ended at once.
    void starting.then((late) => late.terminate()).catch(() => undefined);
    throw error;
  }
  try {
    await run.race(worker.setParameters(run.parameters as Partial<Tesseract.WorkerParams>));
    const blob = new Blob([run.png.slice()], { type: "image/png" });
    const output = run.words === true ? { ...TEXT_ONLY, tsv: true } : TEXT_ONLY;
    const result = await run.race(worker.recognize(blob, {}, output));
    if (failure !== undefined) throw failure;
    return { text: result.data.text, confidence: result.data.confidence, tsv: result.data.tsv };
  } finally {
    void worker.terminate().catch(() => undefined);
  }
}
