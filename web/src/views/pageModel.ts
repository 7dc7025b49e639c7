// The workspace page's state and operations outside React: the stored workspace (session),
// adding sources (intake), the ask handler, and what the frame shows (view, hint, notices,
// mascot state, AI status). Components read a snapshot and call these operations.
import { errorText } from "../i18n/errorTexts";
import { localized } from "../i18n/language";
import { isNative, subscribeNative } from "../native";
import { readAiStatus, setAiKey, testAiProvider } from "../assistant/agent/aiCommands";
import { type AiStatusView, normalizeAiStatus } from "../assistant/agent/providers";
import { AskHandler } from "../assistant/ask/askHandler";
import { type ResultExporter, stubResultExporter } from "../assistant/ask/exporter";
import type { AvatarState } from "../sources/avatar";
import type { SourceEngine } from "../sources/engine";
import { SourceIntake } from "../sources/intake";
import { documentSourceEngine } from "../sources/documentEngine";
import { WorkspaceSession } from "../workspace/session";
import { defaultDraftStore, type DraftStore } from "../workspace/store";
import type { StoredWorkspace } from "../workspace/types";
import { escapeAction } from "./escape";
import { PAGE_TEXTS } from "./texts";

export type View = "home" | "chat" | "result" | "editor";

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
};

export type PageDeps = {
  store?: DraftStore;
  engine?: SourceEngine;
  exporter?: ResultExporter;
};

const NOTICE_MS = 4_200;
const ERROR_MS = 9_000;

export class WorkspacePageModel {
  readonly session: WorkspaceSession;
  readonly intake: SourceIntake;
  readonly ask: AskHandler;
  private state: PageState;
  private readonly listeners = new Set<() => void>();
  private readonly cleanups: (() => void)[] = [];
  private noticeTimer: ReturnType<typeof setTimeout> | undefined;
  private errorTimer: ReturnType<typeof setTimeout> | undefined;
  private version = 0;
  private askElement: HTMLTextAreaElement | null = null;
  private running = false;
  private teardown: ReturnType<typeof setTimeout> | undefined;

  constructor(deps: PageDeps = {}) {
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
    };
    this.session = new WorkspaceSession({
      store: deps.store ?? defaultDraftStore(),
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
      exporter: deps.exporter ?? stubResultExporter,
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
    });
    this.session.setHooks({
      taskRunning: () => this.ask.active,
      pendingIntakes: () => this.intake.pending,
      abandonIntakes: () => this.intake.abandon(),
      stopTask: () => this.ask.cancel(),
    });
  }

  /** Loads the workspace and starts listening; returns the function that stops everything. */
  start(): () => void {
    // React's strict mode stops and starts an effect at once: keep running in that case.
    clearTimeout(this.teardown);
    if (this.running) return () => this.stop();
    this.running = true;
    for (const source of [this.session, this.intake, this.ask]) {
      this.cleanups.push(source.subscribe(() => this.bump()));
    }
    void this.session.load().then((loaded) => {
      if (loaded) this.set({ askText: this.session.state.draftPrompt ?? "" });
    });
    this.cleanups.push(this.session.listen());
    if (isNative) {
      void readAiStatus()
        .then((ai) => this.set({ ai }))
        .catch(() => undefined);
      this.cleanups.push(
        subscribeNative("tavro:ai-status", (payload) =>
          this.set({ ai: normalizeAiStatus(payload) }),
        ),
      );
    }
    window.addEventListener("keydown", this.handleEscape);
    this.cleanups.push(() => window.removeEventListener("keydown", this.handleEscape));
    const online = () => this.set({ online: navigator.onLine });
    window.addEventListener("online", online);
    window.addEventListener("offline", online);
    this.cleanups.push(() => {
      window.removeEventListener("online", online);
      window.removeEventListener("offline", online);
    });
    return () => this.stop();
  }

  stop(): void {
    clearTimeout(this.teardown);
    this.teardown = setTimeout(() => this.end(), 0);
  }

  private end(): void {
    this.running = false;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.intake.abandon();
    this.ask.cancel();
    this.session.dispose();
    clearTimeout(this.noticeTimer);
    clearTimeout(this.errorTimer);
  }

  get askField(): HTMLTextAreaElement | null {
    return this.askElement;
  }

  registerAskField = (element: HTMLTextAreaElement | null): void => {
    this.askElement = element;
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
  }

  private calm(): boolean {
    return !this.ask.active && this.intake.pending === 0;
  }

  showNotice(text: string): void {
    this.set({ notice: text, ...(this.ask.active ? {} : { avatar: "success" as const }) });
    clearTimeout(this.noticeTimer);
    this.noticeTimer = setTimeout(() => {
      const settle = ["success", "needsAttention"].includes(this.state.avatar) && this.calm();
      this.set({ notice: "", ...(settle ? { avatar: "idle" as const } : {}) });
    }, NOTICE_MS);
  }

  showError(failure: unknown): void {
    this.showErrorText(errorText(failure));
  }

  private showErrorText(text: string): void {
    this.set({ error: text, avatar: "error" });
    clearTimeout(this.errorTimer);
    this.errorTimer = setTimeout(() => {
      const settle = this.state.avatar === "error" && this.calm();
      this.set({ error: "", ...(settle ? { avatar: "idle" as const } : {}) });
    }, ERROR_MS);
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

  setView(view: View): void {
    this.set({ view });
  }

  newConversation(): void {
    this.set({ conversationId: crypto.randomUUID() });
  }

  openSettings(focus?: string): void {
    this.set({ settingsOpen: true, ...(focus === undefined ? {} : { settingsFocus: focus }) });
  }

  closeSettings(): void {
    this.set({ settingsOpen: false });
    delete this.state.settingsFocus;
  }

  /** Leaves the chat or result view for a fresh start on the home view. */
  goHome(): void {
    this.set({ view: "home", conversationId: crypto.randomUUID() });
    delete this.state.openDocumentId;
  }

  /** Escape on the page: leaves a field, else steps back one level. */
  handleEscape = (event: KeyboardEvent): void => {
    if (event.key !== "Escape" || event.defaultPrevented) return;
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
    else if (action === "to-chat") {
      delete this.state.openDocumentId;
      this.setView("chat");
    } else if (action === "to-home") this.goHome();
  };

  removeSource(id: string): void {
    this.session.update((state) => ({
      ...state,
      sources: state.sources.filter((source) => source.context.id !== id),
    }));
  }

  async submit(): Promise<void> {
    if (this.ask.active) return;
    const prompt = this.state.askText;
    if (this.state.view === "home") this.newConversation();
    this.setAskText("");
    await this.ask.ask(prompt);
  }

  // The AI panel's callbacks.
  connectAi = async (provider: string, key: string | null): Promise<AiStatusView> => {
    const ai = await setAiKey(provider, key);
    this.set({ ai });
    this.showNotice(localized(key === null ? PAGE_TEXTS.disconnected : PAGE_TEXTS.connectedReady));
    return ai;
  };

  testAi = (provider: string): Promise<string[]> => testAiProvider(provider);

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
