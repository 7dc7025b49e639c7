// The workspace page's state and operations outside React: the stored workspace (session),
// adding sources (intake), the ask handler, and what the frame shows (view, hint, notices,
// mascot state, AI status). Components read a snapshot and call these operations.
import { errorText } from "../i18n/errorTexts";
import {
  currentLanguage,
  followLanguageSetting,
  localized,
  onLanguageChange,
} from "../i18n/language";
import { invokeNative, isNative, subscribeNative } from "../native";
import { readAiStatus, setAiKey, testAiProvider } from "../assistant/agent/aiCommands";
import {
  type AiStatusView,
  normalizeAiStatus,
  selectAiProvider,
} from "../assistant/agent/providers";
import { AskHandler } from "../assistant/ask/askHandler";
import { followUpSources } from "../assistant/ask/followUp";
import { giveBackHeldQuestions } from "../assistant/ask/heldQuestions";
import type { KeyRemoval } from "../assistant/panel/AiPanel";
import { pageTitle } from "../boot/pageTitle";
import { type ResultExporter, resultExporter } from "../assistant/ask/exporter";
import type { AvatarState } from "../sources/avatar";
import type { SourceEngine } from "../sources/engine";
import { selectSource, SourceIntake } from "../sources/intake";
import { documentSourceEngine } from "../sources/documentEngine";
import { MessageDecay } from "../sources/messageDecay";
import { unreadAtEndNotice } from "../sources/refusals";
import { CloudModel } from "../cloud/cloudModel";
import { configureRecord, isRetentionDays, type Settings } from "../settings/settings";
import { backupWorkspace, readBackupText } from "../workspace/backup";
import { LOAD_TEXTS } from "../workspace/loadNote";
import { parseStoredWorkspace } from "../workspace/parse";
import { PERSISTENCE_TEXTS } from "../workspace/messages";
import {
  cannotSave,
  savingWorks,
  UNSAVED_END_COMMAND,
  WorkspaceSession,
} from "../workspace/session";
import { defaultDraftStore, type DraftStore } from "../workspace/store";
import { emptyWorkspace, type StoredWorkspace } from "../workspace/types";
import { escapeAction } from "./escape";
import { PAGE_TEXTS } from "./texts";

export type View = "home" | "chat" | "result" | "editor";

// What the last end's note says, in the page's words.
const END_NOTES = {
  unsaved: PERSISTENCE_TEXTS.unsavedAtEnd,
  unanswered: PERSISTENCE_TEXTS.unconfirmedAtEnd,
} as const;

type EndNote = { note?: keyof typeof END_NOTES; keptAside?: string };

export type PageState = {
  view: View;
  conversationId: string;
  hint: string;
  notice: string;
  error: string;
  avatar: AvatarState;
  ai: AiStatusView;
  online: boolean;
  dragging: boolean;
  settingsOpen: boolean;
  settingsFocus?: string;
  openDocumentId?: string;
  askText: string;
  /** The cited passage shown over the page. */
  sourcePreview?: SourcePreview;
  /** False while the editor holds content a result document cannot take. */
  editorValid: boolean;
  introOpen: boolean;
  deleting: boolean;
  /** Raised for every piece of streamed answer text; the mascots talk along. */
  talkPulse: number;
  /** Raised when a run ends with a document or a file. */
  celebrations: number;
  /** Whether the window is on screen; the large mascots rest while it is not. */
  visible: boolean;
  prefersDark: boolean;
  /**
   * Where an unusable stored workspace, or another program's copy the student's version
   * replaced, was kept aside, until the student dismisses it.
   */
  keptAside?: string;
  /** The stored workspace cannot be used, and its last good state before the newest save can. */
  previousAvailable: boolean;
};

export type SourcePreview = { sourceId: string; page?: number; quote?: string };

export type PageDeps = {
  store?: DraftStore;
  engine?: SourceEngine;
  exporter?: ResultExporter;
  /** Asks the student a yes/no question; the window's own dialog unless replaced. */
  confirm?: (question: string) => boolean;
  /** The page address's query, for the "panel" and "onboarding" parameters. */
  search?: string;
};

const POLL_MS = 120;
const POLL_WINDOW_MS = 4_000;
const VISIBILITY_MS = 1_500;
const FOCUS_ASK_MS = 60;
const FOCUS_AFTER_INTRO_MS = 80;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

export class WorkspacePageModel {
  readonly session: WorkspaceSession;
  readonly intake: SourceIntake;
  readonly ask: AskHandler;
  readonly cloud: CloudModel;
  private state: PageState;
  private readonly listeners = new Set<() => void>();
  private readonly cleanups: (() => void)[] = [];
  private readonly messages = new MessageDecay({
    set: (change) => this.set(change),
    avatar: () => this.state.avatar,
    runActive: () => this.ask.active,
    calm: () => this.calm(),
    unsaved: () => cannotSave(this.session.snapshot()),
  });
  private version = 0;
  private askElement: HTMLTextAreaElement | null = null;
  // A view's code may still be loading when its ask field is to be focused: the field is
  // focused as it comes.
  private focusWhenRegistered = false;
  private running = false;
  private teardown: ReturnType<typeof setTimeout> | undefined;
  private readonly store: DraftStore;
  readonly confirmQuestion: (question: string) => boolean;
  private readonly search: string;
  // Raised when the page closes; polls and timers started before then stop.
  private pageGeneration = 0;
  private lastConfigured = "";
  private appliedSettings: Settings | undefined;
  private reportedAvatar: AvatarState | undefined;
  private cutOff: ReadonlySet<string> = new Set();
  /** The sources each chat's last run used: a follow-up there uses them again. */
  private readonly chatSources = new Map<string, string[]>();

  constructor(deps: PageDeps = {}) {
    this.store = deps.store ?? defaultDraftStore();
    this.confirmQuestion = deps.confirm ?? ((question) => window.confirm(question));
    this.search = deps.search ?? (typeof location === "undefined" ? "" : location.search);
    this.state = {
      view: "home",
      conversationId: crypto.randomUUID(),
      hint: "",
      notice: "",
      error: "",
      avatar: "idle",
      ai: { providers: [] },
      online: typeof navigator === "undefined" ? true : navigator.onLine,
      dragging: false,
      settingsOpen: false,
      askText: "",
      editorValid: true,
      introOpen: false,
      deleting: false,
      talkPulse: 0,
      celebrations: 0,
      visible: true,
      prefersDark: prefersDark(),
      previousAvailable: false,
    };
    this.session = new WorkspaceSession({
      store: this.store,
      windowLabel: "workspace",
      onError: (text) => this.showErrorText(text),
      onNotice: (text) => this.showNotice(text),
    });
    const engine = deps.engine ?? documentSourceEngine;
    this.intake = new SourceIntake({
      session: this.session,
      engine,
      role: "workspace",
      setAvatar: (avatar) => this.set({ avatar }),
      runActive: () => this.ask.active,
      showError: (text) => this.showErrorText(text),
      showNotice: (text) => this.showNotice(text),
      clearMessages: () => this.set({ notice: "", error: "" }),
      afterFilesAdded: () => {
        this.set({ view: "home", hint: "" });
        setTimeout(() => this.askField?.focus(), 40);
      },
    });
    this.ask = new AskHandler({
      session: this.session,
      intake: this.intake,
      engine,
      exporter: deps.exporter ?? resultExporter,
      native: isNative,
      readAiStatus: async () => {
        const ai = await readAiStatus();
        this.set({ ai });
        return ai;
      },
      online: () => this.state.online,
      conversationId: () => this.state.conversationId,
      setAvatar: (avatar) => this.set({ avatar }),
      setView: (view) => this.set({ view }),
      setHint: (hint) => this.set({ hint }),
      focusAsk: () => this.askField?.focus(),
      askText: () => this.state.askText,
      setAskText: (askText) => this.setAskText(askText),
      showNotice: (text) => this.showNotice(text),
      onTalk: () => this.set({ talkPulse: this.state.talkPulse + 1 }),
      onCelebrate: () => this.set({ celebrations: this.state.celebrations + 1 }),
      cloudToken: () => this.cloud.taskToken(),
    });
    this.cloud = new CloudModel({
      session: this.session,
      online: () => this.state.online,
      showError: (failure) => this.showError(failure),
      showNotice: (text) => this.showNotice(text),
    });
    this.session.setHooks({
      taskRunning: () => this.ask.active,
      pendingIntakes: () => this.intake.pending,
      abandonIntakes: () => this.intake.abandon(),
      stopTask: () => this.ask.cancel(),
      programEnding: () => this.ask.programEnding(),
      editorInvalid: () => !this.state.editorValid,
      markEditorValid: () => this.setEditorValid(true),
    });
  }

  /**
   * Whether the page shows its loading view while the workspace is not loaded. Not in its first
   * look when the stored text is already at hand: the workspace is there a moment later, and
   * drawing a loading view only to replace it costs the start tens of milliseconds.
   */
  loadingShown(running = this.running): boolean {
    return running || this.store.firstReadArrived?.() !== true;
  }

  /** Loads the workspace and starts listening; returns the function that stops everything. */
  start(): () => void {
    // React's strict mode stops and starts an effect at once: keep running in that case.
    clearTimeout(this.teardown);
    if (this.running) return () => this.stop();
    this.running = true;
    for (const source of [this.session, this.intake, this.ask, this.cloud]) {
      this.cleanups.push(source.subscribe(() => this.bump()));
    }
    this.cleanups.push(this.session.subscribe(() => this.settingsChanged()));
    this.cleanups.push(
      this.session.subscribe(() => {
        if (savingWorks(this.session.snapshot())) this.messages.savingWorks();
      }),
    );
    this.cleanups.push(
      onLanguageChange((language) => {
        document.title = pageTitle(language);
        this.configureIfChanged();
      }),
    );
    const generation = this.pageGeneration;
    const loadingSkipped = !this.session.snapshot().loaded && !this.loadingShown(false);
    void this.session.load().then((loaded) => {
      if (generation !== this.pageGeneration) return;
      if (loaded) this.whenLoaded(generation);
      else if (this.session.canSetAside()) void this.offerPrevious(generation);
    });
    // The loading view was left out as the stored text was at hand; should the load still be
    // under way after this turn (the text went out of date meanwhile), it shows after all.
    if (loadingSkipped) setTimeout(() => this.bump(), 0);
    this.cleanups.push(this.session.listen());
    this.cleanups.push(this.cloud.start());
    if (isNative) this.listenNative();
    window.addEventListener("keydown", this.handleEscape);
    this.cleanups.push(() => window.removeEventListener("keydown", this.handleEscape));
    const online = () => this.set({ online: navigator.onLine });
    window.addEventListener("online", online);
    window.addEventListener("offline", online);
    this.cleanups.push(() => {
      window.removeEventListener("online", online);
      window.removeEventListener("offline", online);
    });
    const scheme = globalThis.matchMedia?.("(prefers-color-scheme: dark)");
    if (scheme !== undefined) {
      const follow = () => {
        this.set({ prefersDark: scheme.matches });
        this.applyTheme();
      };
      scheme.addEventListener("change", follow);
      this.cleanups.push(() => scheme.removeEventListener("change", follow));
    }
    return () => this.stop();
  }

  /** What follows once the stored workspace is the page's: at start, or after setting it aside. */
  private whenLoaded(generation: number): void {
    // Answers still unfinished in what was stored when the page started were cut off by an
    // end; the one a page writes now is unfinished only while it streams.
    this.cutOff = new Set(
      this.session.state.messages
        .filter((message) => message.unfinished === true)
        .map((message) => message.id),
    );
    this.set({ askText: this.session.state.draftPrompt ?? "" });
    const notes = [this.nameUnreadFiles(), this.giveBackHeldQuestions()];
    // Whether the start found anything stored: the end's note must not speak of a saved state
    // that is not there.
    const nothingStored = this.session.lastSavedText === "";
    void this.lastEndNote().then((end) => {
      if (generation !== this.pageGeneration) return;
      const note =
        end.note === "unsaved" && nothingStored
          ? PERSISTENCE_TEXTS.unsavedAtEndNothingStored
          : end.note === undefined
            ? undefined
            : END_NOTES[end.note];
      const kept =
        end.keptAside === undefined
          ? undefined
          : `${localized(PERSISTENCE_TEXTS.keptMineAtEnd)}${end.keptAside}`;
      const said = [note === undefined ? undefined : localized(note), kept, ...notes];
      const text = said.filter((note) => note !== undefined).join(" ");
      if (text !== "") this.showErrorText(text);
    });
    this.afterLoad();
  }

  /**
   * The way on from a stored workspace that cannot be used: it is kept aside and the page starts
   * empty (`restored` undefined) or with a backup the student chose.
   */
  private async setAsideAndStart(restored?: StoredWorkspace): Promise<boolean> {
    const generation = this.pageGeneration;
    let kept: string | null;
    try {
      kept = await this.session.setAsideAndStart(restored);
    } catch (failure) {
      this.showError(failure);
      if (!this.session.snapshot().loaded) return false;
      kept = null;
    }
    if (generation !== this.pageGeneration) return false;
    // The load's failure said before is over: what is kept where says the rest.
    this.set({ error: "", keptAside: kept ?? undefined, previousAvailable: false });
    this.whenLoaded(generation);
    return true;
  }

  startAfresh = async (): Promise<void> => {
    await this.setAsideAndStart();
  };

  /** Restores a backup file in place of the unusable stored workspace. */
  restoreBackup = async (): Promise<void> => {
    let restored: StoredWorkspace;
    try {
      const text = await readBackupText();
      if (text === null) return;
      restored = parseStoredWorkspace(text);
    } catch (failure) {
      this.showErrorText(`${localized(LOAD_TEXTS.notABackup)} ${errorText(failure)}`);
      return;
    }
    if (await this.setAsideAndStart(restored)) this.showNotice(localized(LOAD_TEXTS.restored));
  };

  /** The last good state kept before the newest save, when it opens and can be taken. */
  private async readPrevious(): Promise<StoredWorkspace | undefined> {
    const text = await this.store.readPrevious?.();
    return text === null || text === undefined ? undefined : parseStoredWorkspace(text);
  }

  /** Offers the last good state on the way on from a stored workspace that cannot be used. */
  private async offerPrevious(generation: number): Promise<void> {
    try {
      const previous = await this.readPrevious();
      if (previous !== undefined && generation === this.pageGeneration)
        this.set({ previousAvailable: true });
    } catch {
      // None that can be used: the other ways on stay.
    }
  }

  /** Restores the last good state in place of the stored workspace that cannot be used. */
  restorePrevious = async (): Promise<void> => {
    let previous: StoredWorkspace | undefined;
    try {
      previous = await this.readPrevious();
    } catch (failure) {
      this.showError(failure);
      return;
    }
    if (previous === undefined) {
      this.set({ previousAvailable: false });
      return;
    }
    if (await this.setAsideAndStart(previous))
      this.showNotice(localized(LOAD_TEXTS.previousRestored));
  };

  /**
   * "Keep mine": the student's version becomes the stored workspace; the copy another program
   * put back is kept aside and its place named.
   */
  keepMine = async (): Promise<void> => {
    try {
      const kept = await this.session.keepMine();
      this.set({ keptAside: kept ?? undefined, error: "" });
      this.showNotice(localized(PERSISTENCE_TEXTS.keptMine));
    } catch (failure) {
      this.showError(failure);
    }
  };

  dismissKeptAside = (): void => {
    this.set({ keptAside: undefined });
  };

  private listenNative(): void {
    void readAiStatus()
      .then((ai) => this.set({ ai }))
      .catch(() => undefined);
    const readAgain = () =>
      void readAiStatus()
        .then((ai) => this.set({ ai }))
        .catch(() => undefined);
    window.addEventListener("focus", readAgain);
    this.cleanups.push(() => window.removeEventListener("focus", readAgain));
    this.cleanups.push(
      subscribeNative("tavro:ai-status", (payload) => this.set({ ai: normalizeAiStatus(payload) })),
      subscribeNative("tavro:open-source", (payload) => {
        const id = (payload as { sourceId?: unknown } | null)?.sourceId;
        if (typeof id === "string") void this.openSource(id);
      }),
      subscribeNative("tavro:open-document", (payload) => {
        const id = (payload as { documentId?: unknown } | null)?.documentId;
        if (typeof id === "string") void this.openDocument(id);
      }),
      subscribeNative("tavro:show-panel", (payload) => {
        const panel = (payload as { panel?: unknown } | null)?.panel;
        void this.showPanelFromNative(typeof panel === "string" ? panel : "");
      }),
    );
    const visibility = setInterval(() => {
      invokeNative<boolean>("plugin:window|is_visible").then(
        (visible) => {
          if (typeof visible === "boolean" && visible !== this.state.visible) this.set({ visible });
        },
        () => undefined,
      );
    }, VISIBILITY_MS);
    this.cleanups.push(() => clearInterval(visibility));
  }

  /**
   * Files still being read when the program last ended were not added: they are named once and
   * their note is removed. This page reads the store at every start, before anything is added.
   * Gives what to say.
   */
  private nameUnreadFiles(): string | undefined {
    const reading = this.session.state.readingFiles;
    if (reading === undefined) return undefined;
    const names = Object.values(reading).flat();
    this.session.update(({ readingFiles: _named, ...state }) => state);
    return names.length > 0 ? unreadAtEndNotice(names) : undefined;
  }

  /**
   * Questions sent but not yet in the conversation when the program last ended go back into the
   * ask field, to be sent again by the student; gives what to say. Questions either window sent
   * come back here.
   */
  private giveBackHeldQuestions(): string | undefined {
    const given = giveBackHeldQuestions(this.session.state, this.state.askText);
    if (given === undefined) return undefined;
    this.session.update(given.state);
    this.setAskText(given.askText);
    return given.notice;
  }

  /**
   * What the program's last end could not make sure of (said once): a page's last write failed,
   * or a page did not say in time that it had written.
   */
  private async lastEndNote(): Promise<EndNote> {
    if (!isNative) return {};
    const kind = (note: unknown): keyof typeof END_NOTES | undefined =>
      // `true`: the failed write, as the program said it before it named its notes.
      note === true || note === "unsaved"
        ? "unsaved"
        : note === "unanswered"
          ? "unanswered"
          : undefined;
    try {
      const said = await invokeNative<unknown>(UNSAVED_END_COMMAND);
      if (typeof said === "object" && said !== null) {
        const { note, keptAside } = said as { note?: unknown; keptAside?: unknown };
        return {
          note: kind(note),
          keptAside: typeof keptAside === "string" ? keptAside : undefined,
        };
      }
      return { note: kind(said) };
    } catch {
      return {};
    }
  }

  private afterLoad(): void {
    this.settingsChanged();
    this.configureIfChanged();
    const query = new URLSearchParams(this.search);
    const panel = query.get("panel");
    if (panel === "settings" || panel === "context") this.showPanel(panel);
    if (!this.workspace.settings.onboarded && (isNative || query.has("onboarding")))
      this.set({ introOpen: true });
  }

  stop(): void {
    clearTimeout(this.teardown);
    this.teardown = setTimeout(() => this.end(), 0);
  }

  private end(): void {
    this.running = false;
    this.pageGeneration += 1;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.intake.abandon();
    this.ask.cancel();
    this.session.dispose();
    this.messages.dispose();
  }

  // Settings as the page applies them: colour mode, text size, language, and the native copy.
  private settingsChanged(): void {
    if (!this.session.snapshot().loaded) return;
    const settings = this.workspace.settings;
    const previous = this.appliedSettings;
    if (previous === settings) return;
    this.appliedSettings = settings;
    this.applyTheme();
    const root = document.documentElement;
    root.style.setProperty("--text-scale", String(settings.textScale));
    if (settings.reducedMotion) root.dataset.reducedMotion = "";
    else delete root.dataset.reducedMotion;
    followLanguageSetting(previous?.language, settings.language);
    this.configureIfChanged();
  }

  private applyTheme(): void {
    const { theme } = this.workspace.settings;
    const dark = theme === "dark" || (theme === "system" && this.state.prefersDark);
    document.documentElement.dataset.theme = dark ? "dark" : "light";
  }

  /** Sends the settings to the native side when they or the language differ from the last send. */
  private configureIfChanged(): void {
    if (!isNative || !this.session.snapshot().loaded) return;
    const record = configureRecord(this.workspace.settings, currentLanguage());
    if (JSON.stringify(record) === this.lastConfigured) return;
    void this.configure(this.workspace.settings).catch((failure: unknown) =>
      this.showError(failure),
    );
  }

  /** `configure` with these settings and the current language; remembers what was sent. */
  configure(settings: Settings): Promise<void> {
    const record = configureRecord(settings, currentLanguage());
    this.lastConfigured = JSON.stringify(record);
    return invokeNative<unknown>("configure", { settings: record }).then(() => undefined);
  }

  get askField(): HTMLTextAreaElement | null {
    return this.askElement;
  }

  registerAskField = (element: HTMLTextAreaElement | null): void => {
    this.askElement = element;
    if (element !== null && this.focusWhenRegistered) {
      this.focusWhenRegistered = false;
      element.focus();
    }
  };

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Changes whenever anything the page shows changed. */
  getVersion = (): number => this.version;

  get page(): PageState {
    return this.state;
  }

  /** Whether the answer was still being written when Tavro last ended. */
  answerCutOff(id: string): boolean {
    return this.cutOff.has(id);
  }

  get workspace(): StoredWorkspace {
    return this.session.state;
  }

  private bump(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  private set(change: Partial<PageState>): void {
    this.state = { ...this.state, ...change };
    this.bump();
    if (isNative && this.running && this.state.avatar !== this.reportedAvatar) {
      this.reportedAvatar = this.state.avatar;
      invokeNative("report_avatar_state", { state: this.state.avatar }).catch(() => undefined);
    }
  }

  private calm(): boolean {
    return !this.ask.active && this.intake.pending === 0;
  }

  showNotice = (text: string): void => {
    this.messages.showNotice(text);
  };

  showError = (failure: unknown): void => {
    this.showErrorText(errorText(failure));
  };

  private showErrorText(text: string): void {
    this.messages.showError(text);
  }

  dismissToast(): void {
    this.set({ notice: "", error: "" });
  }

  setAskText(askText: string): void {
    this.set({ askText, ...(askText !== this.state.askText ? { hint: "" } : {}) });
    if (this.session.snapshot().loaded && this.session.state.draftPrompt !== askText)
      this.session.update((state) => ({ ...state, draftPrompt: askText }));
  }

  setDragging(dragging: boolean): void {
    if (dragging !== this.state.dragging) this.set({ dragging });
    if (dragging) this.set({ avatar: "receivingContext" });
  }

  setAvatar(avatar: AvatarState): void {
    this.set({ avatar });
  }

  setView(view: View): void {
    this.set({ view });
  }

  /** The result view shows the run's document from now on, not a result opened before. */
  followRun(): void {
    this.set({ openDocumentId: undefined });
  }

  setSourcePreview(preview: SourcePreview | undefined): void {
    this.set({ sourcePreview: preview });
    if (preview === undefined) delete this.state.sourcePreview;
  }

  setEditorValid(editorValid: boolean): void {
    if (editorValid !== this.state.editorValid) this.set({ editorValid });
  }

  newConversation(): void {
    this.set({ conversationId: crypto.randomUUID() });
  }

  openSettings = (focus?: string): void => {
    this.set({ settingsOpen: true, settingsFocus: focus });
  };

  closeSettings = (): void => {
    if (this.state.settingsOpen) this.set({ settingsOpen: false, settingsFocus: undefined });
  };

  /** Leaves the chat or result view for a fresh start on the home view. */
  goHome(): void {
    this.ask.clear();
    this.set({ view: "home", conversationId: crypto.randomUUID(), openDocumentId: undefined });
  }

  updateSettings = (changes: Partial<Settings>): void => {
    this.session.update((state) => ({ ...state, settings: { ...state.settings, ...changes } }));
  };

  /** "settings" and "account" open the settings layer; anything else focuses the ask field. */
  showPanel(panel: string): void {
    if (panel === "settings" || panel === "account") this.openSettings();
    else this.askField?.focus();
  }

  private async showPanelFromNative(panel: string): Promise<void> {
    const generation = this.pageGeneration;
    try {
      const stored = await this.store.read();
      if (generation !== this.pageGeneration) return;
      if (stored !== null) this.setAskText(parseStoredWorkspace(stored).draftPrompt ?? "");
    } catch {
      // The panel still opens; the ask field keeps what it shows.
    }
    this.showPanel(panel);
  }

  /** Waits in 120 ms steps, for up to 4 s, until `found` holds; false when it never did. */
  private async poll(found: () => boolean): Promise<boolean> {
    const generation = this.pageGeneration;
    for (let waited = 0; ; waited += POLL_MS) {
      if (generation !== this.pageGeneration) return false;
      if (found()) return true;
      if (waited >= POLL_WINDOW_MS) return false;
      await sleep(POLL_MS);
    }
  }

  /** A source the bar just added: home view, ask field focused, the source selected. */
  async openSource(sourceId: string): Promise<void> {
    if (!this.ask.active) {
      this.ask.clear();
      this.set({ view: "home" });
      setTimeout(() => this.askField?.focus(), FOCUS_ASK_MS);
    }
    const has = () => this.workspace.sources.some((source) => source.context.id === sourceId);
    if (!(await this.poll(has))) return;
    this.attachSource(sourceId);
  }

  /** A stored source goes with the next request again and becomes the active one. */
  attachSource(id: string): void {
    if (!this.session.state.sources.some((source) => source.context.id === id)) return;
    this.session.update((state) => ({ ...selectSource(state, id), activeSource: id }));
  }

  /** A result the bar saved: opened here once this page has it, or from the store. */
  async openDocument(documentId: string): Promise<void> {
    const generation = this.pageGeneration;
    const has = () => this.workspace.documents.some((doc) => doc.id === documentId);
    if (await this.poll(has)) {
      this.showDocument(documentId);
      return;
    }
    if (generation !== this.pageGeneration) return;
    try {
      const stored = await this.store.read();
      if (
        stored !== null &&
        parseStoredWorkspace(stored).documents.some((doc) => doc.id === documentId) &&
        (await this.session.takeStored(stored)) &&
        has()
      ) {
        this.showDocument(documentId);
        return;
      }
    } catch {
      // Reading failed: the student gets the same advice as for a result not stored yet.
    }
    if (generation === this.pageGeneration) this.showErrorText(localized(PAGE_TEXTS.notArrived));
  }

  private showDocument(documentId: string): void {
    this.closeSettings();
    if (!this.ask.active) this.ask.clear();
    this.set({ view: "result", openDocumentId: documentId });
  }

  /** Opens an earlier conversation from the recent list. */
  openConversation(conversationId: string): void {
    if (this.ask.active) return;
    this.ask.clear();
    this.set({ conversationId, view: "chat", openDocumentId: undefined });
    setTimeout(() => {
      if (this.askField !== null) this.askField.focus();
      else this.focusWhenRegistered = true;
    }, FOCUS_ASK_MS);
  }

  /** Opens a stored result from the recent list. */
  openResult(documentId: string): void {
    if (!this.ask.active) this.ask.clear();
    this.set({ view: "result", openDocumentId: documentId });
  }

  openIntroduction = (): void => {
    this.closeSettings();
    this.set({ introOpen: true });
  };

  finishIntroduction = (): void => {
    // After a first start the bar is still hidden, yet the introduction has just said that the
    // pointer at the top of the screen opens it: it is shown now, without taking the focus.
    if (isNative && !this.workspace.settings.onboarded) {
      invokeNative("show_bar").catch(() => undefined);
    }
    this.updateSettings({ onboarded: true });
    this.set({ introOpen: false });
    setTimeout(() => this.askField?.focus(), FOCUS_AFTER_INTRO_MS);
  };

  copyText = async (text: string): Promise<void> => {
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      this.showErrorText(localized(PAGE_TEXTS.clipboardUnavailable));
      return;
    }
    this.showNotice(localized(PAGE_TEXTS.copied));
  };

  /** The workspace as a file the student keeps. */
  backup = async (): Promise<void> => {
    try {
      const notice = await backupWorkspace(this.workspace);
      if (notice !== null) this.showNotice(notice);
    } catch (failure) {
      this.showError(failure);
    }
  };

  /** Stops the run and forgets it; sources being added keep going. */
  stopRun(): void {
    this.ask.cancel();
    this.ask.clear();
  }

  /** Stops everything in flight: sources being read and the run. */
  resetPage(): void {
    this.intake.abandon();
    this.stopRun();
  }

  clearHistory = async (): Promise<void> => {
    if (this.state.deleting || !this.confirmQuestion(localized(PAGE_TEXTS.clearHistoryQuestion)))
      return;
    this.set({ deleting: true });
    this.stopRun();
    this.set({ view: "home", openDocumentId: undefined });
    const state = this.workspace;
    const results = new Set(state.resultIds ?? []);
    const next: StoredWorkspace = {
      ...state,
      messages: [],
      documents: state.documents.filter((doc) => !results.has(doc.id)),
      resultIds: [],
    };
    delete next.pendingReview;
    await this.deleteAndSave(next, PAGE_TEXTS.historyDeleted);
  };

  clearEverything = async (): Promise<void> => {
    if (this.state.deleting || !this.confirmQuestion(localized(PAGE_TEXTS.clearEverythingQuestion)))
      return;
    this.set({ deleting: true });
    this.resetPage();
    this.setAskText("");
    this.set({ view: "home", openDocumentId: undefined, error: "" });
    await this.deleteAndSave(emptyWorkspace(this.workspace.settings), PAGE_TEXTS.everythingDeleted);
  };

  private async deleteAndSave(next: StoredWorkspace, done: { de: string; en: string }) {
    try {
      await this.session.saveNow(next);
      this.showNotice(localized(done));
    } catch (failure) {
      this.showErrorText(`${localized(PAGE_TEXTS.deleteFailed)} ${errorText(failure)}`);
    } finally {
      this.set({ deleting: false });
    }
  }

  /** Sends a new shortcut; it is stored only once the native side took it. */
  changeShortcut = async (shortcut: string): Promise<void> => {
    try {
      await this.configure({ ...this.workspace.settings, shortcut });
    } catch (failure) {
      this.showError(failure);
      throw failure;
    }
    this.updateSettings({ shortcut });
  };

  /** Saves the cloud addresses once the native side accepted them. */
  saveCloudConnection = async (
    connection: Pick<Settings, "apiUrl" | "supabaseUrl" | "supabaseAnonKey">,
  ): Promise<void> => {
    if (isNative) await this.configure({ ...this.workspace.settings, ...connection });
    this.updateSettings(connection);
  };

  /** Turns launch at login on or off; rejects when the system refused. */
  setAutostart = async (enabled: boolean): Promise<void> => {
    try {
      await invokeNative("set_autostart", { enabled });
    } catch (failure) {
      this.showError(failure);
      throw failure;
    }
    this.showNotice(localized(enabled ? PAGE_TEXTS.autostartOn : PAGE_TEXTS.autostartOff));
  };

  /** Stores a retention period and saves at once; expired content goes unless a run holds it. */
  setRetention = async (days: number): Promise<void> => {
    if (!isRetentionDays(days)) throw new Error(localized(PAGE_TEXTS.invalidRetention));
    this.updateSettings({ localRetentionDays: days });
    await this.session.saveNow();
  };

  /** Before an update restarts the program: no run in flight, everything on disk. */
  prepareUpdate = async (): Promise<void> => {
    if (this.ask.active) throw new Error(localized(PAGE_TEXTS.finishRunFirst));
    await this.session.saveNow();
  };

  /** Escape on the page: leaves a field, else steps back one level. */
  handleEscape = (event: KeyboardEvent): void => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
    if (this.state.introOpen || this.state.sourcePreview !== undefined) return;
    const target = event.target;
    if (
      target instanceof HTMLInputElement ||
      target instanceof HTMLTextAreaElement ||
      (target instanceof HTMLElement && target.isContentEditable)
    ) {
      target.blur();
      return;
    }
    const action = escapeAction({
      settingsOpen: this.state.settingsOpen,
      view: this.state.view,
      runActive: this.ask.active,
      conversationHasMessages: this.session.state.messages.some(
        (message) => message.conversationId === this.state.conversationId,
      ),
    });
    if (action === "close-settings") this.closeSettings();
    else if (action === "to-result") this.setView("result");
    else if (action === "to-chat") this.backToChat();
    else if (action === "to-home") this.goHome();
  };

  /** From a result back to the conversation it came from. */
  backToChat(): void {
    this.set({ view: "chat", openDocumentId: undefined });
  }

  removeSource(id: string): void {
    this.session.update((state) => ({
      ...state,
      sources: state.sources.filter((source) => source.context.id !== id),
    }));
  }

  async submit(): Promise<void> {
    // A request already waiting for the reading to end keeps the field's new text where it is.
    if (this.ask.active || this.ask.waiting) return;
    const prompt = this.state.askText;
    if (this.state.view === "home") this.newConversation();
    this.setAskText("");
    const { conversationId } = this.state;
    // A follow-up in the chat works with the sources the chat used, or says it cannot.
    const followUp = followUpSources(
      this.session.state,
      conversationId,
      this.chatSources.get(conversationId),
    );
    if (followUp.kind === "gone" && prompt.trim() !== "")
      this.showNotice(localized(PAGE_TEXTS.chatSourcesGone));
    await this.ask.ask(
      prompt,
      followUp.kind === "sources" ? { extraSourceIds: followUp.sourceIds } : {},
    );
    const run = this.ask.run;
    if (run !== undefined && run.prompt === prompt) {
      const own = new Set(run.revision?.resultSourceIds ?? []);
      const used = run.sourceIds.filter((id) => !own.has(id));
      if (used.length > 0) this.chatSources.set(conversationId, used);
    }
  }

  // The AI panel's callbacks.
  private keyAwaitingCheck: string | undefined;

  connectAi = async (
    provider: string,
    key: string | null,
    reason: KeyRemoval = "disconnected",
  ): Promise<AiStatusView> => {
    const ai = await setAiKey(provider, key);
    this.set({ ai });
    // A stored key is not a working one: "ready" waits for the panel's check (aiReady).
    this.keyAwaitingCheck = key === null ? undefined : provider;
    // A refused key never connected anything; its card says why it is gone.
    if (key === null && reason === "disconnected")
      this.showNotice(localized(PAGE_TEXTS.disconnected));
    return ai;
  };

  /** The panel's check of a provider passed; a key given just before is now known to work. */
  aiReady = (provider: string): void => {
    if (this.keyAwaitingCheck !== provider) return;
    this.keyAwaitingCheck = undefined;
    this.showNotice(localized(PAGE_TEXTS.connectedReady));
  };

  testAi = (provider: string): Promise<string[]> => testAiProvider(provider);

  /** The name of the AI a question would go to now, as the ask handler picks it; none yet. */
  readyAiLabel(): string | undefined {
    if (this.cloud.taskToken() !== undefined) return localized(PAGE_TEXTS.builtInPill);
    return selectAiProvider(this.workspace.settings, this.state.ai)?.label;
  }

  chooseAi = (provider: string, model: string): void => {
    this.session.update((state) => ({
      ...state,
      settings: { ...state.settings, aiProvider: provider, aiModel: model },
    }));
  };

  setEffort = (effort: string): void => {
    this.session.update((state) => ({
      ...state,
      settings: { ...state.settings, aiEffort: effort },
    }));
  };
}

function prefersDark(): boolean {
  return globalThis.matchMedia?.("(prefers-color-scheme: dark)").matches ?? false;
}
