// Classifying a request before any AI work: nothing to do yet, merge PDFs or convert locally
// (both without AI), or real work with a target format.
import type { ResultFormat } from "../formats";
import { lowerDe } from "../text";
import type { SourceKind } from "../sources";
import { namedRevisionFormat } from "./revisionFormat";
import {
  CONVERSION_REQUEST_WORDS,
  CONVERSION_VERB_STEMS,
  CONVERSION_WORDS,
  FORMAT_REQUESTS,
  FORMAT_WORDS,
  MERGE_WORDS,
  TABLE_WORDS,
  WORK_STEMS,
} from "./vocabulary";

export type PlanSource = { kind: SourceKind; name?: string };

export type TaskPlan =
  | { kind: "need-prompt" }
  | { kind: "merge-pdf"; format: "pdf" }
  | { kind: "convert"; format: ResultFormat }
  | { kind: "ai"; format: ResultFormat };

function matchesAny(text: string, patterns: readonly RegExp[]): boolean {
  return patterns.some((candidate) => candidate.test(text));
}

/** The format the request names, by the first request pattern that matches. */
export function detectRequestedFormat(prompt: string): ResultFormat | undefined {
  const text = lowerDe(prompt);
  for (const request of FORMAT_REQUESTS) {
    const word = request.exec(text)?.[1];
    if (word !== undefined) return FORMAT_WORDS[word];
  }
  return undefined;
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

function wholeWords(text: string): RegExp {
  const escaped = text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return new RegExp(`(?<![\\p{L}\\p{N}])${escaped}(?![\\p{L}\\p{N}])`, "gu");
}

/**
 * Whether the request asks to convert the materials themselves ("Mach daraus ein PDF", "Wandle
 * das PDF in ein Word-Dokument um"): besides the materials' names it holds only words of
 * converting, formats, the material, pronouns and politeness. A request that names content
 * ("die Fakten", "the key points") asks for writing, which is the AI's.
 */
function asksToConvertMaterial(text: string, sources: readonly PlanSource[]): boolean {
  let rest = text;
  for (const source of sources) {
    const name = source.name === undefined ? "" : lowerDe(source.name).trim();
    if (name === "") continue;
    // Whole words only: a material called "a.pdf" leaves the "a" of "wandle" alone.
    for (const form of [name, name.replace(/\.[^.\s]+$/, "")])
      if (form !== "") rest = rest.replace(wholeWords(form), " ");
  }
  const words = rest.match(/[\p{L}\p{N}]+/gu) ?? [];
  return words.every(
    (word) =>
      CONVERSION_REQUEST_WORDS.has(word) ||
      CONVERSION_VERB_STEMS.some((stem) => word.startsWith(stem)),
  );
}

export function planTask(prompt: string, sources: readonly PlanSource[]): TaskPlan {
  const text = lowerDe(prompt.trim());
  if (text === "") return { kind: "need-prompt" };

  const pdfCount = sources.filter((source) => source.kind === "pdf").length;
  if (
    pdfCount >= 2 &&
    matchesAny(text, MERGE_WORDS) &&
    !matchesAny(withoutMergeWords(text), WORK_STEMS)
  ) {
    return { kind: "merge-pdf", format: "pdf" };
  }

  const requested = detectRequestedFormat(text);
  // Only a request to convert the materials themselves converts them; one that asks for content
  // beside a format is writing, and materials are never pasted together in its place.
  if (
    sources.length > 0 &&
    requested !== undefined &&
    matchesAny(text, CONVERSION_WORDS) &&
    !matchesAny(text, WORK_STEMS) &&
    asksToConvertMaterial(text, sources)
  ) {
    return { kind: "convert", format: requested };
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
