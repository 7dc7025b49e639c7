// One page's copy of the workspace: the state in memory, loading it once, saving it 450 ms
// after the last change (every 2 s while an answer streams), taking over what the other window
// saved, and the retention run.
// Everything the page shows about saving (status, error, notice) comes out of here. A read or
// write that fails for a passing reason is tried again until it works; any other failure is
// shown once and left to the student's next change (see storeFailures).
import { errorText, retriedErrorText } from "../i18n/errorTexts";
import { localized } from "../i18n/language";
import { invokeNative, sha256Hex, subscribeNative, type Unlisten } from "../native";
import { encodeWorkspace, patchBetween, sameText } from "./codec";
import { mergeWorkspaces } from "./merge";
import { PERSISTENCE_TEXTS } from "./messages";
import { parseStoredPatched, parseStoredWorkspace } from "./parse";
import { pruneExpiredContent } from "./prune";
import { type SaveSignal, saveSignal } from "./saveSignal";
import { isChangedOutside, isConflict, type TextHasher, WorkspaceSaveQueue } from "./saveQueue";
import type { DraftStore, StoredChanges } from "./store";
import { failurePasses, isDamage } from "./storeFailures";
import { emptyWorkspace, type SaveStatus, type StoredWorkspace } from "./types";

export const AUTOSAVE_DELAY_MS = 450;
// While an answer streams, what it holds so far is written at least this often.
export const STREAM_SAVE_MS = 2_000;
export const RETENTION_INTERVAL_MS = 60_000;
// While the other window streams an answer it saves every 2 s, and each take-over reads and
// parses the whole stored workspace: its saves are then taken over at most this often. The
// newest save is always taken in the end; a change of this window's own meanwhile meets the
// newer stored state at its write and is merged with it. Any other save is taken at once.
export const TAKE_OVER_SPACING_MS = 6_000;
// The program asks both pages to write what they hold before it ends, and waits for their word.
export const FLUSH_EVENT = "tavro:flush-workspace";
export const FLUSHED_COMMAND = "workspace_flushed";
// Whether the last end could not store what a page held; true once, at the next start.
export const UNSAVED_END_COMMAND = "take_unsaved_end";
// Writes a flush tries when the other window's save comes between.
const FLUSH_ROUNDS = 3;
// Writes a save-at-once tries before it gives up against a window that keeps saving.
const SAVE_NOW_ROUNDS = 3;
// Waits before a failed first read or a failed write is tried again; the last one repeats.
export const RETRY_DELAYS_MS = [500, 1_000, 2_000, 4_000, 5_000];
// Failed first reads after which the page says the workspace cannot be loaded.
export const LOAD_FAILURES_SHOWN = 3;

// Stands for the other window's save a write met, when the merge after it is tried again.
const CONFLICT_MET = { code: "WORKSPACE_CONFLICT" };

/** Whether `after` holds an unfinished answer that `before` did not have as it is now. */
function answerGrew(before: StoredWorkspace, after: StoredWorkspace): boolean {
  if (before === after) return false;
  const earlier = new Map(before.messages.map((message) => [message.id, message.text]));
  return after.messages.some(
    (message) => message.unfinished === true && earlier.get(message.id) !== message.text,
  );
}

const retryDelay = (failures: number) =>
  RETRY_DELAYS_MS[Math.min(failures, RETRY_DELAYS_MS.length) - 1] ?? 0;

/** What the rest of the page tells the session about work that must not be disturbed. */
export type SessionHooks = {
  taskRunning: () => boolean;
  pendingIntakes: () => number;
  editorInvalid: () => boolean;
  markEditorValid: () => void;
  /** Drops queued source additions (raises the intake generation). */
  abandonIntakes: () => void;
  stopTask: () => void;
  /** The program is ending: told before the page writes what it holds. */
  programEnding: () => void;
};

export type SessionOptions = {
  store: DraftStore;
  windowLabel: "bar" | "workspace";
  hash?: TextHasher;
  /** Tells the other window whether this one is saving; the page's channel unless replaced. */
  signal?: SaveSignal;
  onError?: (text: string) => void;
  onNotice?: (text: string) => void;
};

export type SessionSnapshot = {
  state: StoredWorkspace;
  loaded: boolean;
  savingEnabled: boolean;
  status: SaveStatus;
  /** Before loading: the failed first reads so far and the last failure's text. */
  loadFailures: number;
  loadError?: string;
  /** The other window holds changes it cannot store. */
  otherUnsaved: boolean;
  /** Saving stopped because another program, not a window of Tavro, changed the stored file. */
  changedOutside: boolean;
  /** The first read found a stored workspace that cannot be used (see setAsideAndStart). */
  damaged: boolean;
};

/** Whether the page holds changes it cannot store now: paused at a conflict, or failing. */
export function cannotSave(snapshot: SessionSnapshot): boolean {
  return snapshot.loaded && (!snapshot.savingEnabled || snapshot.status === "error");
}

/** Whether everything the page holds is stored. */
export function savingWorks(snapshot: SessionSnapshot): boolean {
  return snapshot.loaded && snapshot.savingEnabled && snapshot.status === "saved";
}

const IDLE_HOOKS: SessionHooks = {
  taskRunning: () => false,
  pendingIntakes: () => 0,
  editorInvalid: () => false,
  markEditorValid: () => {},
  abandonIntakes: () => {},
  stopTask: () => {},
  programEnding: () => {},
};

// The save queue's states are the workspaces its texts were written from.
const sameStateText = (one: object, other: object) =>
  sameText(one as StoredWorkspace, other as StoredWorkspace);

export class WorkspaceSession {
  private current: SessionSnapshot = {
    state: emptyWorkspace(),
    loaded: false,
    savingEnabled: false,
    status: "saved",
    loadFailures: 0,
    otherUnsaved: false,
    changedOutside: false,
    damaged: false,
  };
  private lastSaved = "";
  // The text this page's state counts as unchanged against: the last saved text, or, while
  // nothing is stored, the text of the state the page started from. Without it a page that
  // found nothing stored would take every save of the other window for a conflict.
  private baseText = "";
  // The state whose text `baseText` is, when the page has one: states' texts are compared by
  // their entries, where comparing two texts of tens of megabytes builds each into one flat
  // string first, a long step on the page's main thread.
  private baseState: StoredWorkspace | undefined;
  private queue: WorkspaceSaveQueue | undefined;
  private timer: ReturnType<typeof setTimeout> | undefined;
  // The latest time by which a stream's changes are written (see saveWithin).
  private deadline: ReturnType<typeof setTimeout> | undefined;
  private retentionTimer: ReturnType<typeof setInterval> | undefined;
  private lastChange = -Infinity;
  private readonly listeners = new Set<() => void>();
  private hooks: SessionHooks = IDLE_HOOKS;
  private readonly hash: TextHasher;
  private disposed = false;
  // Merges with the other window's saves run one at a time: a failed write and the other
  // window's announcement often arrive together.
  private merging: Promise<unknown> = Promise.resolve();
  private merges = 0;
  // Saving stopped at a conflict. Every later save of the other window, and every change that
  // must be on disk, tries the merge again: a conflict the other window's newer state no longer
  // has (it took this window's additions, or left the prompt alone) ends without the student.
  private inConflict = false;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;
  // Ends the wait before the next try of a failed first read.
  private wake: (() => void) | undefined;
  private saveFailures = 0;
  // The reason last shown in the current run of failed saves.
  private failureShown: string | undefined;
  private readonly signal: SaveSignal;
  private announced = false;
  // How fields that hand their text to the state only when they are left (a result's title)
  // hand it over at once: the flush runs them before it writes.
  private readonly fieldCommits = new Set<() => void>();
  // Take-overs of the other window's saves, one at a time (see TAKE_OVER_SPACING_MS).
  private takeOverRunning = false;
  private takeOverWaiting: unknown;
  private takeOverTimer: ReturnType<typeof setTimeout> | undefined;
  private lastTakeOver = -Infinity;
  // The last take-over found an unfinished answer grown: the other window is streaming.
  private otherStreaming = false;
  // The state the last take-over made current (its text is the one stored then).
  private takenOver: StoredWorkspace | undefined;
  // The first read ended for good without a workspace; another window's save reads again.
  private gaveUp = false;
  // The revision of a stored text that opened but could not be taken (set aside by that name).
  private unusableRevision: string | undefined;

  constructor(private readonly options: SessionOptions) {
    this.hash = options.hash ?? sha256Hex;
    this.signal = options.signal ?? saveSignal(options.windowLabel);
  }

  setHooks(hooks: Partial<SessionHooks>): void {
    this.hooks = { ...this.hooks, ...hooks };
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  snapshot(): SessionSnapshot {
    return this.current;
  }

  /** The newest state; asynchronous work reads it here rather than keeping its own copy. */
  get state(): StoredWorkspace {
    return this.current.state;
  }

  get lastSavedText(): string {
    return this.lastSaved;
  }

  private publish(change: Partial<SessionSnapshot>): void {
    this.current = { ...this.current, ...change };
    const unsaved = cannotSave(this.current);
    if (unsaved !== this.announced && !this.disposed) {
      this.announced = unsaved;
      this.signal.announce(unsaved);
    }
    for (const listener of [...this.listeners]) listener();
  }

  private showError(failure: unknown): void {
    this.options.onError?.(errorText(failure));
  }

  private showNotice(text: string): void {
    this.options.onNotice?.(text);
  }

  /**
   * Reads the stored workspace. A read that fails for a passing reason is tried again, at
   * growing intervals, until it works or the page closes; any other failed read, and a stored
   * text that cannot be used, is shown once and leaves the page unloaded and not saving.
   * Resolves with whether the page is loaded.
   */
  async load(): Promise<boolean> {
    let state: StoredWorkspace;
    let text: string | null;
    for (let failures = 0; ;) {
      try {
        const store = this.options.store;
        text = await (failures === 0 && store.firstRead ? store.firstRead() : store.read());
        break;
      } catch (failure) {
        if (this.disposed) return false;
        if (!failurePasses(failure)) {
          this.gaveUp = true;
          this.publish({
            status: "error",
            loadFailures: 0,
            loadError: errorText(failure),
            damaged: isDamage(failure),
          });
          this.showError(failure);
          return false;
        }
        failures += 1;
        this.publish({
          status: "error",
          loadFailures: failures,
          loadError: retriedErrorText(failure),
        });
        await new Promise<void>((resolve) => {
          this.wake = resolve;
          this.retryTimer = setTimeout(resolve, retryDelay(failures));
        });
        this.wake = undefined;
        this.retryTimer = undefined;
        if (this.disposed) return false;
      }
    }
    try {
      state = text === null ? this.current.state : parseStoredWorkspace(text);
    } catch (failure) {
      this.gaveUp = true;
      this.unusableRevision = await this.hash(text!);
      this.publish({ status: "error", loadError: errorText(failure), damaged: true });
      this.showError(failure);
      return false;
    }
    if (this.disposed) return false;
    this.begin(text, state);
    return true;
  }

  /** Starts saving from the stored text (null: nothing stored) and the state made of it. */
  private begin(text: string | null, state: StoredWorkspace): void {
    this.gaveUp = false;
    this.unusableRevision = undefined;
    this.lastSaved = text ?? "";
    this.setBase(text ?? encodeWorkspace(state), text === null ? state : undefined);
    this.queue = new WorkspaceSaveQueue(
      this.lastSaved,
      (data, expected, saved, states) => this.writeText(data, expected, saved, states),
      this.hash,
      (saved, state) => this.afterSave(saved, state),
      sameStateText,
    );
    this.publish({
      state,
      loaded: true,
      savingEnabled: true,
      status: "saved",
      loadFailures: 0,
      loadError: undefined,
      damaged: false,
    });
    this.onRetentionChange();
  }

  /** Whether the page can move an unusable stored workspace aside (see setAsideAndStart). */
  canSetAside(): boolean {
    return (
      !this.current.loaded && this.current.damaged && this.options.store.setAside !== undefined
    );
  }

  /**
   * The way on from a stored workspace that cannot be used: the program keeps the file aside
   * under a name that says so, and this page starts with `state` (a restored backup, saved at
   * once) or else an empty workspace. Resolves with where the file is kept (null when nothing was
   * stored any more); a failure leaves everything as it was.
   */
  async setAsideAndStart(state?: StoredWorkspace): Promise<string | null> {
    const setAside = this.options.store.setAside;
    if (!this.canSetAside() || setAside === undefined)
      throw new Error(localized(PERSISTENCE_TEXTS.paused));
    const kept = await setAside(this.unusableRevision ?? null);
    if (this.disposed || this.current.loaded) return kept;
    const fresh = emptyWorkspace({ ...this.current.state.settings, onboarded: true });
    this.begin(null, fresh);
    if (state !== undefined) await this.saveNow(state);
    return kept;
  }

  /**
   * Whether the page can make its version the stored one over a copy another program put back
   * ("keep mine"): the workspace window, while saving stopped for that copy.
   */
  canKeepMine(): boolean {
    return (
      this.current.loaded &&
      this.current.changedOutside &&
      this.options.windowLabel === "workspace" &&
      this.options.store.replace !== undefined
    );
  }

  /**
   * Keeps the student's version: it becomes the stored workspace in one step, the other
   * program's copy is kept aside by the program, and saving goes on from there. Resolves with
   * where the other copy is kept (null when none was stored any more); a failure leaves
   * everything as it was. `atEnd`: the program is ending and chooses this for the student.
   */
  async keepMine(atEnd = false): Promise<string | null> {
    const replace = this.options.store.replace;
    if (!this.canKeepMine() || replace === undefined || this.queue === undefined)
      throw new Error(localized(PERSISTENCE_TEXTS.paused));
    const queue = this.queue;
    this.cancelTimer();
    queue.pause();
    const state = this.current.state;
    const text = encodeWorkspace(state);
    const { revision, keptAside } = await replace(text, atEnd);
    await queue.reset(text, revision ?? undefined);
    this.lastSaved = text;
    this.setBase(text, state);
    this.inConflict = false;
    this.publish({ savingEnabled: true, status: "saved", changedOutside: false });
    // Changes made meanwhile are saved on top.
    if (!this.matchesBase(this.current.state)) void this.saveLater();
    return keptAside;
  }

  /**
   * Writes the stored text again as it is, when the stored file was removed since (a cleanup or
   * a synchronising program): only an empty patch travels, and the program writes nothing when
   * the file is still there.
   */
  private async storeAgainIfRemoved(): Promise<void> {
    const saved = this.lastSaved;
    if (saved === "" || this.queue === undefined) return;
    const expected = this.queue.knownRevision(saved) ?? (await this.hash(saved));
    await this.options.store.write(saved, expected, {
      text: saved,
      patch: { at: 0, remove: 0, insert: "" },
    });
  }

  /** The queue's writer: the patch between the two states, when it has both. */
  private writeText(
    text: string,
    expected: string | null,
    saved: string,
    states: { text?: object; saved?: object },
  ): Promise<unknown> {
    const patch =
      states.text !== undefined && states.saved !== undefined
        ? patchBetween(states.saved as StoredWorkspace, states.text as StoredWorkspace)
        : undefined;
    return this.options.store.write(text, expected, { text: saved, patch });
  }

  private setBase(text: string, state?: StoredWorkspace): void {
    this.baseText = text;
    this.baseState = state;
  }

  /** Whether the state writes the text the page counts as unchanged. */
  private matchesBase(state: StoredWorkspace): boolean {
    return this.baseState !== undefined
      ? sameText(state, this.baseState)
      : encodeWorkspace(state) === this.baseText;
  }

  private afterSave(saved: string, savedState: object | undefined): void {
    this.lastSaved = saved;
    this.setBase(saved, savedState as StoredWorkspace | undefined);
    this.saveFailures = 0;
    this.failureShown = undefined;
    const status = this.matchesBase(this.current.state) ? "saved" : "saving";
    if (this.current.savingEnabled) this.publish({ status });
  }

  /** Makes a new state current; saving follows on its own. */
  update(next: StoredWorkspace | ((state: StoredWorkspace) => StoredWorkspace)): void {
    const previous = this.current.state;
    const state = typeof next === "function" ? next(previous) : next;
    if (state === previous) return;
    this.publish({ state });
    this.autosave();
    if (previous.settings.localRetentionDays !== state.settings.localRetentionDays)
      this.onRetentionChange();
  }

  private autosave(): void {
    if (!this.current.loaded || !this.current.savingEnabled) return;
    const now = Date.now();
    const quick = now - this.lastChange < AUTOSAVE_DELAY_MS;
    this.lastChange = now;
    if (!quick && this.matchesBase(this.current.state)) {
      this.cancelTimer();
      this.publish({ status: "saved" });
      return;
    }
    this.publish({ status: "saving" });
    this.cancelTimer();
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.saveLater();
    }, AUTOSAVE_DELAY_MS);
  }

  private cancelTimer(): void {
    if (this.timer !== undefined) clearTimeout(this.timer);
    this.timer = undefined;
  }

  /**
   * Writes the state within `ms` even while changes keep coming, as they do while an answer
   * streams: the autosave waits for a pause, which a stream does not make. A write already due
   * takes the newer changes along, so this writes at most once per `ms`.
   */
  saveWithin(ms: number): void {
    if (!this.current.loaded || !this.current.savingEnabled || this.deadline !== undefined) return;
    this.deadline = setTimeout(() => {
      this.deadline = undefined;
      void this.saveLater();
    }, ms);
  }

  private async saveLater(): Promise<void> {
    if (!this.current.savingEnabled || this.queue === undefined) return;
    if (this.matchesBase(this.current.state)) {
      this.publish({ status: "saved" });
      return;
    }
    try {
      await this.queue.enqueue(encodeWorkspace(this.current.state), this.current.state);
    } catch (failure) {
      await this.saveFailed(failure);
    }
  }

  private async saveFailed(failure: unknown): Promise<void> {
    if (isChangedOutside(failure)) {
      this.stopSaving(localized(PERSISTENCE_TEXTS.changedOutside), true);
    } else if (isConflict(failure)) {
      try {
        if (!(await this.mergeStored())) this.stopSaving();
      } catch (readFailure) {
        this.writeFailed(readFailure);
      }
    } else {
      this.writeFailed(failure);
    }
  }

  /**
   * A write, or the read before a merge, failed: the page says why (once per reason in a run of
   * failures; the status for as long as it lasts). A reason that may pass is tried again later;
   * any other waits for the student's next change, which saves anew, so what is not stored stays
   * in the page and is said to be unsaved meanwhile.
   */
  private writeFailed(failure: unknown, shown = false): void {
    this.saveFailures += 1;
    this.publish({ status: "error" });
    const passes = failurePasses(failure);
    const reason = passes ? retriedErrorText(failure) : errorText(failure);
    if (reason !== this.failureShown && !shown) this.options.onError?.(reason);
    this.failureShown = reason;
    if (!passes || this.retryTimer !== undefined || this.disposed) return;
    this.retryTimer = setTimeout(() => {
      this.retryTimer = undefined;
      if (this.current.status !== "error" || this.disposed) return;
      // A write that met the other window's save paused the queue: only a merge writes again.
      if (this.inConflict) void this.resumeAfterConflict();
      else if (this.queue?.isPaused) void this.saveFailed(CONFLICT_MET);
      else void this.saveLater();
    }, retryDelay(this.saveFailures));
  }

  private async resumeAfterConflict(): Promise<void> {
    try {
      await this.mergeStored(true);
    } catch (failure) {
      this.writeFailed(failure);
    }
  }

  private stopSaving(
    text: string = localized(PERSISTENCE_TEXTS.conflict),
    changedOutside = this.current.changedOutside,
  ): void {
    this.inConflict = true;
    this.cancelTimer();
    this.queue?.pause();
    this.publish({ savingEnabled: false, status: "conflict", changedOutside });
    this.options.onError?.(text);
  }

  /** What stopped saving, said again. */
  private conflictText(): string {
    return localized(
      this.current.changedOutside ? PERSISTENCE_TEXTS.changedOutside : PERSISTENCE_TEXTS.conflict,
    );
  }

  /** Puts the state on disk before resolving, for changes that must not wait for autosave. */
  async saveNow(next?: StoredWorkspace): Promise<void> {
    if (next !== undefined && next !== this.current.state) this.publish({ state: next });
    this.publish({ status: "saving" });
    if (this.inConflict && !(await this.mergeStored(true))) {
      this.publish({ status: "conflict" });
      throw new Error(localized(PERSISTENCE_TEXTS.paused));
    }
    if (!this.current.savingEnabled || this.queue === undefined)
      throw new Error(localized(PERSISTENCE_TEXTS.paused));
    const queue = this.queue;
    // The other window may have saved first: its additions are joined with this window's and
    // the joined state is written in the next round.
    for (let round = 1; ; round += 1) {
      this.cancelTimer();
      const state = this.current.state;
      try {
        await queue.enqueue(encodeWorkspace(state), state);
      } catch (failure) {
        if (isChangedOutside(failure)) {
          if (!this.inConflict) this.stopSaving(localized(PERSISTENCE_TEXTS.changedOutside), true);
          throw failure;
        }
        if (!isConflict(failure)) {
          // The caller says why; the change is still saved once writing works again.
          this.writeFailed(failure, true);
          throw failure;
        }
        let merged: boolean;
        try {
          merged = round < SAVE_NOW_ROUNDS && (await this.mergeStored());
        } catch (readFailure) {
          // The read before the merge failed: no conflict. Tried again like a failed write,
          // or the queue, paused by the conflict, would never write this change.
          this.writeFailed(readFailure, true);
          throw readFailure;
        }
        if (merged) continue;
        if (!this.inConflict) this.stopSaving();
        throw failure;
      }
      if (this.matchesBase(state)) break;
      // Not written: a take-over or merge held the queue. Once it is done, the newest state
      // (this change included) is what must be on disk.
      await this.merging;
      if (this.matchesBase(this.current.state)) break;
      if (round >= SAVE_NOW_ROUNDS || !this.current.savingEnabled)
        throw new Error(localized(PERSISTENCE_TEXTS.notYetSaved));
    }
    this.publish({ status: "saved" });
  }

  /**
   * Registers how a field hands what the student typed to the state, as it does when it is
   * left; returns the unregister. The flush runs every registered one before it writes, so
   * nothing typed is lost when the program ends with the field still focused.
   */
  commitBeforeFlush(commit: () => void): () => void {
    const entry = () => commit();
    this.fieldCommits.add(entry);
    return () => this.fieldCommits.delete(entry);
  }

  private commitFields(): void {
    for (const commit of [...this.fieldCommits]) {
      try {
        commit();
      } catch (failure) {
        // The field keeps its text; what the others hold is still written.
        this.showError(failure);
      }
    }
  }

  /**
   * Writes what the page holds and has not written yet at once, without the autosave delay: the
   * program is about to end. What fields still hold is handed to the state first. Resolves once
   * that write (and one already under way) is done or failed, with whether everything the page
   * holds is stored now; never rejects. A page that never loaded holds nothing of its own.
   */
  async flushNow(): Promise<boolean> {
    this.commitFields();
    if (!this.current.loaded) return true;
    for (let round = 0; round < FLUSH_ROUNDS; round += 1) {
      if (this.current.changedOutside) break;
      this.cancelTimer();
      await this.saveLater();
      // A merge with the other window's save writes the joined state after it.
      await this.merging;
      if (!this.current.savingEnabled || this.queue === undefined) break;
      if (this.matchesBase(this.current.state)) {
        // A stored file removed meanwhile is written again: nothing the student sees is lost.
        try {
          await this.storeAgainIfRemoved();
        } catch (failure) {
          if (isChangedOutside(failure)) this.publish({ changedOutside: true });
        }
        if (!this.current.changedOutside) return true;
        break;
      }
    }
    // Another program put its copy in place and the student did not choose: what they see is
    // kept as the stored workspace and the other copy set aside (the next start says where).
    if (this.canKeepMine()) {
      try {
        await this.keepMine(true);
        return true;
      } catch {
        return false;
      }
    }
    // The bar leaves that to the workspace window; only changes of its own can be unsaved.
    return this.matchesBase(this.current.state);
  }

  /** Listens for saves of the other window and for whether it can save; returns the unsubscribe. */
  listen(): Unlisten {
    const stopSignal = this.signal.listen((otherUnsaved) => {
      if (!this.disposed && otherUnsaved !== this.current.otherUnsaved)
        this.publish({ otherUnsaved });
    });
    const stopSaves = subscribeNative("tavro:workspace-updated", (payload) => {
      this.otherWindowSavedSoon(payload);
    });
    // The program waits for this page's word before it ends (a bounded wait); a failed write is
    // said, so the end is not taken for a saved one.
    const stopFlush = subscribeNative(FLUSH_EVENT, () => {
      this.hooks.programEnding();
      void this.flushNow().then((written) =>
        invokeNative(FLUSHED_COMMAND, { written }).catch(() => undefined),
      );
    });
    return () => {
      stopSignal();
      stopSaves();
      stopFlush();
    };
  }

  /**
   * Takes over the other window's save: at once, but while that window streams an answer only
   * once the spacing since the last take-over has passed, then the newest of the saves that
   * came meanwhile.
   */
  otherWindowSavedSoon(payload: unknown): void {
    const label = (payload as { windowLabel?: unknown } | null)?.windowLabel;
    if (label === this.options.windowLabel || this.disposed) return;
    this.takeOverWaiting = payload ?? {};
    if (this.takeOverRunning || this.takeOverTimer !== undefined) return;
    const wait = this.otherStreaming ? this.lastTakeOver + TAKE_OVER_SPACING_MS - Date.now() : 0;
    if (wait <= 0) {
      void this.takeOverWaitingSave();
      return;
    }
    this.takeOverTimer = setTimeout(() => {
      this.takeOverTimer = undefined;
      void this.takeOverWaitingSave();
    }, wait);
  }

  private async takeOverWaitingSave(): Promise<void> {
    const payload = this.takeOverWaiting;
    if (payload === undefined || this.disposed) return;
    this.takeOverWaiting = undefined;
    this.takeOverRunning = true;
    this.lastTakeOver = Date.now();
    const before = this.current.state;
    try {
      await this.otherWindowSaved(payload);
      this.otherStreaming = answerGrew(before, this.current.state);
    } finally {
      this.takeOverRunning = false;
      if (this.takeOverWaiting !== undefined) this.otherWindowSavedSoon(this.takeOverWaiting);
    }
  }

  async otherWindowSaved(payload: unknown): Promise<void> {
    const label = (payload as { windowLabel?: unknown } | null)?.windowLabel;
    if (label !== this.options.windowLabel && this.gaveUp && !this.current.loaded) {
      // The other window made the stored workspace usable again (it started afresh).
      this.gaveUp = false;
      await this.load();
      return;
    }
    if (label === this.options.windowLabel || !this.current.loaded || this.queue === undefined)
      return;
    if (this.inConflict) {
      // Still stopped: said again, so the student sees it where they are working now.
      try {
        if (!(await this.mergeStored(true))) this.options.onError?.(this.conflictText());
      } catch (failure) {
        this.writeFailed(failure);
      }
      return;
    }
    if (!this.current.savingEnabled) return;
    const held = this.lastSaved;
    let stored: string | null;
    let read: StoredChanges | null = null;
    try {
      const store = this.options.store;
      if (store.readSince !== undefined) {
        // Only what changed since the text this page holds, when the store still knows it; the
        // text's revision is hashed here once, rather than reading the whole text again.
        const since =
          this.queue.knownRevision(held) ?? (held === "" ? null : await this.hash(held));
        read = await store.readSince(since, held);
        stored = read?.text ?? null;
      } else {
        stored = await store.read();
      }
    } catch (failure) {
      this.showError(failure);
      return;
    }
    if (stored === null || stored === this.lastSaved) return;
    const mine = encodeWorkspace(this.current.state);
    // Still the state taken over last, with nothing of its own since: no need to compare tens of
    // megabytes to know it holds no changes of its own.
    const untouched = this.current.state === this.takenOver && this.baseState === this.takenOver;
    if (
      this.hooks.editorInvalid() ||
      (!untouched && !this.matchesBase(this.current.state) && mine !== stored)
    ) {
      try {
        if (!(await this.mergeStored())) this.stopSaving();
      } catch (failure) {
        this.writeFailed(failure);
      }
      return;
    }
    let parsed: StoredWorkspace;
    try {
      // Only what changed is read when the page still holds the state it took over last.
      parsed =
        read?.changed !== undefined && untouched && mine.length === held.length
          ? parseStoredPatched(this.current.state, stored, read.changed)
          : parseStoredWorkspace(stored);
    } catch (failure) {
      this.publish({ status: "error" });
      this.showError(failure);
      return;
    }
    await this.queue.reset(stored, read?.revision);
    this.lastSaved = stored;
    this.setBase(stored);
    const now = encodeWorkspace(this.current.state);
    if (this.hooks.editorInvalid() || (now !== mine && now !== stored)) {
      this.stopSaving(localized(PERSISTENCE_TEXTS.changedWhileLoading));
      return;
    }
    this.cancelTimer();
    // Additions still running go on: they add to the state taken here and are saved on top.
    if (mine !== stored) this.publish({ state: parsed });
    // What it holds now is what is stored (a text read again writes as it was read).
    this.setBase(stored, this.current.state);
    this.takenOver = this.current.state;
    this.publish({ status: "saved" });
  }

  /**
   * Takes the stored state with this window's changes merged in (see mergeWorkspaces) and
   * saves that. Returns false for a real conflict; the caller then stops saving. A failed read
   * rejects: it is no conflict.
   */
  private mergeStored(resume = false): Promise<boolean> {
    const mergesBefore = this.merges;
    const attempt = this.merging.then(() => this.mergeStoredNow(mergesBefore, resume));
    this.merging = attempt.catch(() => {});
    return attempt;
  }

  private async mergeStoredNow(mergesBefore: number, resume: boolean): Promise<boolean> {
    // Resuming after a conflict: a merge queued before this one may have resumed already.
    if (resume && !this.inConflict) return this.current.savingEnabled;
    // What another program put there did not grow from this page's base: merged, its missing
    // entries would count as removed. Only the student's choice ends this.
    if (this.current.changedOutside) return false;
    const allowed = resume ? this.current.loaded : this.current.savingEnabled;
    if (!allowed || this.queue === undefined || this.hooks.editorInvalid()) return false;
    const baseText = this.baseText;
    const baseState = this.baseState;
    // A failed read is no conflict: it goes to the caller, which tries again later.
    const stored = await this.options.store.read();
    if (stored === null) return false;
    let base: StoredWorkspace;
    let theirs: StoredWorkspace;
    try {
      // A merge queued before this one may have taken this text already and saved on top.
      if (stored === baseText && !resume) return this.merges !== mergesBefore;
      base = parseStoredWorkspace(baseText);
      theirs = parseStoredWorkspace(stored);
    } catch {
      return false;
    }
    if (mergeWorkspaces(base, theirs, this.current.state) === null) return false;
    const lastSaved = this.lastSaved;
    await this.queue.reset(stored);
    // Typing goes on while the queue resets; the newest state is the one carried over.
    const merged = this.hooks.editorInvalid()
      ? null
      : mergeWorkspaces(base, theirs, this.current.state);
    if (merged === null) {
      // Nothing was taken: the base stays, and the queue, running again after its reset,
      // must not write the unmerged state.
      this.queue.pause();
      this.lastSaved = lastSaved;
      this.setBase(baseText, baseState);
      return false;
    }
    this.lastSaved = stored;
    this.setBase(stored);
    this.merges += 1;
    this.inConflict = false;
    this.cancelTimer();
    this.publish({ state: merged, status: "saving", savingEnabled: true });
    void this.saveLater();
    return true;
  }

  /**
   * Takes a stored text the page has not heard of as its state, when that loses nothing: saving
   * runs and the page holds no change of its own. Returns whether it did.
   */
  async takeStored(stored: string): Promise<boolean> {
    if (!this.current.loaded || !this.current.savingEnabled || this.queue === undefined)
      return false;
    const mine = this.current.state;
    if (!this.matchesBase(mine)) return false;
    const parsed = parseStoredWorkspace(stored);
    await this.queue.reset(stored);
    this.lastSaved = stored;
    this.setBase(stored);
    // A change made while the queue was reset is newer; it saves over the stored text.
    if (!sameText(this.current.state, mine)) return false;
    this.cancelTimer();
    this.publish({ state: parsed, status: "saved" });
    return true;
  }

  /** The way out of a conflict: the stored state replaces this page's own. */
  async loadCurrentState(): Promise<void> {
    this.hooks.stopTask();
    this.hooks.abandonIntakes();
    this.cancelTimer();
    this.queue?.pause();
    const stored = await this.options.store.read();
    const state =
      stored === null ? emptyWorkspace(this.current.state.settings) : parseStoredWorkspace(stored);
    // Nothing stored: the next save must expect nothing, or it would meet a conflict forever.
    const saved = stored ?? "";
    if (this.queue === undefined) {
      this.queue = new WorkspaceSaveQueue(
        saved,
        (data, expected, saved, states) => this.writeText(data, expected, saved, states),
        this.hash,
        (text, state) => this.afterSave(text, state),
        sameStateText,
      );
    } else {
      await this.queue.reset(saved);
    }
    this.lastSaved = saved;
    this.setBase(stored ?? encodeWorkspace(state), stored === null ? state : undefined);
    this.inConflict = false;
    this.hooks.markEditorValid();
    this.publish({
      state,
      loaded: true,
      savingEnabled: true,
      status: "saved",
      changedOutside: false,
    });
    this.showNotice(localized(PERSISTENCE_TEXTS.currentLoaded));
  }

  /** Removes expired content and saves at once; skipped while other work holds the state. */
  async runRetention(now = Date.now()): Promise<boolean> {
    if (!this.current.loaded || !this.current.savingEnabled) return false;
    if (this.hooks.taskRunning() || this.hooks.pendingIntakes() > 0 || this.hooks.editorInvalid())
      return false;
    const state = this.current.state;
    const pruned = pruneExpiredContent(state, state.settings.localRetentionDays, now);
    if (pruned === state) return false;
    try {
      await this.saveNow(pruned);
    } catch (failure) {
      if (!isConflict(failure) && !isChangedOutside(failure)) this.showError(failure);
      return true;
    }
    this.showNotice(localized(PERSISTENCE_TEXTS.pruned));
    return true;
  }

  private onRetentionChange(): void {
    if (!this.current.loaded || this.disposed) return;
    if (this.retentionTimer === undefined) {
      this.retentionTimer = setInterval(() => void this.runRetention(), RETENTION_INTERVAL_MS);
    }
    void this.runRetention();
  }

  dispose(): void {
    if (this.announced) this.signal.announce(false);
    this.disposed = true;
    this.signal.close();
    this.cancelTimer();
    if (this.deadline !== undefined) clearTimeout(this.deadline);
    this.deadline = undefined;
    if (this.retryTimer !== undefined) clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    if (this.takeOverTimer !== undefined) clearTimeout(this.takeOverTimer);
    this.takeOverTimer = undefined;
    this.wake?.();
    if (this.retentionTimer !== undefined) clearInterval(this.retentionTimer);
    this.retentionTimer = undefined;
    this.listeners.clear();
  }
}
