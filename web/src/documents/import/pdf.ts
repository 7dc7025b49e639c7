// Reading a PDF source on the page's main thread with pdf.js, one page at a time.
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFPageProxy } from "pdfjs-dist";
import { loadPdfJs, PDF_OPEN_OPTIONS, pdfWorker } from "../pdfjs/load";
import { localized } from "../../i18n/language";
import { abortError, fail, ImportError, throwIfAborted } from "./errors";
import { IMPORT_LIMITS } from "./limits";
import { IMPORT_MESSAGES, pdfUnreadable } from "./messages";
import {
  isScanPage,
  pageTextFromItems,
  pdfContextText,
  pdfScope,
  scanWarning,
  type PositionedText,
} from "./pdfText";
import type { FormatReading } from "./types";

const PAGE_CHARACTERS = 100_000;
/** What the page marker and its separators add to the context per page, as counted. */
const PER_PAGE = 30;
const SIGNATURE = "%PDF-";

function hasSignature(bytes: Uint8Array): boolean {
  for (let at = 0; at < SIGNATURE.length; at += 1) {
    if (bytes[at] !== SIGNATURE.charCodeAt(at)) return false;
  }
  return true;
}

function isPositioned(item: object): boolean {
  return "str" in item && "transform" in item;
}

/**
 * A page's text items, read from pdf.js's stream by hand: `getTextContent` iterates the stream
 * with `for await`, which WebKitGTK's streams do not support.
 */
async function textItems(page: PDFPageProxy): Promise<object[]> {
  const reader = page.streamTextContent().getReader();
  const items: object[] = [];
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return items;
    items.push(...(value as { items: object[] }).items);
  }
}

/**
 * How long the page reads text without handing the main thread back. Waiting for pdf.js's worker
 * already hands it back between pages; this bounds a run of pages that arrive at once.
 */
const SLICE_MS = 8;

/**
 * The next task of the page, through a message channel: unlike a zero timeout it is not held
 * back behind timer clamping or a frame being drawn.
 */
function nextTask(): Promise<void> {
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => {
      channel.port1.close();
      resolve();
    };
    channel.port2.postMessage(null);
  });
}

async function pageItems(document: PDFDocumentProxy, number: number): Promise<object[]> {
  const page = await document.getPage(number);
  try {
    return await textItems(page);
  } finally {
    page.cleanup();
  }
}

/** Whether the error is one of the import's own refusals, whose message is already written. */
const isOwnRefusal = (error: unknown) =>
  (error as { name?: unknown } | null)?.name === "ImportError";

export async function readPdf(
  bytes: Uint8Array,
  name: string,
  signal?: AbortSignal,
  copyOfBytes: () => Promise<Uint8Array> = async () => bytes.slice(),
): Promise<FormatReading> {
  if (!hasSignature(bytes)) fail(IMPORT_MESSAGES.pdfSignature);
  const pdfjs = await loadPdfJs();
  throwIfAborted(signal);
  const data = await copyOfBytes();
  throwIfAborted(signal);
  // pdf.js takes over the buffer it is given; the caller keeps the original bytes.
  const task: PDFDocumentLoadingTask = pdfjs.getDocument({
    ...PDF_OPEN_OPTIONS,
    worker: pdfWorker(pdfjs),
    data,
  });
  const onAbort = () => void task.destroy();
  signal?.addEventListener("abort", onAbort, { once: true });
  try {
    let document;
    try {
      document = await task.promise;
    } catch (error) {
      throwIfAborted(signal);
      if ((error as { name?: string } | null)?.name === "PasswordException") {
        fail(IMPORT_MESSAGES.pdfPassword);
      }
      throw new ImportError(localized(pdfUnreadable(name)));
    }
    if (document.numPages > IMPORT_LIMITS.pdfPages) fail(IMPORT_MESSAGES.pdfPages);

    const pages: { number: number; text: string }[] = [];
    const scanPages: number[] = [];
    let total = 0;
    // The next page is asked for while this one is put together, so the worker never waits.
    const ask = (number: number) => {
      const reading = pageItems(document, number);
      reading.catch(() => undefined); // awaited below; a page left unread must not go unhandled
      return reading;
    };
    let next = document.numPages > 0 ? ask(1) : Promise.resolve([]);
    let slice = performance.now();
    for (let number = 1; number <= document.numPages; number += 1) {
      throwIfAborted(signal);
      const items = await next;
      if (number < document.numPages) next = ask(number + 1);
      const text = pageTextFromItems(items.filter(isPositioned) as PositionedText[]);
      total += text.length + PER_PAGE;
      if (text.length > PAGE_CHARACTERS || total > IMPORT_LIMITS.textCharacters) {
        fail(IMPORT_MESSAGES.pdfText);
      }
      pages.push({ number, text });
      if (isScanPage(text)) scanPages.push(number);
      if (performance.now() - slice > SLICE_MS) {
        await nextTask();
        slice = performance.now();
      }
    }
    throwIfAborted(signal);

    const hasText = pages.some((page) => page.text.replace(/\s/g, "") !== "");
    const warnings = scanPages.length > 0 ? [scanWarning(scanPages.length)] : [];
    return {
      kind: "pdf",
      scope: pdfScope(pages.length, scanPages.length),
      text: pdfContextText(pages),
      operations: hasText ? ["preview", "extract", "ask", "export"] : ["preview", "export"],
      pages,
      pdfBytes: bytes,
      scanPages,
      warnings,
    };
  } catch (error) {
    if (signal?.aborted) throw abortError();
    // pdf.js words its errors for developers ("Invalid PDF structure."), in English only.
    if (isOwnRefusal(error)) throw error;
    throw new ImportError(localized(pdfUnreadable(name)));
  } finally {
    signal?.removeEventListener("abort", onAbort);
    await task.destroy();
  }
}
