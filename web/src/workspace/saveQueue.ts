// Serial writing of the workspace text with the optimistic revision of the draft store: one
// write at a time, the newest text wins, and a conflict stops writing until the page resets.

/**
 * Writes `text` over the stored `savedText`, whose revision is `expectedHash`; each text comes
 * with the state it was written from, when it was given one.
 */
export type WorkspaceWriter = (
  text: string,
  expectedHash: string | null,
  savedText: string,
  states: { text?: object; saved?: object },
) => Promise<unknown>;
export type TextHasher = (text: string) => Promise<string>;

const REVISION = /^[0-9a-f]{64}$/;

export function isConflict(failure: unknown): boolean {
  if (typeof failure === "string") return failure.includes("WORKSPACE_CONFLICT");
  if (failure instanceof Error && failure.message.includes("WORKSPACE_CONFLICT")) return true;
  try {
    return JSON.stringify(failure)?.includes("WORKSPACE_CONFLICT") ?? false;
  } catch {
    return false;
  }
}

/**
 * Whether a write met a stored file that no window of Tavro wrote: another program changed,
 * replaced or removed it. Not a conflict to merge: the stored state did not grow from the page's.
 */
export function isChangedOutside(failure: unknown): boolean {
  return (
    typeof failure === "object" &&
    failure !== null &&
    (failure as { code?: unknown }).code === "WORKSPACE_CHANGED_OUTSIDE"
  );
}

export class WorkspaceSaveQueue {
  private saved: string;
  private latest: string;
  // The states the texts were written from, when given.
  private savedState: object | undefined;
  private latestState: object | undefined;
  private chain: Promise<void> = Promise.resolve();
  private paused = false;
  private hashed: { text: string; hash: string } | undefined;

  constructor(
    savedText: string,
    private readonly write: WorkspaceWriter,
    private readonly hash: TextHasher,
    private readonly onSaved: (text: string, state: object | undefined) => void = () => {},
    /** Whether two states write the same text, told without comparing the texts. */
    private readonly sameText?: (one: object, other: object) => boolean,
  ) {
    this.saved = savedText;
    this.latest = savedText;
  }

  get savedText(): string {
    return this.saved;
  }

  get isPaused(): boolean {
    return this.paused;
  }

  /**
   * Records the text (written from `state`) as the newest and writes it in turn; resolves once
   * its turn is over.
   */
  enqueue(text: string, state?: object): Promise<void> {
    this.latest = text;
    this.latestState = state;
    const job = this.chain.then(() => this.writeLatest());
    this.chain = job.catch(() => {});
    return job;
  }

  pause(): void {
    this.paused = true;
  }

  /**
   * Waits for pending writes, then takes the text as both saved and newest, and resumes. The
   * text's revision, when known, spares hashing it before the next write.
   */
  async reset(text: string, revision?: string): Promise<void> {
    this.paused = true;
    await this.chain;
    this.saved = text;
    this.latest = text;
    this.savedState = undefined;
    this.latestState = undefined;
    if (revision !== undefined && REVISION.test(revision)) this.hashed = { text, hash: revision };
    this.paused = false;
  }

  /** The revision of `text` when it is the saved text and its revision is known without hashing. */
  knownRevision(text: string): string | undefined {
    return this.hashed !== undefined && this.hashed.text === text ? this.hashed.hash : undefined;
  }

  private async expectedHash(): Promise<string | null> {
    if (this.saved === "") return null;
    if (this.hashed?.text === this.saved) return this.hashed.hash;
    const hash = await this.hash(this.saved);
    this.hashed = { text: this.saved, hash };
    return hash;
  }

  /**
   * Whether the newest text is the saved one. Told by the states they were written from where
   * both are known: comparing two texts of tens of megabytes that are not the same object makes
   * the page build each into one flat string first, a quarter of a second on its main thread.
   */
  private latestIsSaved(): boolean {
    const { latestState, savedState } = this;
    if (latestState === undefined || savedState === undefined || this.sameText === undefined)
      return this.latest === this.saved;
    return this.sameText(latestState, savedState);
  }

  private async writeLatest(): Promise<void> {
    if (this.paused || this.latestIsSaved()) return;
    const text = this.latest;
    const state = this.latestState;
    try {
      const revision = await this.write(text, await this.expectedHash(), this.saved, {
        text: state,
        saved: this.savedState,
      });
      if (typeof revision === "string" && REVISION.test(revision))
        this.hashed = { text, hash: revision };
    } catch (failure) {
      if (isConflict(failure) || isChangedOutside(failure)) this.paused = true;
      throw failure;
    }
    this.saved = text;
    this.savedState = state;
    this.onSaved(text, state);
  }
}

/** Runs jobs strictly one after another; a failed job does not hold up the next. */
export class SerialQueue {
  private chain: Promise<unknown> = Promise.resolve();

  run<T>(job: () => Promise<T> | T): Promise<T> {
    const result = this.chain.then(job);
    this.chain = result.catch(() => {});
    return result;
  }
}
