// Fixed bounds of local text recognition.
export const OCR_LIMITS = {
  /** Largest PDF accepted for recognition (25 MiB). */
  pdfBytes: 26_214_400,
  /** Largest PNG handed to the engine (20 MiB). */
  imageBytes: 20_971_520,
  /** Highest page number, and most pages a PDF may have. */
  pages: 500,
  /** Most pixels of a picture handed to the engine. */
  pixels: 4_000_000,
  /** Longest side in pixels. */
  dimension: 2_400,
  /** Most characters of recognised text per page. */
  textCharacters: 50_000,
  previewTimeoutMs: 30_000,
  recognitionTimeoutMs: 60_000,
} as const;

/** Pages recognised per source and task; later tasks continue with the rest. */
export const PAGES_PER_PASS = 30;

/**
 * What a picture's header may declare before it is decoded: beyond this the decoded bitmap
 * alone would take hundreds of megabytes, whatever the file's own size.
 */
export const DECODE_LIMITS = { side: 16_384, pixels: 50_000_000 } as const;
