// Classifying a request before any AI work: nothing to do yet, merge PDFs or convert locally
// (both without AI), or real work with a target format.
import type { ResultFormat } from "../formats";
import { lowerDe } from "../text";
import type { SourceKind } from "../sources";
import {
  CONVERSION_WORDS,
  FORMAT_REQUESTS,
  FORMAT_WORDS,
  MERGE_WORDS,
  TABLE_REQUEST,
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
  if (
    sources.length > 0 &&
    requested !== undefined &&
    matchesAny(text, CONVERSION_WORDS) &&
    !matchesAny(text, WORK_STEMS)
  ) {
    return { kind: "convert", format: requested };
  }
  return { kind: "ai", format: requested ?? defaultFormat(sources, text) };
}

/**
 * A revision of a finished result is always AI work on that result, never a local conversion
 * of its materials (the result and every source it cited). A format the instruction names is
 * the revision's format; without one it keeps the result's.
 */
export function planRevision(prompt: string, resultFormat: ResultFormat): TaskPlan {
  const text = lowerDe(prompt.trim());
  if (text === "") return { kind: "need-prompt" };
  const named = detectRequestedFormat(text) ?? (TABLE_REQUEST.test(text) ? "xlsx" : undefined);
  return { kind: "ai", format: named ?? resultFormat };
}
