// The export side of the document worker, as the page and the end-to-end tests reach it (built
// as /assets/documents-export.js with its export names kept).
import "../../zodJitless";
export { exportDocument, exportTable } from "./client";
export { exportFileName } from "./fileName";
export {
  DOCUMENT_FORMATS,
  TABLE_FORMATS,
  ExportFileSchema,
  type DocumentFormat,
  type ExportFile,
  type TableFormat,
} from "./messages";
export { resultFileName } from "../../save/resultFileName";
export { exportResult } from "../../save/exportResult";
