// Asking for a revision of a finished result: the result document is material of the revision
// alone, never one of the student's sources (it takes no place among them and is not stored
// with them), the student's sources it cited go in beside it, and the instruction is asked with
// them, in the format it names or else that of the result it revises.
import type { TavroDocument } from "../../documents";
import { formatTime } from "../../i18n/format";
import { localized } from "../../i18n/language";
import { sha256Hex } from "../../native/sha256";
import { citableSources } from "../../workspace/resultCopies";
import type { StoredSource } from "../../workspace/types";
import type { ResultFormat } from "../formats";
import { namedRevisionFormat } from "../planning/revisionFormat";
import { PRESENTATION_WORDS } from "../planning/vocabulary";
import { lowerDe } from "../text";
import type { AskOptions } from "./materials";
import { type Revision, revisionMaterials } from "./revisionMaterials";
import { ASK_TEXTS as T } from "./texts";

export type RevisionHost = {
  session: {
    readonly state: {
      readonly sources: readonly StoredSource[];
      readonly documents: readonly TavroDocument[];
      readonly resultCopies?: readonly StoredSource[] | undefined;
    };
  };
  ask: {
    readonly active: boolean;
    readonly waiting: boolean;
    readonly run:
      | {
          readonly format: ResultFormat;
          readonly documentId?: string | undefined;
          readonly status: string;
          readonly revision?: Revision | undefined;
        }
      | undefined;
    ask: (prompt: string, options?: AskOptions) => Promise<void>;
    subscribe?: (listener: () => void) => () => void;
  };
};

export type RevisionOptions = {
  /** The result's format; without it, the format of the run that made it, else PDF. */
  format?: ResultFormat;
  /** Ask with exactly these sources besides the result and the sources it cited. */
  sourceIds?: readonly string[];
  /** Called once the revision is about to be asked. */
  onAsk?: () => void;
  /** Called once the revision's run has started. */
  onStarted?: () => void;
};

/**
 * How a revision went: it ran (whatever its end), or why it could not start; the instruction
 * stays with the student then, and `reason` says why in the interface's language.
 */
export type RevisionOutcome = { started: true } | { started: false; reason?: string | undefined };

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

/**
 * The earlier result as material of the revision alone: a source record the run reads, never
 * stored among the student's sources.
 */
async function resultMaterial(document: TavroDocument, markdown: string): Promise<StoredSource> {
  const now = new Date().toISOString();
  return {
    context: {
      id: crypto.randomUUID(),
      kind: "document",
      name: document.title.trim() === "" ? localized(T.result) : document.title,
      capturedAt: now,
      hash: await sha256Hex(markdown),
      scope: `${localized(T.revisionScope)}${formatTime(document.updatedAt)}`,
      text: markdown,
      selected: false,
      operations: ["preview", "ask"],
    },
    storedAt: now,
    warnings: [],
  };
}

/** Why a revision cannot start now, when it cannot. */
function notStartable(host: RevisionHost, instruction: string): string | undefined {
  if (host.ask.active || host.ask.waiting) return localized(T.revisionBusy);
  const named = namedRevisionFormat(instruction);
  if (named?.kind === "unmade") {
    const presentation = PRESENTATION_WORDS.includes(lowerDe(named.word));
    return localized({
      de: `${presentation ? "Präsentationen" : named.word} kann Tavro nicht erstellen – nur PDF, Word, Excel, CSV und Markdown. Nenn eines davon oder lass das Format weg, dann bleibt es beim bisherigen.`,
      en: `Tavro can't make ${presentation ? "presentations" : named.word} – only PDF, Word, Excel, CSV and Markdown. Name one of these, or leave the format out to keep the current one.`,
    });
  }
  return undefined;
}

export async function reviseDocument(
  host: RevisionHost,
  document: TavroDocument,
  instruction: string,
  options: RevisionOptions = {},
): Promise<RevisionOutcome> {
  if (instruction.trim() === "") return { started: false };
  const busy = notStartable(host, instruction);
  if (busy !== undefined) return { started: false, reason: busy };
  const format = options.format ?? resultFormat(host, document);
  const materials = revisionMaterials(document, citableSources(host.session.state));
  const material = await resultMaterial(document, materials.markdown);
  // The wait for the hash may have let another request start.
  const late = notStartable(host, instruction);
  if (late !== undefined) return { started: false, reason: late };
  const revision: Revision = {
    passages: materials.passages,
    warnings: materials.warnings,
    documentId: document.id,
    resultSourceIds: [material.context.id],
    material,
  };
  options.onAsk?.();
  const asked = host.ask.ask(instruction, {
    ...(options.sourceIds === undefined
      ? { extraSourceIds: materials.sourceIds }
      : { sourceIds: [...new Set([...options.sourceIds, ...materials.sourceIds])] }),
    revision,
    format,
  });
  // The run record is made at once, or once the files being read are in.
  let told = false;
  const started = () => host.ask.run?.revision === revision;
  const tell = () => {
    if (told || !started()) return;
    told = true;
    options.onStarted?.();
  };
  const unsubscribe = host.ask.subscribe?.(tell);
  tell();
  try {
    await asked;
  } finally {
    unsubscribe?.();
  }
  tell();
  return told ? { started: true } : { started: false };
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
