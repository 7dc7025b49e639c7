// Asking for a revision of a finished result: the result document goes in as a source of its
// own (the same text again is found, not added twice), the student's sources it cited go in
// beside it, and the instruction is asked with them, in the format of the result it revises.
import type { TavroDocument } from "../../documents";
import { formatTime } from "../../i18n/format";
import { localized } from "../../i18n/language";
import type { AddOptions, AddResult, TextSourceOptions } from "../../sources/intake";
import type { StoredSource } from "../../workspace/types";
import type { ResultFormat } from "../formats";
import type { AskOptions } from "./materials";
import { type Revision, revisionMaterials } from "./revisionMaterials";
import { ASK_TEXTS as T } from "./texts";

export type RevisionHost = {
  session: {
    readonly state: {
      readonly sources: readonly StoredSource[];
      readonly documents: readonly TavroDocument[];
    };
  };
  ask: {
    readonly active: boolean;
    readonly run:
      { readonly format: ResultFormat; readonly documentId?: string | undefined } | undefined;
    ask: (prompt: string, options?: AskOptions) => Promise<void>;
  };
  intake: {
    addTextSource: (
      text: string,
      name: string,
      options?: TextSourceOptions,
    ) => Promise<AddResult | undefined>;
  };
};

export type RevisionOptions = AddOptions & {
  /** The result's format; without it, the format of the run that made it, else PDF. */
  format?: ResultFormat;
  /** Ask with exactly these sources besides the result and the sources it cited. */
  sourceIds?: readonly string[];
  /** Called once the revision is about to be asked. */
  onAsk?: () => void;
};

/**
 * The format a result is revised in: that of the run that made it, else PDF, the format its
 * main save button offers once it is reopened.
 */
export function resultFormat(
  host: Pick<RevisionHost, "ask">,
  document: TavroDocument,
): ResultFormat {
  const run = host.ask.run;
  return run?.documentId === document.id ? run.format : "pdf";
}

export async function reviseDocument(
  host: RevisionHost,
  document: TavroDocument,
  instruction: string,
  options: RevisionOptions = {},
): Promise<void> {
  if (instruction.trim() === "" || host.ask.active) return;
  const format = options.format ?? resultFormat(host, document);
  const materials = revisionMaterials(document, host.session.state.sources);
  const added = await host.intake.addTextSource(materials.markdown, document.title, {
    ...(options.stayInWidget === undefined ? {} : { stayInWidget: options.stayInWidget }),
    kind: "document",
    scope: `${localized(T.revisionScope)}${formatTime(document.updatedAt)}`,
  });
  const ids = added?.sourceIds ?? [];
  if (ids.length === 0) return;
  const revision: Revision = {
    passages: materials.passages,
    warnings: materials.warnings,
    documentId: document.id,
    resultSourceIds: ids,
  };
  const extra = [...ids, ...materials.sourceIds];
  options.onAsk?.();
  await host.ask.ask(instruction, {
    ...(options.sourceIds === undefined
      ? { extraSourceIds: extra }
      : { sourceIds: [...new Set([...options.sourceIds, ...extra])] }),
    revision,
    format,
  });
}

/**
 * A revision asked again: its materials are worked out afresh from the workspace as it is now
 * (a cited source removed since is named, not printed), with the sources the run used. False
 * when the revised result is gone.
 */
export async function reviseAgain(
  host: RevisionHost,
  run: { prompt: string; format: ResultFormat; sourceIds: readonly string[]; revision: Revision },
  options: Omit<RevisionOptions, "format" | "sourceIds"> = {},
): Promise<boolean> {
  const document = host.session.state.documents.find(
    (entry) => entry.id === run.revision.documentId,
  );
  if (document === undefined) return false;
  // The result text and the passages of the first attempt are made anew.
  const earlier = new Set([
    ...run.revision.resultSourceIds,
    ...run.revision.passages.map((passage) => passage.contextId),
  ]);
  await reviseDocument(host, document, run.prompt, {
    ...options,
    format: run.format,
    sourceIds: run.sourceIds.filter((id) => !earlier.has(id)),
  });
  return true;
}
