// The save actions of a shown result: the main button for the run's format, smaller buttons
// for the other formats, and the dialog that appears when the native save refused to replace
// an original that changed since it was imported.
import { useRef, useSyncExternalStore } from "react";
import { formatLabel, type ResultFormat } from "../../assistant/formats";
import { localized } from "../../i18n/language";
import { useLanguage } from "../../i18n/useLanguage";
import type { WorkspacePageModel } from "../pageModel";
import { useModalDialog } from "../Toast";
import type { TavroDocument } from "../../documents/model/schema";
import { resultSaverFor } from "./pageSaver";
import type { ResultSaver } from "./resultSaver";
import { SAVE_TEXTS as T } from "../../documents/save/texts";
import "./save.css";

const OFFERED: readonly ResultFormat[] = ["pdf", "docx", "xlsx", "md"];

/** The main format first, then the others the document can be saved in. */
export function saveFormats(
  main: ResultFormat,
  document: TavroDocument,
): { main: ResultFormat; others: ResultFormat[] } {
  const hasTable = document.blocks.some((block) => block.type === "table");
  const others = OFFERED.filter((format) => format !== main && (format !== "xlsx" || hasTable));
  return { main, others };
}

export function saveAsLabel(format: ResultFormat): string {
  return `${localized(T.saveAsStart)}${formatLabel(format)}${localized(T.saveAsEnd)}`;
}

export function ResultSaveButtons({
  model,
  documentId,
}: {
  model: WorkspacePageModel;
  documentId: string;
}) {
  useLanguage();
  useSyncExternalStore(model.subscribe, model.getVersion);
  const saver = resultSaverFor(model);
  useSyncExternalStore(saver.subscribe, saver.getVersion);
  const document = model.workspace.documents.find((entry) => entry.id === documentId);
  if (document === undefined) return null;
  const run = model.ask.run;
  const main: ResultFormat = run?.documentId === documentId ? run.format : "pdf";
  const { others } = saveFormats(main, document);
  const disabled = saver.busy || model.ask.active;
  const save = (format: ResultFormat) => void saver.saveResult(format, documentId);
  return (
    <div className="result-save" role="group" aria-label={saveAsLabel(main)}>
      <button
        type="button"
        className="button-primary"
        data-format={main}
        disabled={disabled}
        onClick={() => save(main)}
      >
        {saveAsLabel(main)}
      </button>
      {others.map((format) => (
        <button
          key={format}
          type="button"
          className="button-quiet"
          data-format={format}
          disabled={disabled}
          onClick={() => save(format)}
        >
          {formatLabel(format)}
        </button>
      ))}
      {saver.conflict !== undefined && <ConflictDialog saver={saver} />}
    </div>
  );
}

export function ConflictDialog({ saver }: { saver: ResultSaver }) {
  const dialog = useRef<HTMLDialogElement>(null);
  useModalDialog(dialog);
  return (
    <dialog
      ref={dialog}
      className="save-conflict"
      aria-labelledby="save-conflict-title"
      aria-describedby="save-conflict-text"
      onCancel={(event) => {
        event.preventDefault();
        saver.closeConflict();
      }}
    >
      <h2 id="save-conflict-title">{localized(T.conflictTitle)}</h2>
      <p id="save-conflict-text">{localized(T.conflictText)}</p>
      <div className="save-conflict__actions">
        <button type="button" className="button-quiet" onClick={() => saver.closeConflict()}>
          {localized(T.close)}
        </button>
        <button
          type="button"
          className="button-primary"
          disabled={saver.busy}
          onClick={() => void saver.saveCopy()}
        >
          {localized(T.saveCopy)}
        </button>
      </div>
    </dialog>
  );
}
