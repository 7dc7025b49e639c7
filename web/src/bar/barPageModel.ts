// The bar page's state and operations outside React: the stored workspace, adding sources
// (kept inside the bar), the ask handler, the native events that steer the widget, and the
// reporter of its hit regions. The widget reads a snapshot and calls these operations.
import { documentToMarkdown, type TavroDocument } from "../documents";
import { saveExport } from "../documents/save/saveExport";
import { formatLabel } from "../assistant/formats";
import { readAiStatus } from "../assistant/agent/aiCommands";
import { AskHandler } from "../assistant/ask/askHandler";
import { reviseAgain, reviseDocument } from "../assistant/ask/revise";
import { type ResultExporter, stubResultExporter } from "../assistant/ask/exporter";
import { suggestionChips } from "../assistant/planning/suggestions";
import { errorText } from "../i18n/errorTexts";
import {
  followLanguageSetting,
  type Language,
  type LanguagePreference,
  LANGUAGES,
  setLanguage,
} from "../i18n/language";
import { invokeNative, isNative, subscribeNativeHeard } from "../native";
import { AVATAR_STATES, type AvatarState } from "../sources/avatar";
import { documentSourceEngine } from "../sources/documentEngine";
import type { SourceEngine } from "../sources/engine";
import {
  type FileDropPayload,
  fileDropHoldsAnything,
  readFileDropPayload,
} from "../sources/fileDrop";
import { type AddResult, SourceIntake } from "../sources/intake";
import { MessageDecay } from "../sources/messageDecay";
import { defaultDraftStore, type DraftStore } from "../workspace/store";
import { publishBarWorkspaceSettings } from "./barSettings";
import { cannotSave, savingWorks, WorkspaceSession } from "../workspace/session";
import { captureWindowFromBar, dropGrantedFilesOnBar, dropOnBar } from "./drops/barDrops";
import { type AvatarActivity, runActivity } from "./mascot/vocabulary";
import type { DropContext } from "./drops/dropContext";
import type { Point } from "./widget/dropFlow";
import { acceptNotch, type Notch, type Region } from "./widget/geometry";
import { HitRegionReporter } from "./widget/hitRegionReporter";
import type { Attachment, WidgetTaskView } from "./widget/widgetText";
import { documentVisibility, type PageVisibility, ReadOnDemand } from "./workspaceOnDemand";

export type BarState = {
  avatar: AvatarState;
  error: string;
  notice: string;
  hint: string;
  activationKey: number;
  /** The program heard that this page listens (`bar_ready`): from now on it shows the bar. */
  programHears: boolean;
  /** Moves on each time the program shows the bar collapsed (after the introduction). */
  collapseKey: number;
  /** The window is cut to its island (no compositing manager draws its transparent rest). */
  cutToIsland: boolean;
  nativeHover: boolean | undefined;
  notch: Notch | undefined;
  windowDrag: boolean;
  windowDragPoint: Point | undefined;
  windowOffer: string | undefined;
  /** The latest files the program took from a drop on the bar; key tells drops apart. */
  fileDrop: FileDrop;
  talkPulse: number;
  celebrate: number;
  conversationId: string;
};

/** A drop's granted paths, and what it held besides (named to the student, not read). */
export type FileDrop = Readonly<FileDropPayload> & { readonly key: number };

export type BarDeps = {
  store?: DraftStore;
  engine?: SourceEngine;
  exporter?: ResultExporter;
  visibility?: PageVisibility;
};

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const READY_RETRY_MS = 500;
const clampCoordinate = (value: number) => Math.min(400, Math.max(0, value));

export class BarPageModel {
  readonly session: WorkspaceSession;
  readonly intake: SourceIntake;
  readonly ask: AskHandler;
  private state: BarState;
  private readonly listeners = new Set<() => void>();
  private readonly cleanups: (() => void)[] = [];
  private reporter: HitRegionReporter | undefined;
  private readonly messages = new MessageDecay({
    set: (change) => this.set(change),
    avatar: () => this.state.avatar,
    runActive: () => this.ask.active,
    calm: () => this.calm(),
    unsaved: () => cannotSave(this.session.snapshot()),
  });
  private version = 0;
  private running = false;
  private teardown: ReturnType<typeof setTimeout> | undefined;
  private setupRun: string | undefined;
  private askText = "";
  private readonly visibility: PageVisibility;
  // The stored workspace is read once the bar needs it (see workspaceOnDemand); whatever reads or
  // changes the workspace waits for that read, so nothing done before it is lost or saved over
  // the stored workspace.
  private readonly read: ReadOnDemand;
  // The stored settings' language this page follows; none until the workspace was read.
  private followedLanguage: LanguagePreference | undefined;

  constructor(deps: BarDeps = {}) {
    this.state = {
      avatar: "idle",
      error: "",
      notice: "",
      hint: "",
      activationKey: 0,
      programHears: false,
      collapseKey: 0,
      cutToIsland: false,
      nativeHover: undefined,
      notch: undefined,
      windowDrag: false,
      windowDragPoint: undefined,
      windowOffer: undefined,
      fileDrop: { paths: [], key: 0 },
      talkPulse: 0,
      celebrate: 0,
      conversationId: crypto.randomUUID(),
    };
    this.session = new WorkspaceSession({
      store: deps.store ?? defaultDraftStore(),
      windowLabel: "bar",
      onError: (text) => this.showErrorText(text),
      onNotice: (text) => this.showNotice(text),
    });
    this.read = new ReadOnDemand(() => this.session.load());
    this.visibility = deps.visibility ?? documentVisibility();
    const engine = deps.engine ?? documentSourceEngine;
    this.intake = new SourceIntake({
      session: this.session,
      engine,
      role: "bar",
      setAvatar: (avatar) => this.set({ avatar }),
      runActive: () => this.ask.active,
      showError: (text) => this.showErrorText(text),
      showNotice: (text) => this.showNotice(text),
      clearMessages: () => this.clearMessages(),
      openWorkspaceOn: async (sourceId) => {
        await this.session.saveNow();
        await invokeNative("open_workspace", { sourceId });
      },
    });
    this.ask = new AskHandler({
      session: this.session,
      intake: this.intake,
      engine,
      exporter: deps.exporter ?? stubResultExporter,
      native: isNative,
      readAiStatus,
      online: () => (typeof navigator === "undefined" ? true : navigator.onLine),
      conversationId: () => this.state.conversationId,
      setAvatar: (avatar) => this.set({ avatar }),
      setView: (view) => {
        const run = this.ask.run;
        if (view === "result" && run?.status === "failed") this.setupRun = run.id;
      },
      setHint: (hint) => this.set({ hint }),
      focusAsk: () => undefined,
      askText: () => this.askText,
      setAskText: (text) => {
        this.askText = text;
      },
      showNotice: (text) => this.showNotice(text),
      onTalk: () => this.set({ talkPulse: this.state.talkPulse + 1 }),
      onCelebrate: () => this.set({ celebrate: this.state.celebrate + 1 }),
    });
    this.session.setHooks({
      taskRunning: () => this.ask.active,
      pendingIntakes: () => this.intake.pending,
      abandonIntakes: () => this.intake.abandon(),
      stopTask: () => this.ask.cancel(),
    });
  }

  start(): () => void {
    clearTimeout(this.teardown);
    if (this.running) return () => this.stop();
    this.running = true;
    for (const source of [this.session, this.intake, this.ask]) {
      this.cleanups.push(source.subscribe(() => this.bump()));
    }
    // The workspace window's settings reach this page with its saves.
    this.cleanups.push(this.session.subscribe(() => this.followLanguage()));
    this.cleanups.push(
      this.session.subscribe(() => {
        const snapshot = this.session.snapshot();
        if (snapshot.loaded) publishBarWorkspaceSettings(snapshot.state.settings);
      }),
      () => publishBarWorkspaceSettings(undefined),
    );
    this.cleanups.push(
      this.session.subscribe(() => {
        if (savingWorks(this.session.snapshot())) this.messages.savingWorks();
      }),
    );
    if (this.visibility.visible()) void this.read.need();
    else this.cleanups.push(this.visibility.onShown(() => void this.read.need()));
    this.cleanups.push(this.session.listen());
    if (isNative) this.listenNative();
    return () => this.stop();
  }

  private listenNative(): void {
    const reporter = new HitRegionReporter(
      (regions) => invokeNative("set_widget_hit_regions", { regions }),
      (failure) => this.showError(failure),
    );
    this.reporter = reporter;
    this.cleanups.push(() => reporter.dispose());
    let notchHeard = false;
    const listening: Promise<void>[] = [];
    const on = (event: string, handler: (payload: unknown) => void) => {
      const { unlisten, heard } = subscribeNativeHeard(event, handler);
      this.cleanups.push(unlisten);
      listening.push(heard);
    };
    const needed = () => void this.read.need();
    on("tavro:bar-activated", () => {
      needed();
      this.set({ activationKey: this.state.activationKey + 1 });
    });
    // The program set the bar's region itself: the widget's own goes out again, and when the
    // bar was shown collapsed, what held the island open (the keyboard of an earlier activation)
    // lets go, so the page and the window's shape agree.
    on("tavro:bar-expanded", (payload) => {
      if (typeof payload !== "boolean") return;
      reporter.resync();
      if (!payload) this.set({ collapseKey: this.state.collapseKey + 1 });
    });
    on("tavro:window-cut", (payload) => {
      if (typeof payload === "boolean" && payload !== this.state.cutToIsland)
        this.set({ cutToIsland: payload });
    });
    on("tavro:widget-hover", (payload) => {
      if (payload === true) needed();
      if (typeof payload === "boolean") this.set({ nativeHover: payload });
    });
    on("tavro:widget-notch", (payload) => {
      notchHeard = true;
      this.set({ notch: acceptNotch(payload) });
    });
    on("tavro:window-drag", (payload) => {
      if (typeof payload !== "boolean") return;
      if (payload) needed();
      this.set(payload ? { windowDrag: true } : { windowDrag: false, windowDragPoint: undefined });
    });
    on("tavro:window-drag-point", (payload) => {
      const point = payload as { x?: unknown; y?: unknown } | null;
      if (typeof point !== "object" || point === null) return;
      const { x, y } = point;
      if (
        typeof x !== "number" ||
        typeof y !== "number" ||
        !Number.isFinite(x) ||
        !Number.isFinite(y)
      )
        return;
      this.set({ windowDragPoint: { x: clampCoordinate(x), y: clampCoordinate(y) } });
    });
    on("tavro:window-offer", (payload) => {
      const token = (payload as { token?: unknown } | null)?.token;
      if (typeof token !== "string" || !UUID.test(token)) return;
      needed();
      this.set({ windowOffer: token });
    });
    // The program tells the language the workspace window chose each time it hears it, and
    // again right before it shows the bar. The bar reads the stored workspace only once it is
    // on screen; this way it speaks the chosen language from its first frame after a start, also
    // where the page's storage was lost. (The language hook re-renders before the next frame.)
    on("tavro:language", (payload) => {
      const locale = (payload as { locale?: unknown } | null)?.locale;
      if (LANGUAGES.includes(locale as Language)) setLanguage(locale as Language);
    });
    on("tavro:avatar-state", (payload) => {
      const state = (payload as { state?: unknown } | null)?.state;
      if (AVATAR_STATES.includes(state as AvatarState) && !this.ask.active)
        this.set({ avatar: state as AvatarState });
    });
    // Files dropped on the bar go through the widget's drop flow and stay inside the bar.
    on("tavro:file-drop", (payload) => {
      const drop = readFileDropPayload(payload);
      if (drop === undefined) return;
      if (!fileDropHoldsAnything(drop)) return;
      needed();
      this.set({ fileDrop: { ...drop, key: this.state.fileDrop.key + 1 } });
    });
    // The program keeps an activation that comes before the page hears it, and shows the bar
    // only once the page says it listens.
    void Promise.all(listening).then(() => this.tellListening());
    void invokeNative("widget_notch")
      .then((answer) => {
        if (!notchHeard) this.set({ notch: acceptNotch(answer) });
      })
      .catch(() => undefined);
  }

  private tellListening(): void {
    if (!this.running) return;
    // A refusal (every command slot of the page busy) is passing: the program has to hear it.
    invokeNative("bar_ready").then(
      () => this.set({ programHears: true }),
      () => {
        const again = setTimeout(() => this.tellListening(), READY_RETRY_MS);
        this.cleanups.push(() => clearTimeout(again));
      },
    );
  }

  /**
   * The island opened for the latest activation is drawn: the program brings the bar, kept out
   * of sight meanwhile, into sight. A refusal (every command slot busy) is tried again while no
   * newer activation came; the program's own time bound shows the bar in any case.
   */
  activationDrawn = (): void => {
    if (!isNative || !this.running) return;
    const key = this.state.activationKey;
    invokeNative("bar_drawn").catch(() => {
      if (!this.running) return;
      const again = setTimeout(() => {
        if (this.state.activationKey === key) this.activationDrawn();
      }, READY_RETRY_MS);
      this.cleanups.push(() => clearTimeout(again));
    });
  };

  stop(): void {
    clearTimeout(this.teardown);
    this.teardown = setTimeout(() => this.end(), 0);
  }

  private end(): void {
    this.running = false;
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    this.reporter = undefined;
    this.intake.abandon();
    this.ask.cancel();
    this.session.dispose();
    this.messages.dispose();
  }

  /** The bar speaks the language chosen in the stored settings, as the workspace window does. */
  private followLanguage(): void {
    if (!this.session.snapshot().loaded) return;
    const { language } = this.session.state.settings;
    if (language === this.followedLanguage) return;
    const previous = this.followedLanguage;
    this.followedLanguage = language;
    followLanguageSetting(previous, language);
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getVersion = (): number => this.version;

  get page(): BarState {
    return this.state;
  }

  private bump(): void {
    this.version += 1;
    for (const listener of [...this.listeners]) listener();
  }

  // A change that changes nothing (the native hover repeats its value about twice a second)
  // must not draw the whole widget again.
  private set(change: Partial<BarState>): void {
    const keys = Object.keys(change) as (keyof BarState)[];
    if (keys.every((key) => Object.is(this.state[key], change[key]))) return;
    this.state = { ...this.state, ...change };
    this.bump();
  }

  private calm(): boolean {
    return !this.ask.active && this.intake.pending === 0;
  }

  private clearMessages(): void {
    this.set({ notice: "", error: "" });
  }

  showNotice(text: string): void {
    this.messages.showNotice(text);
  }

  showError = (failure: unknown): void => {
    this.showErrorText(errorText(failure));
  };

  private showErrorText(text: string): void {
    this.messages.showError(text);
  }

  // What the widget shows.
  get task(): WidgetTaskView | undefined {
    const run = this.ask.run;
    if (run === undefined) return undefined;
    const document = this.session.state.documents.find((entry) => entry.id === run.documentId);
    const step = run.steps.find((entry) => entry.state === "active")?.label;
    return {
      status: run.status,
      prompt: run.prompt,
      stream: run.status === "running" ? run.text : "",
      ...(run.activityLabel === undefined ? {} : { activity: run.activityLabel }),
      ...(step === undefined ? {} : { step }),
      ...(document === undefined ? {} : { title: document.title }),
      format: formatLabel(run.format),
      ...(run.error === undefined ? {} : { error: run.error }),
      needsSetup: this.setupRun === run.id,
      hasResult: run.file !== undefined,
      ...(run.warnings[0] === undefined ? {} : { warning: run.warnings[0] }),
      mode: run.mode,
      reply: run.text,
    };
  }

  /** What the mascot shows it is doing: the running tool's activity. */
  get activity(): AvatarActivity | null {
    return runActivity(this.ask.run);
  }

  get attachments(): Attachment[] {
    return this.session.state.sources
      .filter((source) => source.context.selected)
      .map((source) => ({
        id: source.context.id,
        name: source.context.name,
        kind: source.context.kind,
      }));
  }

  get suggestions() {
    return suggestionChips(
      this.session.state.sources
        .filter((source) => source.context.selected)
        .map((source) => ({ kind: source.context.kind, name: source.context.name })),
    );
  }

  // The widget's callbacks.
  reportRegions = (regions: Region[], force: boolean): void =>
    this.reporter?.update(regions, force);

  /** Runs `work` once the stored workspace was read (at once when it was). */
  private async afterRead<T>(work: () => Promise<T>): Promise<T> {
    await this.read.need();
    return work();
  }

  private async openWorkspace(args: Record<string, unknown> = {}): Promise<void> {
    // A stored workspace that cannot be read holds nothing of this page to save; the window
    // that opens offers the way on.
    if (await this.read.need()) await this.session.saveNow();
    await invokeNative("open_workspace", args);
  }

  openWorkspaceWindow = (): Promise<void> => this.openWorkspace();

  openResult = (): Promise<void> => {
    const documentId = this.ask.run?.documentId;
    return this.openWorkspace(documentId === undefined ? {} : { documentId });
  };

  openSetup = (): Promise<void> => this.openWorkspace({ panel: "settings" });

  pickFiles = async (): Promise<void> => {
    await this.read.need();
    await this.intake.readNativeFiles("pick_files");
  };

  dropContext = (context: DropContext): Promise<AddResult> =>
    this.afterRead(() =>
      dropOnBar(
        { role: "bar", intake: this.intake, clearMessages: () => this.clearMessages() },
        context,
      ),
    );

  private captureHost() {
    return {
      role: "bar" as const,
      session: this.session,
      intake: this.intake,
      setAvatar: (avatar: AvatarState) => this.set({ avatar }),
      clearMessages: () => this.clearMessages(),
    };
  }

  captureWindow = (): Promise<AddResult | undefined> =>
    this.afterRead(() => captureWindowFromBar(this.captureHost(), "capture_window"));

  fileDropContext = (
    paths: readonly string[],
    leftovers: Omit<FileDrop, "paths" | "key"> = {},
  ): Promise<AddResult | undefined> =>
    this.afterRead(() =>
      dropGrantedFilesOnBar(
        { intake: this.intake, clearMessages: () => this.clearMessages() },
        paths,
        leftovers,
      ),
    );

  windowDropContext = (token: string): Promise<AddResult | undefined> =>
    this.afterRead(() =>
      captureWindowFromBar(this.captureHost(), "capture_dropped_window", { token }),
    );

  received = (): void => {
    this.set({ hint: "" });
    if (this.ask.run !== undefined && !this.ask.active) this.ask.clear();
  };

  /** Asks; after a finished document run, an instruction revises its result instead. */
  submit = async (text: string): Promise<void> => {
    await this.read.need();
    const revised = this.revisable();
    if (revised !== undefined && text.trim() !== "") {
      const outcome = await reviseDocument(this, revised, text);
      if (!outcome.started && outcome.reason !== undefined) this.set({ hint: outcome.reason });
      return;
    }
    await this.ask.ask(text);
  };

  private revisable(): TavroDocument | undefined {
    const run = this.ask.run;
    if (run?.status !== "done" || run.mode !== "document" || run.documentId === undefined)
      return undefined;
    return this.session.state.documents.find((entry) => entry.id === run.documentId);
  }

  removeAttachment = (id: string): void => {
    void this.afterRead(async () =>
      this.session.update((state) => ({
        ...state,
        sources: state.sources.filter((source) => source.context.id !== id),
      })),
    );
  };

  stopRun = (): void => this.ask.cancel();

  retry = (): void => {
    const run = this.ask.run;
    if (run === undefined) return;
    const { revision } = run;
    // A revision is worked out afresh: the sources it cited may have changed since.
    void (async () => {
      if (revision !== undefined && (await reviseAgain(this, { ...run, revision }))) return;
      await this.ask.ask(run.prompt);
    })().catch((failure: unknown) => this.showError(failure));
  };

  save = async (): Promise<boolean> => {
    const file = this.ask.run?.file;
    if (file === undefined) return false;
    return (await saveExport(file.name, file.bytes, file.mime, undefined)) !== undefined;
  };

  copy = async (): Promise<void> => {
    const run = this.ask.run;
    if (run === undefined) return;
    const document = this.session.state.documents.find((entry) => entry.id === run.documentId);
    const text =
      run.mode === "document" && document !== undefined
        ? `# ${document.title}\n\n${documentToMarkdown(document)}`
        : run.text;
    await navigator.clipboard.writeText(text);
  };

  dismiss = (): void => {
    if (this.ask.active) return;
    this.ask.clear();
    this.set({ hint: "", avatar: "idle", conversationId: crypto.randomUUID() });
  };

  closeError = (): void => {
    if (this.ask.active) return;
    this.ask.clear();
    this.set({ hint: "", avatar: "idle" });
  };
}
