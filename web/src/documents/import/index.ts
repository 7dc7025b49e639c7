// Source import: the entry points the workspace calls.
//
//   importFile(file, { signal })    a picked, dropped or chosen file → ImportResult
//   readImportFile(file, signal)    the same, in the calling thread (used by the worker)
//   exportDocument / exportTable    result files through the document worker
//
// `file` is anything with name, type, size and arrayBuffer() — a browser `File`, or
// `new File([bytes], name, { type })` for bytes that came from the desktop shell. Every refusal
// is an `ImportError` whose message is ready to show in the interface language; a fired signal
// rejects with a DOMException named "AbortError".
export { importFile, exportDocument, exportTable, type ImportOptions } from "./importFile";
export { readImportFile } from "./readImportFile";
export { IMPORT_LIMITS } from "./limits";
export { IMPORT_FORMATS, ACCEPTED_TYPES, type ImportFormat } from "./checks";
export { ImportError, isAbortError } from "./errors";
export type { ImportFileLike, ImportResult } from "./types";
export type { ExportFile } from "../worker/protocol";
export { runDocumentWorker } from "../worker/runDocumentWorker";
