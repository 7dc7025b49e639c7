// The lazily loaded part of recognition and merging: pdf.js, pdf-lib and the engine come in
// with it, only when first needed.
export { recognizeImage, recognizePage, recognizePdfPages } from "./recognize";
export { renderPdfPage } from "./render";
export { mergePdfs } from "../merge/mergePdfs";
