// The progress steps of one run, as the view shows them.
import { localized } from "../../i18n/language";
import { isolatedName } from "../../i18n/shownName";
import { isUnsureWarning, LOW_CONFIDENCE } from "../../documents/ocr/result";
import type { StoredSource } from "../../workspace/types";
import { formatLabel, type ResultFormat } from "../formats";
import type { TaskPlan } from "../planning/planTask";
import { ASK_TEXTS as T } from "./texts";

/** "empty": the step ran and found nothing (a recognition without text); no success to show. */
export type StepState = "pending" | "active" | "done" | "empty" | "failed";
export type TaskStep = { id: string; label: string; state: StepState };

/** A PDF with scanned pages not yet recognised, or a window capture without text. */
export function needsRecognition(source: StoredSource): boolean {
  const recognised = (page: number) =>
    source.ocr !== undefined && Object.prototype.hasOwnProperty.call(source.ocr, String(page));
  if (source.pdf !== undefined && (source.scanPages ?? []).some((page) => !recognised(page)))
    return true;
  return (
    source.context.kind === "snapshot" &&
    source.snapshot !== undefined &&
    source.context.text.trim() === ""
  );
}

/** What a recognition pass found: no text, text read surely, or text it is unsure of. */
export type RecognitionFinding = "none" | "sure" | "unsure";

/**
 * What a recognition pass found: a picture that now has text, or a scanned page recognised in
 * this pass that took new text; unsure when any of them was read below the confidence whose
 * warning says so. `before` are the sources as they were.
 */
export function recognitionFinding(
  before: readonly StoredSource[],
  after: readonly StoredSource[],
): RecognitionFinding {
  const waiting = new Map(
    before.filter(needsRecognition).map((source) => [source.context.id, source]),
  );
  let finding: RecognitionFinding = "none";
  for (const source of after) {
    const earlier = waiting.get(source.context.id);
    if (earlier === undefined) continue;
    if (earlier.pdf === undefined) {
      if (source.context.text.trim() === "") continue;
      if (source.warnings.some(isUnsureWarning)) return "unsure";
      finding = "sure";
      continue;
    }
    const known = new Set(Object.keys(earlier.ocr ?? {}));
    const textOf = (item: StoredSource, page: string) =>
      (item.context.pages ?? []).find((entry) => String(entry.number) === page)?.text.trim() ?? "";
    // A scan page may hold a few characters from the start (a page number): only new text counts.
    const found = Object.keys(source.ocr ?? {}).filter(
      (page) =>
        !known.has(page) &&
        textOf(source, page) !== "" &&
        textOf(source, page) !== textOf(earlier, page),
    );
    if (found.some((page) => source.ocr![page]!.confidence < LOW_CONFIDENCE)) return "unsure";
    if (found.length > 0) finding = "sure";
  }
  return finding;
}

export function fileStepLabel(format: ResultFormat): string {
  return `${localized(T.fileStart)}${formatLabel(format)}${localized(T.fileEnd)}`;
}

export function buildSteps(
  plan: Exclude<TaskPlan, { kind: "need-prompt" }>,
  sources: readonly StoredSource[],
): TaskStep[] {
  const steps: TaskStep[] = [];
  const first = sources[0];
  if (first !== undefined) {
    const label =
      sources.length === 1
        ? `${isolatedName(first.context.name)}${localized(T.readOne)}`
        : `${sources.length}${localized(T.readMany)}`;
    steps.push({ id: "read", label, state: "done" });
  }
  if (sources.some(needsRecognition))
    steps.push({ id: "ocr", label: localized(T.recognise), state: "pending" });
  if (plan.kind === "merge-pdf") {
    steps.push({ id: "work", label: localized(T.merge), state: "pending" });
  } else if (plan.kind === "convert") {
    const label = `${localized(T.convertStart)}${formatLabel(plan.format)}${localized(T.convertEnd)}`;
    steps.push({ id: "work", label, state: "pending" });
  } else {
    // AI work starts as a chat answer: its file step comes once it turns into a document.
    steps.push({ id: "think", label: localized(T.understand), state: "pending" });
    steps.push({ id: "work", label: localized(T.write), state: "pending" });
    return steps;
  }
  steps.push({ id: "file", label: fileStepLabel(plan.format), state: "pending" });
  return steps;
}

/** The run makes a file after all: its step, named for the format, added or renamed. */
export function withFileStep(steps: readonly TaskStep[], format: ResultFormat): TaskStep[] {
  const label = fileStepLabel(format);
  if (!steps.some((step) => step.id === "file"))
    return [...steps, { id: "file", label, state: "pending" }];
  return steps.map((step) => (step.id === "file" ? { ...step, label } : step));
}

/** Sets one step's state (and label); making a step active finishes the one active before. */
export function withStep(
  steps: readonly TaskStep[],
  id: string,
  state: StepState,
  label?: string,
): TaskStep[] {
  return steps.map((step) => {
    if (step.id === id) return { ...step, state, ...(label === undefined ? {} : { label }) };
    if (state === "active" && step.state === "active") return { ...step, state: "done" };
    return step;
  });
}

/** Active steps turn failed when a run ends without success. */
export function failActive(steps: readonly TaskStep[]): TaskStep[] {
  return steps.map((step) => (step.state === "active" ? { ...step, state: "failed" } : step));
}
