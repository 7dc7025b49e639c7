// Asking again: retrying the run in view, revising the shown result, and following a citation
// to its source. They work on the page model and report failures through it.
import type { RunRecord } from "../../assistant/ask/askHandler";
import { reviseAgain, reviseDocument, type RevisionOutcome } from "../../assistant/ask/revise";
import { type Citation, type TavroDocument } from "../../documents";
import { localized } from "../../i18n/language";
import { openExternal } from "../../native";
import { citableSources } from "../../workspace/resultCopies";
import type { StoredSource, StoredWorkspace } from "../../workspace/types";
import type { SourcePreview, WorkspacePageModel } from "../pageModel";
import { shownDocument } from "./shownDocument";
import { RESULT_TEXTS as T } from "./texts";

export async function retryRun(model: WorkspacePageModel): Promise<void> {
  const run = model.ask.run;
  if (run === undefined || model.ask.active) return;
  const gone = new Set([run.questionId, run.answerId].filter((id) => id !== undefined));
  if (gone.size > 0)
    model.session.update((state) => ({
      ...state,
      messages: state.messages.filter((message) => !gone.has(message.id)),
    }));
  model.ask.clear();
  // A revision is worked out afresh: the sources it cited may have changed since.
  const { revision } = run;
  if (revision !== undefined && (await reviseAgain(model, { ...run, revision }))) return;
  await model.ask.ask(run.prompt, { sourceIds: run.sourceIds });
}

export async function reviseResult(
  model: WorkspacePageModel,
  instruction: string,
  onStarted?: () => void,
): Promise<RevisionOutcome> {
  const document = shownDocument(model);
  if (document === undefined) return { started: false };
  try {
    // The revised result takes the place of the one shown, also of one reopened from the list.
    return await reviseDocument(model, document, instruction, {
      onAsk: () => model.followRun(),
      ...(onStarted === undefined ? {} : { onStarted }),
    });
  } catch (failure) {
    model.showError(failure);
    return { started: false };
  }
}

/** The run that made the shown document, when it did: its warnings and citations are its own. */
export function runOf(
  run: RunRecord | undefined,
  document: Pick<TavroDocument, "id">,
): RunRecord | undefined {
  return run?.documentId === document.id ? run : undefined;
}

export type CitationTarget =
  | { kind: "external"; url: string }
  | { kind: "error"; text: string }
  | { kind: "preview"; preview: SourcePreview };

/** Where a citation leads: its web address, its passage in a source, or why it cannot. */
export function citationTarget(
  citation: Citation,
  sources: readonly StoredSource[],
): CitationTarget {
  if (citation.sourceUrl !== undefined) return { kind: "external", url: citation.sourceUrl };
  const id = citation.contextId.toLowerCase();
  const source = sources.find((entry) => entry.context.id.toLowerCase() === id);
  if (source === undefined) return { kind: "error", text: localized(T.sourceGone) };
  if (citation.sourceHash !== undefined && citation.sourceHash !== source.context.hash)
    return { kind: "error", text: localized(T.otherVersion) };
  return {
    kind: "preview",
    preview: {
      sourceId: source.context.id,
      ...(citation.page === undefined ? {} : { page: citation.page }),
      quote: citation.quote,
    },
  };
}

export async function openCitation(model: WorkspacePageModel, citation: Citation): Promise<void> {
  const target = citationTarget(citation, citableSources(model.workspace));
  if (target.kind === "external") {
    try {
      await openExternal(target.url);
    } catch (failure) {
      model.showError(failure);
    }
  } else if (target.kind === "error") model.showError(new Error(target.text));
  else model.setSourcePreview(target.preview);
}

/** The source a preview shows, when it still exists. */
export function previewSource(
  workspace: StoredWorkspace,
  preview: SourcePreview | undefined,
): StoredSource | undefined {
  if (preview === undefined) return undefined;
  return citableSources(workspace).find((source) => source.context.id === preview.sourceId);
}
