// pdf.js, loaded on first use. Its worker script, character maps and standard fonts are our
// own assets (the page policy admits only our origin), and it runs without eval and without
// WebAssembly.
import type * as PdfJs from "pdfjs-dist";

export type PdfJsModule = typeof PdfJs;

let loading: Promise<PdfJsModule> | undefined;

export function loadPdfJs(): Promise<PdfJsModule> {
  loading ??= (async () => {
    const [pdfjs, worker] = await Promise.all([
      // The legacy build: WebKitGTK lacks some of the newest platform features the modern
      // build relies on (async iteration of streams among them).
      import("pdfjs-dist/legacy/build/pdf.mjs"),
      import("pdfjs-dist/legacy/build/pdf.worker.min.mjs?url"),
    ]);
    pdfjs.GlobalWorkerOptions.workerSrc = worker.default;
    return pdfjs;
  })().catch((error: unknown) => {
    // A failed load is forgotten so that the next caller tries again.
    loading = undefined;
    throw error;
  });
  return loading;
}

let sharedWorker: PdfJs.PDFWorker | undefined;

/**
 * One pdf.js worker for the PDFs the page reads, kept once started: starting a worker (loading
 * and compiling its script) costs more than reading the text of a short PDF.
 */
export function pdfWorker(pdfjs: PdfJsModule): PdfJs.PDFWorker {
  if (sharedWorker === undefined || sharedWorker.destroyed) sharedWorker = new pdfjs.PDFWorker();
  return sharedWorker;
}

/** Where the build puts pdf.js's data files (see vite.config.ts). */
export const PDFJS_DATA = {
  cMapUrl: "/pdfjs/cmaps/",
  cMapPacked: true,
  standardFontDataUrl: "/pdfjs/standard_fonts/",
} as const;

/** Options every PDF opened by the page shares. */
export const PDF_OPEN_OPTIONS = {
  ...PDFJS_DATA,
  enableXfa: false,
  stopAtErrors: true,
  maxImageSize: 16_000_000,
  isEvalSupported: false,
  useWasm: false,
  verbosity: 0,
} as const;
