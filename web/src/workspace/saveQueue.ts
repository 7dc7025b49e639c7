// Serial writing of the workspace text with the optimistic revision of the draft store: one
// write at a time, the newest text wins, and a conflict stops writing until the page resets.

export type WorkspaceWriter = (text: string, expectedHash: string | null) => Promise<unknown>;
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

export class WorkspaceSaveQueue {
  private saved: string;
  private latest: string;
  private chain: Promise<void> = Promise.resolve();
  private paused = false;
  private hashed: { text: string; hash: string } | undefined;

  constructor(
    savedText: string,
    private readonly write: WorkspaceWriter,
    private readonly hash: TextHasher,
    private readonly onSaved: (text: string) => void = () => {},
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

  /** Records the text as the newest and writes it in turn; resolves once its turn is over. */
  enqueue(text: string): Promise<void> {
    this.latest = text;
    const job = this.chain.then(() => this.writeLatest());
    this.chain = job.catch(() => {});
    return job;
  }

  pause(): void {
    this.paused = true;
  }

  /** Waits for pending writes, then takes the text as both saved and newest, and resumes. */
  async reset(text: string): Promise<void> {
    this.paused = true;
    await this.chain;
    this.saved = text;
    this.latest = text;
    this.paused = false;
  }

  private async expectedHash(): Promise<string | null> {
    if (this.saved === "") return null;
    if (this.hashed?.text === this.saved) return this.hashed.hash;
    const hash = await this.hash(this.saved);
    this.hashed = { text: this.saved, hash };
    return hash;
  }

  private async writeLatest(): Promise<void> {
    if (this.paused || this.latest === this.saved) return;
    const text = this.latest;
    try {
      const revision = await this.write(text, await this.expectedHash());
      if (typeof revision === "string" && REVISION.test(revision))
        this.hashed = { text, hash: revision };
    } catch (failure) {
      if (isConflict(failure)) this.paused = true;
      throw failure;
    }
    this.saved = text;
    this.onSaved(text);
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
