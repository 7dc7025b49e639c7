// The lazily loaded part of recognition: the engine and the page rendering come in with it,
// only when first needed. Merging has a module of its own (../merge/mergePdfs): pdf-lib is
// most of its weight, and loading it on the page for a recognition held the page's thread.
export { recognizeImage, recognizePage, recognizePdfPages } from "./recognize";
export { renderPdfPage } from "./render";
