// Local text recognition and PDF merging: the entry points the workspace calls. The engine and
// pdf.js load only when a recognition is first made, pdf-lib only when a merge is.
//
//   recognizeSourceText(sources, signal, generation, onLabel, workspace)   the OCR step of a task
//   preparePicture(bytes)                                                the bytes to store for a picture
//   recognizeImage / recognizePdfPages / mergePdfs                      the single steps
//
// Failures are `OcrError`s (or `ImportError`s from merging) with the student's message;
// cancellation is an error named "AbortError".
import type { OcrSource, OcrWorkspace } from "./sourceText";
import { recognizeSourceText as recognizeWith } from "./sourceText";

type OcrModule = typeof import("./module");
type MergeModule = typeof import("../merge/mergePdfs");

/** A module loaded once, when first needed; a failed load is forgotten so that a retry works. */
function lazily<M>(load: () => Promise<M>): () => Promise<M> {
  let loading: Promise<M> | undefined;
  return () =>
    (loading ??= load().catch((error: unknown) => {
      loading = undefined;
      throw error;
    }));
}

export const loadOcrModule = lazily<OcrModule>(() => import("./module"));
const loadMergeModule = lazily<MergeModule>(() => import("../merge/mergePdfs"));

export async function recognizeImage(
  ...args: Parameters<OcrModule["recognizeImage"]>
): ReturnType<OcrModule["recognizeImage"]> {
  return (await loadOcrModule()).recognizeImage(...args);
}

export async function recognizePdfPages(
  ...args: Parameters<OcrModule["recognizePdfPages"]>
): ReturnType<OcrModule["recognizePdfPages"]> {
  return (await loadOcrModule()).recognizePdfPages(...args);
}

export async function mergePdfs(
  ...args: Parameters<MergeModule["mergePdfs"]>
): ReturnType<MergeModule["mergePdfs"]> {
  return (await loadMergeModule()).mergePdfs(...args);
}

export function recognizeSourceText<S extends OcrSource>(
  sources: readonly S[],
  signal: AbortSignal | undefined,
  runGeneration: number,
  onLabel: (label: string) => void,
  workspace: OcrWorkspace<S>,
): Promise<S[]> {
  return recognizeWith(sources, signal, runGeneration, onLabel, workspace, loadOcrModule);
}

export { preparePicture } from "./picture";
export { isUnreadablePicture } from "./errors";
export { pictureCutOff, pictureRefused, pictureTooLarge } from "./messages";
export { pictureDimensions, pictureKind, type PictureKind } from "./pictureHeader";
export { decodableDimensions, setPictureWorkerFactory } from "./picture";
export { OCR_LIMITS } from "./limits";
export { OcrError } from "./errors";
export type { OcrPageResult } from "./result";
export type { OcrEntry, OcrSource, OcrWorkspace } from "./sourceText";
export type { MergedFile, MergeInput } from "../merge/mergePdfs";
