// Turning one source file into what the assistant reads and what the page keeps.
import { localized } from "../../i18n/language";
import { ContextItemSchema, type ContextItem } from "../../context/contextItem";
import { escapeInline } from "../markdown/escape";
import { createDocument } from "../model/create";
import { fitBlocks } from "../model/fit";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { validateDocument } from "../model/validate";
import { baseName, checkImportFile, type ImportFormat } from "./checks";
import { readCsv } from "./csv";
import { fail, throwIfAborted } from "./errors";
import { sha256HexOfBytes } from "./hash";
import { IMPORT_MESSAGES } from "./messages";
import { tableContextText, tableScope } from "./tableText";
import { decodeText } from "./text";
import type { FormatReading, ImportFileLike, ImportResult } from "./types";
import { checkWorkbook } from "./workbookCheck";

const READ_OPERATIONS: ContextItem["operations"] = ["preview", "extract", "ask", "export"];

function textDocument(title: string, text: string): TavroDocument {
  const paragraphs: DocumentBlock[] = text
    .split(/\n[ \t]*\n/)
    .map((part) => part.trim())
    .filter((part) => part !== "")
    .map((part) => ({ type: "paragraph", text: escapeInline(part) }));
  return validateDocument({ ...createDocument(title), blocks: fitBlocks(paragraphs) });
}

function readTextFormat(format: "md" | "txt", name: string, bytes: Uint8Array): FormatReading {
  const text = decodeText(bytes);
  const title = baseName(name);
  const markdown = format === "md";
  return {
    kind: "text",
    scope: localized(markdown ? IMPORT_MESSAGES.markdownScope : IMPORT_MESSAGES.textScope),
    text,
    operations: READ_OPERATIONS,
    document: markdown ? createDocument(title, text) : textDocument(title, text),
    warnings: [],
  };
}

/** A workbook from either table reader, checked, with its context text. */
export function tableReading(workbook: unknown): FormatReading {
  const table = checkWorkbook(workbook);
  return {
    kind: "table",
    scope: tableScope(table),
    text: tableContextText(table),
    operations: [...READ_OPERATIONS, "calculate"],
    table,
    warnings: [...table.warnings],
  };
}

async function readFormat(
  format: ImportFormat,
  file: ImportFileLike,
  bytes: Uint8Array,
  signal: AbortSignal | undefined,
): Promise<FormatReading> {
  const name = file.name;
  switch (format) {
    case "pdf":
      // pdf.js takes over the buffer it is given; a second read of the file gives it one
      // without copying tens of megabytes on the page's main thread in one step.
      return (await import("./pdf")).readPdf(bytes, name, signal, async () => {
        const copy = new Uint8Array(await file.arrayBuffer());
        if (copy.length !== bytes.length) fail(IMPORT_MESSAGES.changedWhileReading);
        return copy;
      });
    case "docx":
      return (await import("./docx")).readDocx(bytes, name);
    case "xlsx":
      return tableReading(await (await import("./xlsx")).readXlsx(bytes, name));
    case "csv":
      return tableReading(readCsv(decodeText(bytes), name));
    case "md":
    case "txt":
      return readTextFormat(format, name, bytes);
  }
}

/**
 * Checks a source file and reads it. Throws an `ImportError` with the student's message, or an
 * "AbortError" when the signal fires between steps.
 */
export async function readImportFile(
  file: ImportFileLike,
  signal?: AbortSignal,
): Promise<ImportResult> {
  throwIfAborted(signal);
  const format = checkImportFile(file.name, file.type, file.size);
  throwIfAborted(signal);
  const bytes = new Uint8Array(await file.arrayBuffer());
  throwIfAborted(signal);
  if (bytes.length !== file.size) fail(IMPORT_MESSAGES.changedWhileReading);
  const hash = await sha256HexOfBytes(bytes);
  throwIfAborted(signal);
  const reading = await readFormat(format, file, bytes, signal);
  throwIfAborted(signal);

  const context = ContextItemSchema.parse({
    id: crypto.randomUUID(),
    name: file.name,
    capturedAt: new Date().toISOString(),
    hash,
    selected: true,
    kind: reading.kind,
    scope: reading.scope,
    text: reading.text,
    ...(reading.pages === undefined ? {} : { pages: reading.pages }),
    operations: reading.operations,
  });
  const result: ImportResult = { context, warnings: reading.warnings };
  if (reading.pdfBytes !== undefined) result.pdfBytes = reading.pdfBytes;
  if (reading.scanPages !== undefined) result.scanPages = reading.scanPages;
  if (reading.document !== undefined) result.document = reading.document;
  if (reading.table !== undefined) result.table = reading.table;
  return result;
}
