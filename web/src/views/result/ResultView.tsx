// A run's progress and its result: the side column with the mascot and the steps, and the
// main column with the failure card, the live sheet, the document with its actions, or the
// finished file.
import { useMemo, useState, useSyncExternalStore } from "react";
import { documentToMarkdown, type TavroDocument } from "../../documents";
import { DocumentPreview } from "../../documents/preview/DocumentPreview";
import { ConflictDialog, ResultSaveButtons } from "../save/ResultSaveButtons";
import { resultSaverFor } from "../save/pageSaver";
import { quoted, relativeTime } from "../../i18n/format";
import { localized, type LocalizedText } from "../../i18n/language";
import type { RunRecord } from "../../assistant/ask/askHandler";
import type { AvatarState } from "../../sources/avatar";
import { shownCitations } from "../../assistant/cloud/citationCheck";
import { CitationButtons } from "../chat/CitationButtons";
import { textDocument } from "../chat/chatDocument";
import { runActivity } from "../../bar/mascot/vocabulary";
import { Mascot } from "../Mascot";
import type { WorkspacePageModel } from "../pageModel";
import { numberedCitationLabel } from "./numberedCitations";
import { shownWarnings } from "./shownWarnings";
import { openCitation, retryRun, reviseResult, runOf } from "./resultOps";
import { shownDocument } from "./shownDocument";
import { RESULT_TEXTS as T } from "./texts";
import "./result.css";

const LIVE_TEXT = 20_000;

function mascotState(model: WorkspacePageModel, run: RunRecord | undefined): AvatarState {
  if (run === undefined) return "idle";
  if (run.status === "running") return model.page.avatar;
  if (run.status === "failed" && run.needsSetup === true)
    return model.readyAiLabel() === undefined ? "needsAttention" : "idle";
  if (run.status === "failed") return "error";
  return run.status === "done" ? "success" : "idle";
}

const STEP_STATE = {
  done: T.stepDone,
  empty: T.stepEmpty,
  active: T.stepActive,
  failed: T.stepFailed,
  pending: T.stepPending,
} as const;

function SideColumn({ model, document }: { model: WorkspacePageModel; document?: TavroDocument }) {
  const run = model.ask.run;
  return (
    <aside className="result-side">
      <Mascot
        state={mascotState(model, run)}
        size={150}
        activity={runActivity(run)}
        talkPulse={model.page.talkPulse}
        celebrate={model.page.celebrations}
        paused={!model.page.visible}
        reducedMotion={model.workspace.settings.reducedMotion}
        energySaver={model.workspace.settings.energySaver}
      />
      {run !== undefined ? (
        <>
          <p className="result-side__prompt">{quoted(run.prompt)}</p>
          <ol className="run-steps" aria-label={localized(T.steps)}>
            {run.steps.map((step) => (
              <li key={step.id} data-state={step.state}>
                <span className="run-steps__mark" aria-hidden="true" />
                <span>{step.label}</span>
                <span className="visually-hidden"> ({localized(STEP_STATE[step.state])})</span>
              </li>
            ))}
          </ol>
          {run.agentPlan !== undefined && run.agentPlan.length > 0 && (
            <div className="result-side__plan">
              <h2>{localized(T.plan)}</h2>
              <ol>
                {run.agentPlan.map((step, index) => (
                  <li key={index}>{step}</li>
                ))}
              </ol>
            </div>
          )}
          {run.status === "running" && (
            <button type="button" className="button-quiet" onClick={() => model.ask.cancel()}>
              {localized(T.cancel)}
            </button>
          )}
        </>
      ) : (
        document !== undefined && (
          <>
            <p className="result-side__title">{document.title}</p>
            <p className="result-side__time">{relativeTime(document.updatedAt)}</p>
          </>
        )
      )}
    </aside>
  );
}

function FailureCard({ model, run }: { model: WorkspacePageModel; run: RunRecord }) {
  const back = () => {
    const hasMessages = model.workspace.messages.some(
      (message) => message.conversationId === model.page.conversationId,
    );
    model.ask.clear();
    if (hasMessages) model.setView("chat");
    else model.goHome();
  };
  const retry = () => void retryRun(model).catch((failure: unknown) => model.showError(failure));
  // Set up since the question failed for want of an AI: the card no longer asks for a setup.
  const ready = run.needsSetup === true ? model.readyAiLabel() : undefined;
  if (ready !== undefined)
    return (
      <div className="result-card" role="status" data-ready="">
        <h2>{localized(T.readyTitle)}</h2>
        <p>
          {ready}
          {localized(T.readyEnd)}
        </p>
        <CardActions primary={T.askNow} onPrimary={retry} onBack={back} />
      </div>
    );
  const title =
    run.status === "cancelled" ? T.canceled : run.needsSetup === true ? T.almostReady : T.failed;
  return (
    <div className="result-card" role="alert">
      <h2>{localized(title)}</h2>
      <p>{run.error}</p>
      {run.needsSetup === true ? (
        <CardActions
          primary={T.setUpNow}
          onPrimary={() => model.openSettings("ai")}
          onBack={back}
        />
      ) : (
        <CardActions primary={T.tryAgain} onPrimary={retry} onBack={back} />
      )}
    </div>
  );
}

function CardActions(props: { primary: LocalizedText; onPrimary: () => void; onBack: () => void }) {
  return (
    <div className="result-card__actions">
      <button type="button" className="button-primary" onClick={props.onPrimary}>
        {localized(props.primary)}
      </button>
      <button type="button" className="button-quiet" onClick={props.onBack}>
        {localized(T.back)}
      </button>
    </div>
  );
}

function LiveSheet({ run }: { run: RunRecord }) {
  const text = run.text.slice(-LIVE_TEXT);
  const draft = useMemo(
    () => (text === "" ? undefined : textDocument(localized(T.draft), text)),
    [text],
  );
  if (draft !== undefined)
    return (
      <div className="result-sheet result-sheet--live" aria-busy="true">
        <DocumentPreview document={draft} compact />
      </div>
    );
  const active = run.steps.find((step) => step.state === "active");
  return (
    <div className="result-sheet result-sheet--waiting" aria-busy="true">
      <p className="result-sheet__status">{active?.label ?? localized(T.working)}</p>
      <span className="placeholder-line" />
      <span className="placeholder-line" />
      <span className="placeholder-line placeholder-line--short" />
    </div>
  );
}

function RevisionForm({ model }: { model: WorkspacePageModel }) {
  const [text, setText] = useState("");
  const [reason, setReason] = useState("");
  const blocked = text.trim() === "" || model.ask.active;
  return (
    <form
      className="revision-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (blocked) return;
        const instruction = text;
        setReason("");
        // The field lets go of the instruction only once its run has started: one that
        // cannot start stays where the student typed it, with the reason beside it.
        void reviseResult(model, instruction, () =>
          setText((current) => (current === instruction ? "" : current)),
        )
          .then((outcome) => {
            if (!outcome.started && outcome.reason !== undefined) setReason(outcome.reason);
          })
          .catch((failure: unknown) => model.showError(failure));
      }}
    >
      <label className="revision-form__label" htmlFor="revision-text">
        {localized(T.adjustLabel)}
      </label>
      <div className="revision-form__row">
        <input
          id="revision-text"
          className="revision-form__text"
          value={text}
          placeholder={localized(T.adjustPlaceholder)}
          onChange={(event) => setText(event.target.value)}
          {...(reason === "" ? {} : { "aria-describedby": "revision-reason" })}
        />
        <button type="submit" className="button-primary" disabled={blocked}>
          {localized(T.adjust)}
        </button>
      </div>
      {reason !== "" && (
        <p id="revision-reason" className="revision-form__reason" role="status">
          {reason}
        </p>
      )}
    </form>
  );
}

function DocumentResult({
  model,
  document,
}: {
  model: WorkspacePageModel;
  document: TavroDocument;
}) {
  // A result opened while another run is in view shows neither that run's warnings nor its
  // citations, which number another document.
  const run = runOf(model.ask.run, document);
  return (
    <>
      <div className="result-actions" role="group" aria-label={localized(T.resultActions)}>
        <ResultSaveButtons model={model} documentId={document.id} />
        <button type="button" className="button-quiet" onClick={() => model.setView("editor")}>
          {localized(T.edit)}
        </button>
        <button
          type="button"
          className="button-quiet"
          onClick={() => {
            let markdown: string;
            try {
              markdown = documentToMarkdown(document, { includeTitle: true });
            } catch (failure) {
              model.showError(failure);
              return;
            }
            void model.copyText(markdown);
          }}
        >
          {localized(T.copyText)}
        </button>
      </div>
      {shownWarnings(run?.warnings ?? [], document).map((warning, index) => (
        <p key={index} className="result-warning">
          {warning}
        </p>
      ))}
      <article className="result-sheet result-document">
        <DocumentPreview document={document} />
      </article>
      <CitationButtons
        citations={shownCitations(run, document)}
        onOpen={(citation) => void openCitation(model, citation)}
        labelOf={(citation) => numberedCitationLabel(document, citation)}
      />
      <RevisionForm model={model} />
    </>
  );
}

function FileCard({ model, run }: { model: WorkspacePageModel; run: RunRecord }) {
  const file = run.file!;
  const saver = resultSaverFor(model);
  useSyncExternalStore(saver.subscribe, saver.getVersion);
  return (
    <div className="result-card">
      <h2>
        {file.name}
        {localized(T.isReady)}
      </h2>
      <p>{localized(T.allLocal)}</p>
      <button
        type="button"
        className="button-primary"
        disabled={saver.busy}
        onClick={() => void saver.saveFile(file, undefined)}
      >
        {localized(T.save)}
      </button>
      {saver.conflict !== undefined && <ConflictDialog saver={saver} />}
    </div>
  );
}

export function ResultView({ model }: { model: WorkspacePageModel }) {
  const run = model.ask.run;
  const document = shownDocument(model);
  let main = null;
  if (run !== undefined && (run.status === "failed" || run.status === "cancelled"))
    main = <FailureCard model={model} run={run} />;
  else if (run?.status === "running" && document === undefined) main = <LiveSheet run={run} />;
  else if (document !== undefined) main = <DocumentResult model={model} document={document} />;
  else if (run?.file !== undefined) main = <FileCard model={model} run={run} />;
  return (
    <section className="result-view">
      <SideColumn model={model} {...(document === undefined ? {} : { document })} />
      <div className="result-main">{main}</div>
    </section>
  );
}
