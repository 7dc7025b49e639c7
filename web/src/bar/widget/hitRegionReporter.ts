// Tells the native side where the bar takes the pointer. Updates within 80 ms go out as one
// call, at most one call is in flight, and a list the native side refused is not sent again
// until a different list was pending in between (so a broken list is reported once, not in a
// loop). When the program sets the bar's region itself (bringing the bar forward or showing it
// collapsed), what was sent before no longer holds: `resync` sends the widget's list again.
import { clipHitRegions, type Region } from "./geometry";

const COALESCE_MS = 80;

export class HitRegionReporter {
  private pending: Region[] | undefined;
  private pendingText = "";
  private lastSent = "";
  private lastFailed = "";
  private inFlight = false;
  private disposed = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  // Moves on at every resync: a call answered after one may have been overruled by the program.
  private generation = 0;

  constructor(
    private readonly send: (regions: Region[]) => Promise<unknown>,
    private readonly onFailure: (failure: unknown) => void,
  ) {}

  update(regions: readonly Region[], force = false): void {
    if (this.disposed) return;
    const clipped = clipHitRegions(regions);
    if (clipped.length === 0) return;
    const text = JSON.stringify(clipped);
    if (text !== this.pendingText) this.lastFailed = "";
    this.pending = clipped;
    this.pendingText = text;
    this.schedule(force && text !== this.lastSent);
  }

  /** The program replaced the region; the widget's list goes out again at once. */
  resync(): void {
    if (this.disposed) return;
    this.generation += 1;
    this.lastSent = "";
    this.lastFailed = "";
    this.schedule(true);
  }

  dispose(): void {
    this.disposed = true;
    clearTimeout(this.timer);
    this.timer = undefined;
  }

  private schedule(force: boolean): void {
    if (this.disposed || this.inFlight || this.pending === undefined) return;
    if (this.pendingText === this.lastSent || this.pendingText === this.lastFailed) return;
    if (force) {
      clearTimeout(this.timer);
      this.timer = undefined;
      void this.flush();
    } else if (this.timer === undefined) {
      this.timer = setTimeout(() => {
        this.timer = undefined;
        void this.flush();
      }, COALESCE_MS);
    }
  }

  private async flush(): Promise<void> {
    if (this.disposed || this.inFlight || this.pending === undefined) return;
    if (this.pendingText === this.lastSent || this.pendingText === this.lastFailed) return;
    const regions = this.pending.map((region) => ({ ...region }));
    const text = this.pendingText;
    const generation = this.generation;
    this.inFlight = true;
    try {
      await this.send(regions);
      if (generation === this.generation) this.lastSent = text;
    } catch (failure) {
      this.lastSent = "";
      this.lastFailed = text;
      if (!this.disposed) this.onFailure(failure);
    } finally {
      this.inFlight = false;
    }
    this.schedule(false);
  }
}
