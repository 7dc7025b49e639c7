// The export side of the document worker, as the page and the end-to-end tests reach it.
export { exportDocument } from "./client";
export { exportFileName } from "./fileName";
export { handleExportRequest } from "./handle";
export {
  DOCUMENT_FORMATS,
  DocumentExportRequestSchema,
  ExportRequestSchema,
  WorkerReplySchema,
  type DocumentFormat,
  type ExportFile,
  type ExportRequest,
} from "./messages";
