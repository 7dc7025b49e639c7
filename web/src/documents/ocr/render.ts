// One PDF page as a PNG picture for the engine, on a white opaque canvas.
import { loadPdfJs, PDF_OPEN_OPTIONS } from "../pdfjs/load";
import { startDeadline } from "./deadline";
import { ocrError } from "./errors";
import { pageRenderSize } from "./geometry";
import { OCR_LIMITS } from "./limits";
import { OCR_MESSAGES } from "./messages";
import type { TextMarks } from "./coverage";
import { canvasToPng } from "./picture";

/**
 * What a picture for the engine was made from: a PDF page we rendered ourselves (its resolution
 * is known) or a picture file, a photo or screenshot whose resolution nobody knows.
 */
export type PictureOrigin = "pdf-page" | "picture";

export interface RenderedPage {
  image: Uint8Array;
  width: number;
  height: number;
  pageNumber: number;
  origin: PictureOrigin;
  /** Where a picture carries text-like marks (pictures only), to tell how much was read. */
  ink?: TextMarks;
}

export type OcrPhase = "rendering" | "loading" | "recognizing";
export type OcrProgress = (update: { phase: OcrPhase; progress: number }) => void;

export interface StepOptions {
  signal?: AbortSignal;
  timeoutMs?: number;
  onProgress?: OcrProgress;
}

export async function renderPdfPage(
  pdf: Uint8Array,
  pageNumber: number,
  options: StepOptions = {},
): Promise<RenderedPage> {
  if (pdf.length < 1 || pdf.length > OCR_LIMITS.pdfBytes) throw ocrError(OCR_MESSAGES.pdfTooLarge);
  if (!Number.isInteger(pageNumber) || pageNumber < 1 || pageNumber > OCR_LIMITS.pages) {
    throw ocrError(OCR_MESSAGES.invalidPage);
  }
  const deadline = startDeadline(options.timeoutMs, OCR_LIMITS.previewTimeoutMs, options.signal);
  options.onProgress?.({ phase: "rendering", progress: 0 });
  const canvas = document.createElement("canvas");
  let task: ReturnType<Awaited<ReturnType<typeof loadPdfJs>>["getDocument"]> | undefined;
  let render: { cancel(): void } | undefined;
  const onCancel = () => void task?.destroy();
  deadline.signal.addEventListener("abort", onCancel, { once: true });
  try {
    const pdfjs = await deadline.race(loadPdfJs());
    task = pdfjs.getDocument({
      ...PDF_OPEN_OPTIONS,
      useWorkerFetch: false,
      // A scan's picture larger than any page we render is shrunk in pdf.js's worker: drawn
      // whole, an A4 scan at 300 dpi held the page's thread for about a second.
      canvasMaxAreaInBytes: OCR_LIMITS.pixels * 4,
      data: pdf.slice(),
    });
    const document = await deadline.race(task.promise);
    if (document.numPages > OCR_LIMITS.pages || document.numPages < pageNumber) {
      throw ocrError(OCR_MESSAGES.pageMissing);
    }
    const page = await deadline.race(document.getPage(pageNumber));
    const unit = page.getViewport({ scale: 1 });
    const size = pageRenderSize(unit.width, unit.height);
    canvas.width = size.width;
    canvas.height = size.height;
    const context = canvas.getContext("2d", { alpha: false });
    if (context === null) throw ocrError(OCR_MESSAGES.noPreview);
    context.fillStyle = "#ffffff";
    context.fillRect(0, 0, size.width, size.height);
    const viewport = page.getViewport({ scale: size.scale });
    const drawing = page.render({
      canvas,
      canvasContext: context,
      viewport,
      background: "#ffffff",
    });
    render = drawing;
    await deadline.race(drawing.promise);
    // Encoded in the picture worker: a page of millions of pixels would hold the page's thread.
    const image = await deadline.race(canvasToPng(canvas, deadline.signal));
    if (image === null) throw ocrError(OCR_MESSAGES.pageNotPrepared);
    if (image.length > OCR_LIMITS.imageBytes) throw ocrError(OCR_MESSAGES.preparedTooLarge);
    options.onProgress?.({ phase: "rendering", progress: 1 });
    return { image, width: size.width, height: size.height, pageNumber, origin: "pdf-page" };
  } catch (error) {
    if (deadline.signal.aborted) throw deadline.signal.reason;
    throw error;
  } finally {
    render?.cancel();
    deadline.signal.removeEventListener("abort", onCancel);
    deadline.dispose();
    void task?.destroy();
    canvas.width = 0;
    canvas.height = 0;
  }
}
