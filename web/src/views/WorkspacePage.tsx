// The workspace window's page: loading view, top bar, save banner, home / chat / result
// views, toasts, the drop overlay and the settings layer, around one page model.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { documentToMarkdown } from "../documents";
import { localized } from "../i18n/language";
import { useLanguage } from "../i18n/useLanguage";
import { suggestionChips } from "../assistant/planning/suggestions";
import { selectAiProvider } from "../assistant/agent/providers";
import { backupWorkspace } from "../workspace/backup";
import { PERSISTENCE_TEXTS } from "../workspace/messages";
import { DropOverlay } from "../sources/DropOverlay";
import { attachPageIntake } from "../sources/pageIntake";
import { AskField } from "./AskField";
import { ChatView } from "./ChatView";
import { Mascot } from "./Mascot";
import { type PageDeps, WorkspacePageModel } from "./pageModel";
import { SettingsLayer } from "./SettingsLayer";
import { PAGE_TEXTS as T } from "./texts";
import "./page.css";

export function WorkspacePage({ deps }: { deps?: PageDeps }) {
  useLanguage();
  const [model] = useState(() => new WorkspacePageModel(deps));
  useEffect(() => model.start(), [model]);
  return <Page model={model} />;
}

function Loading() {
  return (
    <main className="workspace-view workspace-view--loading" data-testid="workspace-view">
      <Mascot state="reading" size={140} />
      <p>{localized(T.waking)}</p>
    </main>
  );
}

const greetingIndex = Math.floor(Math.random() * T.greetings.length);

function Page({ model }: { model: WorkspacePageModel }) {
  useSyncExternalStore(model.subscribe, model.getVersion);
  const root = useRef<HTMLElement>(null);
  const loaded = model.session.snapshot().loaded;

  useEffect(() => {
    if (root.current === null) return;
    return attachPageIntake({
      root: root.current,
      intake: model.intake,
      isLoaded: () => model.session.snapshot().loaded,
      askField: () => model.askField,
      setAskText: (text) => model.setAskText(text),
      setOverlay: (visible) => model.setDragging(visible),
      showError: (text) => model.showError(new Error(text)),
    });
  }, [model, loaded]);

  if (!loaded) return <Loading />;
  const { page, ask, session } = model;
  const status = session.snapshot().status;
  const overlay = page.settingsOpen;
  return (
    <main ref={root} className="workspace-view" data-testid="workspace-view" data-view={page.view}>
      <TopBar model={model} inert={overlay} />
      {(status === "conflict" || status === "error") && (
        <div role="alert" className="save-banner">
          <span>{localized(status === "conflict" ? T.bannerConflict : T.bannerError)}</span>
          <button
            type="button"
            onClick={() =>
              void backupWorkspace(model.workspace)
                .then((notice) => notice !== null && model.showNotice(notice))
                .catch((failure: unknown) => model.showError(failure))
            }
          >
            {localized(T.backUp)}
          </button>
          <button
            type="button"
            onClick={() => {
              if (!window.confirm(localized(PERSISTENCE_TEXTS.confirmLoadCurrent))) return;
              void session.loadCurrentState().catch((failure: unknown) => model.showError(failure));
            }}
          >
            {localized(T.reload)}
          </button>
        </div>
      )}
      <div className="workspace-view__body" inert={overlay || undefined}>
        {page.view === "home" && <HomeView model={model} />}
        {page.view === "chat" && (
          <>
            <ChatView model={model} />
            <AskField model={model} />
          </>
        )}
        {(page.view === "result" || page.view === "editor") && <ResultView model={model} />}
      </div>
      {(page.error !== "" || page.notice !== "") && (
        <div className="toast" role={page.error !== "" ? "alert" : "status"}>
          <span>{page.error !== "" ? page.error : page.notice}</span>
          <button
            type="button"
            aria-label={localized(T.dismiss)}
            onClick={() => model.dismissToast()}
          >
            ×
          </button>
        </div>
      )}
      <DropOverlay visible={page.dragging} />
      {page.settingsOpen && <SettingsLayer model={model} />}
      {ask.active && <span hidden data-run-active="" />}
    </main>
  );
}

function TopBar({ model, inert }: { model: WorkspacePageModel; inert: boolean }) {
  const { page, ask, workspace, session } = model;
  const hasMessages = workspace.messages.some(
    (message) => message.conversationId === page.conversationId,
  );
  let back: { label: string; action: () => void } | undefined;
  if (page.view === "editor")
    back = { label: localized(T.done), action: () => model.setView("result") };
  else if (page.view === "result" && hasMessages)
    back = { label: localized(T.backToChat), action: () => model.setView("chat") };
  else if (page.view !== "home")
    back = { label: localized(T.newChat), action: () => model.goHome() };
  return (
    <header className="top-bar" inert={inert || undefined}>
      {back === undefined ? (
        <span className="word-mark">tavro</span>
      ) : (
        <button
          type="button"
          className="button-quiet"
          disabled={ask.active && page.view !== "editor"}
          onClick={back.action}
        >
          {back.label}
        </button>
      )}
      <span className="top-bar__status">
        {!page.online && <span className="quiet-status">{localized(T.offline)}</span>}
        {session.snapshot().status === "saving" && (
          <span className="quiet-status">{localized(T.saving)}</span>
        )}
      </span>
      <button type="button" className="button-quiet" onClick={() => model.openSettings()}>
        {localized(T.settings)}
      </button>
    </header>
  );
}

function HomeView({ model }: { model: WorkspacePageModel }) {
  const { page, workspace, intake } = model;
  const selected = workspace.sources.filter((source) => source.context.selected);
  const chips = suggestionChips(
    selected.map((source) => ({ kind: source.context.kind, name: source.context.name })),
  );
  const mascot =
    intake.pending > 0
      ? "reading"
      : page.dragging
        ? "receivingContext"
        : page.avatar === "error" || page.avatar === "success"
          ? page.avatar
          : "idle";
  const noAi = selectAiProvider(workspace.settings, page.ai) === undefined;
  return (
    <section className="home-view">
      <Mascot state={mascot} size={210} />
      <h1 className="home-view__greeting">{localized(T.greetings[greetingIndex]!)}</h1>
      <p className="home-view__intro">{localized(T.intro)}</p>
      <AskField model={model} />
      {page.hint !== "" ? (
        <p role="status" className="hint">
          {page.hint}
        </p>
      ) : (
        chips.length > 0 && (
          <div className="suggestions" role="group" aria-label={localized(T.suggestions)}>
            {chips.map((chip) => (
              <button
                key={chip.label}
                type="button"
                className="suggestion"
                onClick={() => {
                  if (chip.run) {
                    model.setAskText(chip.prompt);
                    void model.submit();
                  } else {
                    model.setAskText(chip.prompt);
                    model.askField?.focus();
                  }
                }}
              >
                {chip.label}
              </button>
            ))}
          </div>
        )
      )}
      {noAi && (
        <p className="home-view__local">
          {localized(T.localOnly)}{" "}
          <button type="button" className="button-quiet" onClick={() => model.openSettings("ai")}>
            {localized(T.setUpAi)}
          </button>
        </p>
      )}
    </section>
  );
}

function ResultView({ model }: { model: WorkspacePageModel }) {
  const { ask, workspace, page } = model;
  const id = page.openDocumentId ?? ask.run?.documentId;
  const document = workspace.documents.find((entry) => entry.id === id);
  return (
    <section className="result-view">
      {ask.run !== undefined && <ChatView model={model} />}
      {document !== undefined && (
        <article className="result-document">
          <h1>{document.title}</h1>
          <pre className="result-document__text">{documentToMarkdown(document)}</pre>
        </article>
      )}
    </section>
  );
}
