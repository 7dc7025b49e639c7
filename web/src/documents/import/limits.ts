// What a source file may hold at most. Every reader checks these before and while it reads, so
// a file that claims less than it holds still stops at the limit.
export const IMPORT_LIMITS = {
  /** Bytes of the file itself (25 MiB). */
  fileBytes: 26_214_400,
  /** All unpacked parts of an Office file together. */
  expandedZipBytes: 67_108_864,
  zipEntries: 2_000,
  /** One unpacked part. */
  zipEntryBytes: 16_777_216,
  pdfPages: 500,
  /** Characters (UTF-16 code units) of a source's text. */
  textCharacters: 200_000,
  tableSheets: 50,
  tableRows: 10_000,
  tableColumns: 100,
  tableCells: 200_000,
} as const;

/** Longest file name a source may carry. */
export const NAME_CHARACTERS = 240;
