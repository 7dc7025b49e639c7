// What adding sources and the ask handler need from the document engine: reading a file,
// storing a picture, recognising text and merging PDFs. The page depends on this interface
// only, so the engine's modules load lazily and tests can stand in for them.
import type { TavroDocument, Workbook } from "../documents";
import type { StoredSource } from "../workspace/types";
import type { ContextItem } from "../context/contextItem";

export type ImportResult = {
  context: ContextItem;
  pdfBytes?: Uint8Array;
  scanPages?: number[];
  document?: TavroDocument;
  table?: Workbook;
  warnings: string[];
};

export type MergedFile = { name: string; bytes: Uint8Array; mime: string };

export interface SourceEngine {
  importFile(file: File, options: { signal?: AbortSignal }): Promise<ImportResult>;
  /**
   * The bytes to store for a picture: shrunk when large, else unchanged. A picture that does
   * not decode is refused with a message naming it.
   */
  preparePicture(bytes: Uint8Array, name: string): Promise<Uint8Array>;
  /**
   * Recognises text of scanned pages and pictures; each source is handed to `commit` as soon
   * as it is done (so work finished before a failure is kept), and all are returned.
   */
  recognizeSourceText(
    sources: readonly StoredSource[],
    options: {
      signal: AbortSignal;
      isCurrent: () => boolean;
      onLabel: (label: string) => void;
      commit: (source: StoredSource) => void;
    },
  ): Promise<StoredSource[]>;
  mergePdfs(
    files: { name: string; bytes: Uint8Array }[],
    signal?: AbortSignal,
  ): Promise<MergedFile>;
}

/** Whether the first bytes show a PNG, JPEG or WebP picture. */
export function isPictureBytes(head: Uint8Array): boolean {
  const at = (index: number) => head[index];
  const png =
    head.length >= 8 && at(0) === 0x89 && at(1) === 0x50 && at(2) === 0x4e && at(3) === 0x47;
  const jpeg = head.length >= 3 && at(0) === 0xff && at(1) === 0xd8 && at(2) === 0xff;
  const ascii = (from: number, to: number) => String.fromCharCode(...head.subarray(from, to));
  const webp = head.length >= 12 && ascii(0, 4) === "RIFF" && ascii(8, 12) === "WEBP";
  return png || jpeg || webp;
}
