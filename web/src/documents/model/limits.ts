// Limits of a result document. Producers fit free text into them (`fitBlocks`); readers of stored
// or received documents reject anything beyond them.
export const DOCUMENT_LIMITS = {
  /** Characters of one block text, list item or table cell. */
  text: 200_000,
  /** Items of one list. */
  items: 5_000,
  /** Columns of one table. */
  columns: 50,
  /** Body rows of one table. */
  rows: 5_000,
  /** Blocks of one document. */
  blocks: 10_000,
  /** Highest start number of a numbered list. */
  listStart: 1_000_000,
  /** Characters of a code block's language. */
  language: 40,
  /** Characters of a document title. */
  title: 240,
  /** Characters of all blocks as JSON; also the longest Markdown text the reader accepts. */
  json: 1_000_000,
} as const;
