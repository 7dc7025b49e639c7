// The recognition pass of a task: scanned PDF pages and pictures among the task's sources get
// their text locally, source by source; each updated source is written back at once, and a
// replaced or cancelled run never writes afterwards.
import { currentLanguage, localized } from "../../i18n/language";
import { isolatedName } from "../../i18n/shownName";
import { CONTEXT_LIMITS, ContextItemSchema, type ContextItem } from "../../context/contextItem";
import { withScanPagesLeft } from "../import/pdfText";
import { isUnreadablePicture } from "./errors";
import { OCR_MESSAGES, pictureSkipped } from "./messages";
import { isUnsureWarning, LOW_CONFIDENCE, type OcrPageResult } from "./result";

export interface OcrEntry {
  method: "local-ocr";
  confidence: number;
  reviewedAt: string;
}

/** The parts of a stored source that recognition reads and writes; others pass unchanged. */
export interface OcrSource {
  context: ContextItem;
  pdf?: Uint8Array;
  scanPages?: number[];
  ocr?: Record<number, OcrEntry>;
  snapshot?: Uint8Array;
  warnings?: string[];
}

/** What the pass needs from the workspace that owns the sources. */
export interface OcrWorkspace<S extends OcrSource> {
  /** The workspace's current run generation. */
  generation(): number;
  /** Checks the source limits with the updated source and replaces it; throws the limit error. */
  commit(source: S): void;
}

/** The engine steps, loaded lazily by the caller (see ocr/index.ts). */
export interface OcrEngine {
  recognizeImage(
    bytes: Uint8Array,
    sourceId: string,
    options: { signal?: AbortSignal },
  ): Promise<OcrPageResult>;
  recognizePdfPages(
    pdf: Uint8Array,
    pages: readonly number[],
    sourceId: string,
    onProgress: (done: number, total: number) => void,
    signal?: AbortSignal,
  ): Promise<OcrPageResult[]>;
}

const PICTURE_HINTS = ["Bild eines", "Image of a"];
const SEPARATOR = " · ";

function generationChanged(): Error {
  const error = new Error(localized(OCR_MESSAGES.canceled));
  error.name = "AbortError";
  return error;
}

function unique(texts: readonly string[]): string[] {
  return [...new Set(texts)];
}

/** A scope with a suffix, the head shortened when the whole would pass the scope limit. */
function scopeWith(head: string, suffix: string): string {
  const room = CONTEXT_LIMITS.scope - suffix.length;
  return `${head.length > room ? head.slice(0, Math.max(0, room - 1)).trimEnd() + "…" : head}${suffix}`;
}

function quoted(name: string): string {
  const shown = isolatedName(name);
  return currentLanguage() === "de" ? `„${shown}“` : `"${shown}"`;
}

function needsPicture(source: OcrSource): boolean {
  return (
    source.context.kind === "snapshot" &&
    source.snapshot !== undefined &&
    source.snapshot.length > 0 &&
    source.context.text.trim() === ""
  );
}

function pagesToDo(source: OcrSource): number[] {
  if (source.pdf === undefined) return [];
  return (source.scanPages ?? []).filter((page) => source.ocr?.[page] === undefined);
}

function withPictureText<S extends OcrSource>(source: S, result: OcrPageResult): S {
  const { context } = source;
  const found = result.text !== "";
  const confidence = Math.round(result.confidence);
  // A reading the engine is unsure of, or one that missed much of the picture, says so in
  // words, not only in its figure.
  const unsure = result.confidence < LOW_CONFIDENCE || result.warnings.some(isUnsureWarning);
  const suffix =
    currentLanguage() === "de"
      ? `${SEPARATOR}Text lokal erkannt${unsure ? ", aber unsicher" : ""} (${confidence} % sicher)`
      : `${SEPARATOR}text recognized locally${unsure ? ", but unsure" : ""} (${confidence} % confident)`;
  const updated = ContextItemSchema.parse({
    ...context,
    text: found ? result.text.slice(0, CONTEXT_LIMITS.text) : context.text,
    scope: found ? scopeWith(context.scope.split(SEPARATOR)[0]!, suffix) : context.scope,
    operations: found ? ["preview", "extract", "ask", "export"] : context.operations,
  });
  const noText = localized({
    de: `In ${quoted(context.name)} hat Tavro keinen lesbaren Text gefunden – Modelle mit Bildverständnis sehen das Bild trotzdem.`,
    en: `Tavro found no readable text in ${quoted(context.name)} – models that can see still get the picture.`,
  });
  const kept = (source.warnings ?? []).filter(
    (warning) => !PICTURE_HINTS.some((hint) => warning.startsWith(hint)),
  );
  return {
    ...source,
    context: updated,
    warnings: unique([...kept, ...result.warnings, ...(found ? [] : [noText])]),
  };
}

function withSkipWarning<S extends OcrSource>(source: S): S {
  const warning = localized(pictureSkipped(source.context.name));
  return { ...source, warnings: unique([...(source.warnings ?? []), warning]) };
}

/** Whether the scope already says that scanned pages were recognised, in either language. */
function hasScannedSuffix(scope: string): boolean {
  return [OCR_MESSAGES.scannedScope.de, OCR_MESSAGES.scannedScope.en].some((text) =>
    scope.endsWith(`${SEPARATOR}${text}`),
  );
}

function withPageTexts<S extends OcrSource>(source: S, results: readonly OcrPageResult[]): S {
  const { context } = source;
  const recognised = new Map(
    results.filter((r) => r.text !== "").map((r) => [r.pageNumber, r.text]),
  );
  const pages = context.pages?.map((page) => ({
    ...page,
    text: recognised.get(page.number) ?? page.text,
  }));
  const text =
    pages === undefined || pages.length === 0
      ? context.text
      : pages.map((page) => page.text).join("\n\n");
  const reviewedAt = new Date().toISOString();
  const ocr = { ...source.ocr };
  for (const result of results) {
    ocr[result.pageNumber] = { method: "local-ocr", confidence: result.confidence, reviewedAt };
  }
  // The import said that OCR had not run on its scan pages: that stays true only of the pages
  // still without a recognition.
  const left = (source.scanPages ?? []).filter((page) => ocr[page] === undefined).length;
  const notes = withScanPagesLeft(context.scope, source.warnings ?? [], left);
  // Every pass used to append the suffix again, until a long scan's scope passed its limit
  // and the saved workspace no longer loaded: it is added only when absent.
  const scope = hasScannedSuffix(notes.scope)
    ? notes.scope
    : scopeWith(notes.scope, `${SEPARATOR}${localized(OCR_MESSAGES.scannedScope)}`);
  const updated = ContextItemSchema.parse({
    ...context,
    ...(pages === undefined ? {} : { pages }),
    text: text.slice(0, CONTEXT_LIMITS.text),
    scope,
  });
  return {
    ...source,
    context: updated,
    ocr,
    warnings: unique([...notes.warnings, localized(OCR_MESSAGES.scannedPagesRead)]),
  };
}

export async function recognizeSourceText<S extends OcrSource>(
  sources: readonly S[],
  signal: AbortSignal | undefined,
  runGeneration: number,
  onLabel: (label: string) => void,
  workspace: OcrWorkspace<S>,
  loadEngine: () => Promise<OcrEngine>,
): Promise<S[]> {
  const result = [...sources];
  for (const [index, source] of sources.entries()) {
    const picture = needsPicture(source);
    const pages = picture ? [] : pagesToDo(source);
    if (!picture && pages.length === 0) continue;
    const engine = await loadEngine();
    let updated: S;
    if (picture) {
      onLabel(
        localized({
          de: `Lese Text aus ${quoted(source.context.name)} …`,
          en: `Reading text from ${quoted(source.context.name)} …`,
        }),
      );
      let recognised: OcrPageResult | undefined;
      try {
        recognised = await engine.recognizeImage(source.snapshot!, source.context.id, { signal });
      } catch (error) {
        // One picture that no decoder reads must not keep every later source from being read.
        if (!isUnreadablePicture(error)) throw error;
      }
      if (workspace.generation() !== runGeneration) throw generationChanged();
      updated =
        recognised === undefined ? withSkipWarning(source) : withPictureText(source, recognised);
    } else {
      const recognised = await engine.recognizePdfPages(
        source.pdf!,
        pages,
        source.context.id,
        (done, total) => {
          const page = Math.min(done + 1, total);
          onLabel(
            localized({
              de: `Erkenne Text · Seite ${page} von ${total}`,
              en: `Recognizing text · page ${page} of ${total}`,
            }),
          );
        },
        signal,
      );
      if (workspace.generation() !== runGeneration) throw generationChanged();
      updated = withPageTexts(source, recognised);
    }
    workspace.commit(updated);
    result[index] = updated;
  }
  return result;
}
