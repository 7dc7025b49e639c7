// What an import takes and gives.
import type { ContextItem } from "../../context/contextItem";
import type { TavroDocument } from "../model/schema";
import type { Workbook } from "../model/workbook";

/** A file as a picker, a drop or the browser's file input hands it over; a `File` is one. */
export interface ImportFileLike {
  readonly name: string;
  /** The type the sender reported; may be empty. */
  readonly type: string;
  /** The size the sender reported; the bytes read must match it. */
  readonly size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface ImportResult {
  /** The source as the assistant reads it. */
  context: ContextItem;
  /** PDF only: the file's bytes, for preview, recognition and merging. */
  pdfBytes?: Uint8Array;
  /** PDF only: numbers of the pages that have (almost) no text. */
  scanPages?: number[];
  /** Word, Markdown and text files. */
  document?: TavroDocument;
  /** Spreadsheets and CSV files. */
  table?: Workbook;
  /** Texts for the student, in the interface language. */
  warnings: string[];
}

/** What a format reader contributes; the common fields are added by `readImportFile`. */
export interface FormatReading {
  kind: ContextItem["kind"];
  scope: string;
  text: string;
  operations: ContextItem["operations"];
  pages?: { number: number; text: string }[];
  pdfBytes?: Uint8Array;
  scanPages?: number[];
  document?: TavroDocument;
  table?: Workbook;
  warnings: string[];
}
