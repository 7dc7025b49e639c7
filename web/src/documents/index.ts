// The result document engine's model, Markdown reader and writer, and editor conversion.
export { DOCUMENT_LIMITS } from "./model/limits";
export {
  CellAlignSchema,
  DocumentBlockSchema,
  ListMarkerSchema,
  SourceReferenceSchema,
  TavroDocumentSchema,
} from "./model/schema";
export type {
  CellAlign,
  CodeBlock,
  DocumentBlock,
  HeadingBlock,
  ListBlock,
  ListMarker,
  PageBreakBlock,
  ParagraphBlock,
  QuoteBlock,
  RuleBlock,
  SourceReference,
  TableBlock,
  TavroDocument,
} from "./model/schema";
export {
  CellSchema,
  ChartSpecSchema,
  SheetNoteSchema,
  SheetSchema,
  ValueCellSchema,
  WorkbookSchema,
} from "./model/workbook";
export type { Cell, ChartSpec, Sheet, SheetNote, ValueCell, Workbook } from "./model/workbook";
export { DocumentValidationError, validateDocument } from "./model/validate";
export { buildList, listEntries, listNumbers, type ListEntry } from "./model/lists";
export { fitBlocks, splitLongText } from "./model/fit";
export { createDocument, documentTitle } from "./model/create";
export { documentLocale, textLocale } from "./model/locale";
export {
  CitationSchema,
  validateSourceReference,
  type Citation,
  type CitedSource,
} from "./model/sourceReference";
export { parseMarkdown } from "./markdown/parse";
export { canonicalInline } from "./markdown/canonical";
export { citationModeOf, type CitationMode } from "./markdown/citationMarkers";
export { outsideCode } from "./markdown/outsideCode";
export { latexToText } from "./markdown/latex";
export { escapeInline } from "./markdown/escape";
export {
  blockToMarkdown,
  documentToMarkdown,
  type DocumentMarkdownOptions,
} from "./markdown/write";
export {
  sourceExcerpt,
  sourceReferenceParts,
  sourceReferenceText,
  sourcesHeading,
  type SourceReferenceParts,
} from "./markdown/sources";
export { parseInline, plainInline } from "./editor/parseInline";
export { documentToEditorJson } from "./editor/toEditor";
export { editorJsonToDocument } from "./editor/fromEditor";
export type { EditorInlineNode, EditorMark, EditorNode } from "./editor/types";
