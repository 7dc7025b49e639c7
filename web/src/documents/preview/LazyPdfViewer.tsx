// The PDF viewer, loaded with pdf.js only when a PDF source is opened.
import { lazy, Suspense } from "react";
import { localized } from "../../i18n/language";
import type { PdfViewerProps } from "./PdfViewer";
import { PREVIEW_TEXTS as T } from "./texts";
import "./pdfViewer.css";

const Viewer = lazy(() => import("./PdfViewer"));

export function PdfViewer(props: PdfViewerProps) {
  return (
    <Suspense fallback={<p role="status">{localized(T.openingPdf)}</p>}>
      <Viewer {...props} />
    </Suspense>
  );
}
