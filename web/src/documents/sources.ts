// The page's one entry for sources: import, export through the worker, local text recognition
// and PDF merging. Also built as /assets/documents.js with its export names kept, so that
// browser and end-to-end tests reach the very code the page runs.
import "./zodJitless";
export * from "./import/index";
export * from "./ocr/index";
