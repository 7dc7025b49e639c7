// An imported PDF page by page beside its text, on pdf.js: paging, zoom, the cited passage, and
// the choice of a passage of the page text for the next request.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { PDFDocumentProxy, RenderTask } from "pdfjs-dist";
import { localized } from "../../i18n/language";
import { loadPdfJs, PDF_OPEN_OPTIONS } from "../pdfjs/load";
import { pageCanvasSize } from "./pageCanvas";
import { clampPage, selectedPassage, stepZoom, ZOOM } from "./pdfSelection";
import { PREVIEW_TEXTS as T } from "./texts";

export type PdfViewerProps = {
  bytes: Uint8Array;
  page?: number;
  pageTexts?: readonly { number: number; text: string }[];
  quote?: string;
  onPageChange?: (page: number) => void;
  onSelect?: (passage: { page: number; text: string }) => void;
};

const BASE_SCALE = 1.25;

function message(failure: unknown): string {
  return failure instanceof Error ? failure.message : String(failure);
}

function isCancel(failure: unknown): boolean {
  return failure instanceof Error && failure.name === "RenderingCancelledException";
}

export default function PdfViewer({
  bytes,
  page: wantedPage = 1,
  pageTexts,
  quote,
  onPageChange,
  onSelect,
}: PdfViewerProps) {
  const [opened, setOpened] = useState<{
    bytes: Uint8Array;
    pdf?: PDFDocumentProxy;
    error?: string;
  }>();
  const [choice, setChoice] = useState<{ wanted: number; page: number }>();
  const [zoom, setZoom] = useState(1);
  const [drawn, setDrawn] = useState<{ key: string; error?: string }>();
  const [builtText, setBuiltText] = useState<{ page: number; text: string }>();
  const [selected, setSelected] = useState<{ key: string; text: string }>();
  const [renders, setRenders] = useState({ count: 0, page: 0 });
  const canvas = useRef<HTMLCanvasElement>(null);
  const textBox = useRef<HTMLPreElement>(null);
  const reportPage = useRef(onPageChange);
  const reported = useRef<string>("");
  useLayoutEffect(() => {
    reportPage.current = onPageChange;
  });

  const pdf = opened?.bytes === bytes ? opened.pdf : undefined;
  const openError = opened?.bytes === bytes ? (opened.error ?? "") : "";
  const count = pdf?.numPages;
  // The student's own choice holds until another page is asked for from outside.
  const page = clampPage(choice?.wanted === wantedPage ? choice.page : wantedPage, count);

  // Opening: from a copy, because pdf.js hands the buffer to its worker.
  useEffect(() => {
    let alive = true;
    let loadedDocument: PDFDocumentProxy | undefined;
    loadPdfJs()
      .then((pdfjs) => pdfjs.getDocument({ ...PDF_OPEN_OPTIONS, data: bytes.slice() }).promise)
      .then((loaded) => {
        loadedDocument = loaded;
        if (alive) setOpened({ bytes, pdf: loaded });
        else void loaded.destroy();
      })
      .catch((failure: unknown) => {
        if (alive) setOpened({ bytes, error: message(failure) });
      });
    return () => {
      alive = false;
      void loadedDocument?.destroy();
    };
  }, [bytes]);

  // A page asked for outside the document is shown clamped, and the clamped page reported.
  useEffect(() => {
    if (count === undefined || page === wantedPage) return;
    const key = `${wantedPage}/${count}`;
    if (choice?.wanted === wantedPage || reported.current === key) return;
    reported.current = key;
    reportPage.current?.(page);
  }, [count, page, wantedPage, choice]);

  // Paging counts from the page shown at the time, however quickly the clicks come.
  const step = (direction: 1 | -1) =>
    setChoice((previous) => {
      const current = clampPage(
        previous?.wanted === wantedPage ? previous.page : wantedPage,
        count,
      );
      const next = clampPage(current + direction, count);
      return next === current ? previous : { wanted: wantedPage, page: next };
    });

  useEffect(() => {
    if (choice !== undefined && choice.wanted === wantedPage) reportPage.current?.(choice.page);
  }, [choice, wantedPage]);

  const drawKey = `${page}@${zoom}`;
  const rendering = pdf !== undefined && drawn?.key !== drawKey;
  const renderError = drawn?.key === drawKey ? (drawn.error ?? "") : "";

  // Drawing; a newer page or zoom cancels the render still running.
  useEffect(() => {
    if (pdf === undefined || canvas.current === null) return;
    const target = canvas.current;
    const key = `${page}@${zoom}`;
    let task: RenderTask | undefined;
    let alive = true;
    void (async () => {
      try {
        const proxy = await pdf.getPage(page);
        if (!alive) return;
        const viewport = proxy.getViewport({ scale: BASE_SCALE * zoom });
        const size = pageCanvasSize(viewport.width, viewport.height, window.devicePixelRatio);
        const context = target.getContext("2d");
        if (context === null) {
          setDrawn({ key, error: localized(T.noContext) });
          return;
        }
        target.width = size.pixelWidth;
        target.height = size.pixelHeight;
        target.style.width = `${size.cssWidth}px`;
        target.style.height = `${size.cssHeight}px`;
        task = proxy.render({
          canvas: target,
          canvasContext: context,
          viewport,
          transform: size.transform,
        });
        await task.promise;
        if (!alive) return;
        setDrawn({ key });
        setRenders((done) => ({ count: done.count + 1, page }));
        if (!pageTexts?.some((entry) => entry.number === page)) {
          const content = await proxy.getTextContent();
          if (!alive) return;
          const text = content.items
            .map((item) => ("str" in item ? item.str + (item.hasEOL ? "\n" : "") : ""))
            .join("");
          setBuiltText({ page, text });
        }
      } catch (failure) {
        if (alive && !isCancel(failure)) setDrawn({ key, error: message(failure) });
      }
    })();
    return () => {
      alive = false;
      task?.cancel();
    };
  }, [pdf, page, zoom, pageTexts]);

  const knownText =
    pageTexts?.find((entry) => entry.number === page)?.text ??
    (builtText?.page === page ? builtText.text : undefined);
  const pageText = knownText ?? "";
  // Until the page's text is read (or its drawing failed), it is not yet known to be missing.
  const textPending = knownText === undefined && openError === "" && renderError === "";

  // A selection belongs to one page of one file with one text.
  const selectionKey = `${page}\u0000${pageText}`;
  const passage = selected?.key === selectionKey ? selected.text : undefined;
  const bytesSeen = useRef(bytes);
  useEffect(() => {
    if (bytesSeen.current === bytes) return;
    bytesSeen.current = bytes;
    window.getSelection()?.removeAllRanges();
  }, [bytes]);

  useEffect(() => {
    if (onSelect === undefined) return;
    const check = () => {
      const text = selectedPassage(window.getSelection(), textBox.current, pageText);
      setSelected(text === undefined ? undefined : { key: selectionKey, text });
    };
    document.addEventListener("selectionchange", check);
    return () => document.removeEventListener("selectionchange", check);
  }, [onSelect, pageText, selectionKey]);

  return (
    <section
      className="pdf-viewer"
      aria-label={localized(T.region)}
      data-page={page}
      data-render-count={renders.count}
      data-rendered-page={renders.page}
    >
      <div className="pdf-viewer__bar">
        <button
          type="button"
          className="button-quiet"
          aria-label={localized(T.previousPage)}
          title={localized(T.previousPage)}
          disabled={pdf === undefined || page <= 1}
          onClick={() => step(-1)}
        >
          ‹
        </button>
        <span className="pdf-viewer__position" aria-live="polite">
          {localized(T.page)}
          {page} / {count ?? "…"}
        </span>
        <button
          type="button"
          className="button-quiet"
          aria-label={localized(T.nextPage)}
          title={localized(T.nextPage)}
          disabled={count === undefined || page >= count}
          onClick={() => step(1)}
        >
          ›
        </button>
        <span className="pdf-viewer__spacer" />
        <button
          type="button"
          className="button-quiet"
          aria-label={localized(T.zoomOut)}
          title={localized(T.zoomOut)}
          disabled={zoom <= ZOOM.min}
          onClick={() => setZoom((value) => stepZoom(value, -1))}
        >
          −
        </button>
        <span className="pdf-viewer__zoom">{Math.round(zoom * 100)} %</span>
        <button
          type="button"
          className="button-quiet"
          aria-label={localized(T.zoomIn)}
          title={localized(T.zoomIn)}
          disabled={zoom >= ZOOM.max}
          onClick={() => setZoom((value) => stepZoom(value, 1))}
        >
          +
        </button>
      </div>
      <div className="pdf-viewer__body">
        <div className="pdf-viewer__page">
          {openError !== "" ? (
            <p role="alert">{openError}</p>
          ) : (
            <>
              <canvas ref={canvas} className="pdf-viewer__canvas" />
              {rendering && <p className="pdf-viewer__state">{localized(T.rendering)}</p>}
              {renderError !== "" && <p role="alert">{renderError}</p>}
            </>
          )}
        </div>
        <div className="pdf-viewer__text">
          {textPending ? null : pageText.trim() === "" ? (
            <p className="pdf-viewer__empty">{localized(T.noText)}</p>
          ) : (
            <pre ref={textBox} className="pdf-viewer__page-text" aria-label={localized(T.pageText)}>
              {pageText}
            </pre>
          )}
          {quote !== undefined && quote !== "" && (
            <p className="pdf-viewer__quote">
              {localized(T.sourcePassage)}
              <mark>{quote}</mark>
            </p>
          )}
          {onSelect !== undefined && pageText.trim() !== "" && (
            <div className="pdf-viewer__selection">
              <p className="pdf-viewer__hint">{localized(T.selectionHint)}</p>
              <button
                type="button"
                className="button-quiet"
                disabled={passage === undefined}
                onClick={() => passage !== undefined && onSelect({ page, text: passage })}
              >
                {localized(T.useSelection)}
              </button>
            </div>
          )}
        </div>
      </div>
    </section>
  );
}
