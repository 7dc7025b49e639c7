// A passage the assistant cites. The record is checked by the document model when a citation
// becomes a source reference, so it is defined there once; the assistant reads it from here.
export { CitationSchema, type Citation } from "../../documents";
