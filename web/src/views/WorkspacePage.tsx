// The workspace window's page: loading view, top bar, save banner, home / chat / result
// views, toasts, the drop overlay and the settings layer, around one page model.
import { useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore } from "react";
import { relativeTime } from "../i18n/format";
import { localized } from "../i18n/language";
import { useLanguage } from "../i18n/useLanguage";
import { suggestionChips } from "../assistant/planning/suggestions";
import { selectAiProvider } from "../assistant/agent/providers";
import { PERSISTENCE_TEXTS } from "../workspace/messages";
import { LOAD_TEXTS, loadNote } from "../workspace/loadNote";
import { DropOverlay } from "../sources/DropOverlay";
import { attachPageIntake } from "../sources/pageIntake";
import { AskField } from "./AskField";
import { Introduction } from "./intro/Introduction";
import { EditorView } from "./editor/EditorView";
import { Mascot } from "./Mascot";
import { type PageDeps, WorkspacePageModel } from "./pageModel";
import { recentList } from "./recents";
import { mascotSize, useShortWindow } from "./shortWindow";
import { KEEP_CLEAR, Toast } from "./Toast";
import { dragRegion, WindowControls } from "./settings/WindowControls";
import { PAGE_TEXTS as T } from "./texts";
import { ViewOnDemand, useViewOnDemand } from "./viewOnDemand";
import "./page.css";

export function WorkspacePage({ deps }: { deps?: PageDeps }) {
  useLanguage();
  const [model] = useState(() => new WorkspacePageModel(deps));
  useEffect(() => model.start(), [model]);
  return <Page model={model} />;
}

function Loading({ model }: { model: WorkspacePageModel }) {
  const session = model.session.snapshot();
  const note = loadNote(session);
  const wayOn = note?.trying === false && model.session.canSetAside();
  return (
    <main
      className="workspace-view workspace-view--loading"
      data-testid="workspace-view"
      {...dragRegion()}
    >
      <div className="workspace-view__chrome">
        <WindowControls />
      </div>
      <Mascot state="reading" size={140} interactive={false} />
      {/* A read that cannot pass is not waited for: only its reason is shown. */}
      {note?.trying !== false && <p>{localized(T.waking)}</p>}
      {note !== undefined && (
        <p
          role={note.failing ? "alert" : "status"}
          className={note.failing ? "workspace-view__load-error" : undefined}
          data-testid="load-state"
        >
          {note.text}
        </p>
      )}
      {wayOn && (
        <div className="workspace-view__way-on" data-testid="way-on">
          <p>{localized(LOAD_TEXTS.wayOn)}</p>
          <button type="button" className="button-primary" onClick={() => void model.startAfresh()}>
            {localized(LOAD_TEXTS.startAfresh)}
          </button>
          <button type="button" className="button-quiet" onClick={() => void model.restoreBackup()}>
            {localized(LOAD_TEXTS.restoreBackup)}
          </button>
          {model.page.previousAvailable && (
            <>
              <p>{localized(LOAD_TEXTS.wayOnPrevious)}</p>
              <button
                type="button"
                className="button-quiet"
                data-testid="restore-previous"
                onClick={() => void model.restorePrevious()}
              >
                {localized(LOAD_TEXTS.restorePrevious)}
              </button>
            </>
          )}
        </div>
      )}
      {/* What failed on the way on (the reason the workspace cannot be read is said above). */}
      {wayOn && !(note?.text.includes(model.page.error) ?? false) && (
        <Toast error={model.page.error} notice="" onDismiss={() => model.dismissToast()} />
      )}
    </main>
  );
}

/** What the kept file is, told by the name the program gave it. */
function keptAsideText(path: string): string {
  const name = path.slice(path.lastIndexOf("/") + 1);
  if (name.startsWith("workspace-replaced-")) return localized(PERSISTENCE_TEXTS.otherCopyKept);
  if (name.startsWith("workspace-keyless-")) return localized(LOAD_TEXTS.keptAsideKeyless);
  return localized(LOAD_TEXTS.keptAside);
}

type ModelProps = { model: WorkspacePageModel };

// The views a start does not show load when first opened, so the home view comes sooner.
const CHAT = new ViewOnDemand<ModelProps>(() =>
  import("./chat/ChatView").then((module) => module.ChatView),
);
const RESULT = new ViewOnDemand<ModelProps>(() =>
  import("./result/ResultView").then((module) => module.ResultView),
);
const SOURCE_PREVIEW = new ViewOnDemand<ModelProps>(() =>
  import("./result/SourcePreviewDialog").then((module) => module.SourcePreviewDialog),
);
const SETTINGS = new ViewOnDemand<ModelProps>(() =>
  import("./settings/SettingsLayer").then((module) => module.SettingsLayer),
);

// Loaded a while after the home view is up, so that the views an answer opens are there by the
// time the student asks, and the start does not carry them.
const PREPARE_AFTER_LOAD_MS = 1_500;

function OnDemand({ view, model }: { view: ViewOnDemand<ModelProps> } & ModelProps) {
  return useViewOnDemand(view, { model });
}

const greetingIndex = Math.floor(Math.random() * T.greetings.length);

function Page({ model }: { model: WorkspacePageModel }) {
  useSyncExternalStore(model.subscribe, model.getVersion);
  const root = useRef<HTMLElement>(null);
  const loaded = model.session.snapshot().loaded;

  useEffect(() => {
    if (!loaded) return;
    const timer = setTimeout(() => {
      CHAT.begin();
      RESULT.begin();
    }, PREPARE_AFTER_LOAD_MS);
    return () => clearTimeout(timer);
  }, [loaded]);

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

  // A new view starts at its top, not at the scroll position the last one left behind. A layout
  // effect, so that a view that keeps its own end in view (the chat) still scrolls after it.
  const { view, openDocumentId } = model.page;
  useLayoutEffect(() => {
    (document.scrollingElement ?? document.documentElement).scrollTop = 0;
  }, [view, openDocumentId]);

  if (!loaded) return model.loadingShown() ? <Loading model={model} /> : null;
  const { page, ask, session } = model;
  const status = session.snapshot().status;
  const overlay = page.settingsOpen || page.introOpen;
  return (
    <main ref={root} className="workspace-view" data-testid="workspace-view" data-view={page.view}>
      <TopBar model={model} inert={overlay} />
      {(status === "conflict" || status === "error") && (
        <div role="alert" className="save-banner">
          <span>
            {localized(
              status !== "conflict"
                ? T.bannerError
                : session.snapshot().changedOutside
                  ? T.bannerChangedOutside
                  : T.bannerConflict,
            )}
          </span>
          {session.canKeepMine() && (
            <button
              type="button"
              className="button-primary"
              data-testid="keep-mine"
              onClick={() => void model.keepMine()}
            >
              {localized(T.keepMine)}
            </button>
          )}
          <button type="button" className="button-quiet" onClick={() => void model.backup()}>
            {localized(T.backUp)}
          </button>
          <button
            type="button"
            className="button-quiet"
            onClick={() => {
              if (!window.confirm(localized(PERSISTENCE_TEXTS.confirmLoadCurrent))) return;
              void session.loadCurrentState().catch((failure: unknown) => model.showError(failure));
            }}
          >
            {localized(T.reload)}
          </button>
        </div>
      )}
      {page.keptAside !== undefined && (
        <div role="status" className="save-banner" data-testid="kept-aside">
          <span>
            {keptAsideText(page.keptAside)}
            <code>{page.keptAside}</code>
          </span>
          <button type="button" className="button-quiet" onClick={() => model.dismissKeptAside()}>
            {localized(T.dismiss)}
          </button>
        </div>
      )}
      {status !== "conflict" && status !== "error" && session.snapshot().otherUnsaved && (
        <div role="status" className="save-banner" data-testid="other-unsaved">
          <span>{localized(T.barUnsaved)}</span>
        </div>
      )}
      <div className="workspace-view__body" inert={overlay || undefined}>
        {page.view === "home" && <HomeView model={model} />}
        {page.view === "chat" && <OnDemand view={CHAT} model={model} />}
        {page.view === "result" && <OnDemand view={RESULT} model={model} />}
        {page.view === "editor" && <EditorView model={model} />}
      </div>
      {page.sourcePreview !== undefined && <OnDemand view={SOURCE_PREVIEW} model={model} />}
      <Toast error={page.error} notice={page.notice} onDismiss={() => model.dismissToast()} />
      <DropOverlay visible={page.dragging} />
      {page.settingsOpen && <OnDemand view={SETTINGS} model={model} />}
      {page.introOpen && <Introduction model={model} />}
      {ask.active && <span hidden data-run-active="" />}
    </main>
  );
}

/** Tells the page's other sticky bars (the editor's toolbar) how tall the top bar is. */
function useTopBarHeight() {
  const bar = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    const header = bar.current;
    const page = header?.parentElement;
    if (header == null || page == null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() =>
      page.style.setProperty("--top-bar-height", `${header.offsetHeight}px`),
    );
    observer.observe(header);
    return () => observer.disconnect();
  }, []);
  return bar;
}

function TopBar({ model, inert }: { model: WorkspacePageModel; inert: boolean }) {
  const bar = useTopBarHeight();
  const { page, ask, workspace, session } = model;
  const hasMessages = workspace.messages.some(
    (message) => message.conversationId === page.conversationId,
  );
  let back: { label: string; action: () => void } | undefined;
  if (page.view === "editor")
    back = { label: localized(T.done), action: () => model.setView("result") };
  else if (page.view === "result" && hasMessages)
    back = { label: localized(T.backToChat), action: () => model.backToChat() };
  else if (page.view !== "home")
    back = { label: localized(T.newChat), action: () => model.goHome() };
  return (
    <header
      ref={bar}
      className="top-bar"
      inert={inert || undefined}
      {...dragRegion()}
      {...KEEP_CLEAR}
    >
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
      <button
        type="button"
        className="button-quiet top-bar__settings"
        onClick={() => model.openSettings()}
      >
        {localized(T.settings)}
      </button>
      <WindowControls />
    </header>
  );
}

function HomeView({ model }: { model: WorkspacePageModel }) {
  const { page, workspace, intake } = model;
  const short = useShortWindow();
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
      <Mascot
        state={mascot}
        size={mascotSize(210, short)}
        paused={!page.visible || page.introOpen}
        reducedMotion={workspace.settings.reducedMotion}
        energySaver={workspace.settings.energySaver}
      />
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
      <RecentList model={model} />
    </section>
  );
}

function RecentList({ model }: { model: WorkspacePageModel }) {
  const { conversations, results } = recentList(model.workspace, model.page.conversationId);
  if (conversations.length === 0 && results.length === 0) return null;
  return (
    <nav className="recent" aria-labelledby="recent-title">
      <h2 id="recent-title" className="recent__title">
        {localized(T.recent)}
      </h2>
      <ul className="recent__list">
        {conversations.map((entry) => (
          <li key={`c-${entry.id}`}>
            <button
              type="button"
              className="recent__entry"
              data-kind="conversation"
              onClick={() => model.openConversation(entry.id)}
            >
              <span className="recent__name">{entry.title}</span>
              <span className="recent__time">{relativeTime(entry.at)}</span>
            </button>
          </li>
        ))}
        {results.map((entry) => (
          <li key={`r-${entry.id}`}>
            <button
              type="button"
              className="recent__entry"
              data-kind="result"
              onClick={() => model.openResult(entry.id)}
            >
              <span className="recent__name">{entry.title}</span>
              <span className="recent__time">{relativeTime(entry.at)}</span>
            </button>
          </li>
        ))}
      </ul>
    </nav>
  );
}
