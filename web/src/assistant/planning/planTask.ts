// Classifying a request before any AI work: nothing to do yet, merge PDFs or convert locally
// (both without AI), or real work with a target format.
import type { ResultFormat } from "../formats";
import { lowerDe } from "../text";
import type { SourceKind } from "../sources";
import { namedRevisionFormat } from "./revisionFormat";
import { conversionObject } from "./conversionObject";
import { targetFormat } from "./targetFormat";
import {
  CONVERSION_WORDS,
  FORMAT_WORDS,
  MERGE_WORDS,
  REFERENCE_WORDS,
  TABLE_WORDS,
  WORK_STEMS,
} from "./vocabulary";
import { markMaterials, tokens } from "./words";

export type PlanSource = { kind: SourceKind; name?: string };

export type TaskPlan =
  | { kind: "need-prompt" }
  | { kind: "merge-pdf"; format: "pdf" }
  /** `materials`: the positions among the sources of those the request names, when it names any. */
  | { kind: "convert"; format: ResultFormat; materials?: number[] }
  | { kind: "ai"; format: ResultFormat };

function matchesAny(text: string, patterns: readonly RegExp[]): boolean {
  return patterns.some((candidate) => candidate.test(text));
}

/** The format the request asks for: its target, not merely the first format word it holds. */
export function detectRequestedFormat(prompt: string): ResultFormat | undefined {
  return targetFormat(tokens(lowerDe(prompt)))?.format;
}

/** The format that fits the materials when the request names none. */
export function defaultFormat(sources: readonly PlanSource[], prompt: string): ResultFormat {
  const kinds = sources.map((source) => source.kind);
  const hasPaperSource = kinds.includes("pdf") || kinds.includes("document");
  if ((TABLE_WORDS.test(lowerDe(prompt)) && !hasPaperSource) || kinds.includes("table")) {
    return "xlsx";
  }
  if (kinds.includes("document")) return "docx";
  if (kinds.length > 0 && kinds.every((kind) => kind === "pdf")) return "pdf";
  return "docx";
}

/** The request with its merge phrases cut out, keeping the words inside "füge … zusammen". */
function withoutMergeWords(text: string): string {
  let rest = text;
  for (const merge of MERGE_WORDS) {
    const global = new RegExp(merge.source, `${merge.flags}g`);
    rest = rest.replace(global, (_whole, inner: unknown) =>
      typeof inner === "string" ? ` ${inner} ` : " ",
    );
  }
  return rest;
}

/** Words a request is made of, which a material's name without its extension must not take. */
function isRequestWord(word: string): boolean {
  return Object.hasOwn(FORMAT_WORDS, word) || REFERENCE_WORDS.has(word);
}

export function planTask(prompt: string, sources: readonly PlanSource[]): TaskPlan {
  const trimmed = lowerDe(prompt.trim());
  if (trimmed === "") return { kind: "need-prompt" };
  // A material named by its file name is one word of its own: no word of its name ("notes",
  // "gliederung") counts as a work word or a format.
  const text = markMaterials(
    trimmed,
    sources.map((source) => (source.name === undefined ? undefined : lowerDe(source.name))),
    isRequestWord,
  );

  const pdfCount = sources.filter((source) => source.kind === "pdf").length;
  if (
    pdfCount >= 2 &&
    matchesAny(text, MERGE_WORDS) &&
    !matchesAny(withoutMergeWords(text), WORK_STEMS)
  ) {
    return { kind: "merge-pdf", format: "pdf" };
  }

  const words = tokens(text);
  const target = targetFormat(words);
  const requested = target?.format;
  // Only a request to convert the materials themselves converts them; one that asks for content
  // beside a format is writing, and materials are never pasted together in its place.
  if (
    sources.length > 0 &&
    target !== undefined &&
    matchesAny(text, CONVERSION_WORDS) &&
    !matchesAny(text, WORK_STEMS)
  ) {
    const object = conversionObject(words, target.index);
    if (object.kind === "materials") {
      // A material named converts that material alone.
      return object.named.length === 0
        ? { kind: "convert", format: target.format }
        : { kind: "convert", format: target.format, materials: object.named.sort((a, b) => a - b) };
    }
  }
  return { kind: "ai", format: requested ?? defaultFormat(sources, text) };
}

/**
 * A revision of a finished result is always AI work on that result, never a local conversion
 * of its materials (the result and every source it cited). A format the instruction names
 * anywhere is the revision's format; without one (or with one Tavro does not make, which the
 * revision answers before it gets here) it keeps the result's.
 */
export function planRevision(prompt: string, resultFormat: ResultFormat): TaskPlan {
  if (prompt.trim() === "") return { kind: "need-prompt" };
  const named = namedRevisionFormat(prompt);
  return { kind: "ai", format: named?.kind === "format" ? named.format : resultFormat };
}
