// Joining several PDF sources into one file, page by page, without any AI.
import { PDFDocument } from "pdf-lib";
import { localized } from "../../i18n/language";
import { MERGE_MESSAGES } from "../ocr/messages";
import { ImportError } from "../import/errors";

export interface MergeInput {
  name: string;
  bytes: Uint8Array;
}

export interface MergedFile {
  name: string;
  bytes: Uint8Array;
  mime: "application/pdf";
}

function canceled(): Error {
  const error = new Error(localized(MERGE_MESSAGES.canceled));
  error.name = "AbortError";
  return error;
}

function unreadable(name: string): ImportError {
  return new ImportError(
    localized({
      de: `„${name}“ ist geschützt oder beschädigt und kann nicht zusammengefügt werden.`,
      en: `“${name}” is protected or damaged and can't be merged.`,
    }),
  );
}

export async function mergePdfs(
  files: readonly MergeInput[],
  signal?: AbortSignal,
): Promise<MergedFile> {
  if (files.length < 2) throw new ImportError(localized(MERGE_MESSAGES.tooFew));
  const merged = await PDFDocument.create();
  for (const file of files) {
    if (signal?.aborted) throw canceled();
    // A file that loads may still hold broken page objects that only copying meets.
    let pages: Awaited<ReturnType<PDFDocument["copyPages"]>>;
    try {
      const source = await PDFDocument.load(file.bytes, { ignoreEncryption: false });
      pages = await merged.copyPages(source, source.getPageIndices());
    } catch {
      throw unreadable(file.name);
    }
    for (const page of pages) merged.addPage(page);
  }
  if (signal?.aborted) throw canceled();
  merged.setProducer("Tavro");
  merged.setCreator("Tavro");
  return {
    name: localized(MERGE_MESSAGES.mergedName),
    bytes: await merged.save(),
    mime: "application/pdf",
  };
}
