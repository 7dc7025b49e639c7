// Local text recognition and PDF merging: the entry points the workspace calls. The engine,
// pdf.js and pdf-lib load only when one of the heavy calls is first made.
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

let loading: Promise<OcrModule> | undefined;

export function loadOcrModule(): Promise<OcrModule> {
  loading ??= import("./module").catch((error: unknown) => {
    loading = undefined;
    throw error;
  });
  return loading;
}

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
  ...args: Parameters<OcrModule["mergePdfs"]>
): ReturnType<OcrModule["mergePdfs"]> {
  return (await loadOcrModule()).mergePdfs(...args);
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
