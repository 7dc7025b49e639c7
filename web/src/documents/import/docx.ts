// Reading a Word source: the strict ZIP check, then the Word converter's HTML as blocks.
import mammoth from "mammoth";
import { localized } from "../../i18n/language";
import { documentToMarkdown } from "../markdown/write";
import { createDocument } from "../model/create";
import { fitBlocks } from "../model/fit";
import { validateDocument } from "../model/validate";
import { readOfficeZip } from "../zip/officeZip";
import { baseName } from "./checks";
import { fail } from "./errors";
import { htmlToBlocks } from "./htmlBlocks";
import { IMPORT_LIMITS } from "./limits";
import { IMPORT_MESSAGES } from "./messages";
import type { FormatReading } from "./types";

// Pictures are not imported: each becomes an empty image, which the block reader skips.
const dropImages = mammoth.images.imgElement(() => Promise.resolve({ src: "" }));

export async function readDocx(bytes: Uint8Array, name: string): Promise<FormatReading> {
  readOfficeZip(bytes, "docx");
  const buffer = bytes.slice().buffer;
  // The browser build reads `arrayBuffer`; its Node build, which the unit tests load, `buffer`.
  const input = { arrayBuffer: buffer, buffer } as { arrayBuffer: ArrayBuffer };
  const converted = await mammoth.convertToHtml(input, {
    externalFileAccess: false,
    convertImage: dropImages,
  });
  const blocks = fitBlocks(htmlToBlocks(converted.value));
  const document = validateDocument({ ...createDocument(baseName(name)), blocks });
  const text = documentToMarkdown(document);
  if (text.length > IMPORT_LIMITS.textCharacters) fail(IMPORT_MESSAGES.wordTooLong);
  const warnings = [localized(IMPORT_MESSAGES.wordImported)];
  if (converted.messages.length > 0)
    warnings.push(localized(IMPORT_MESSAGES.wordConverterMessages));
  return {
    kind: "document",
    scope: localized(IMPORT_MESSAGES.docxScope),
    text,
    operations: ["preview", "extract", "ask", "export"],
    document,
    warnings,
  };
}
