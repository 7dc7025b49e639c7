import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HitRegionReporter } from "./hitRegionReporter";

const A = [{ x: 52, y: 0, width: 216, height: 28 }];
const B = [{ x: 2, y: 0, width: 316, height: 216 }];

function deferred() {
  let resolve!: () => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<void>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe("HitRegionReporter", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("coalesces updates within 80 ms and sends a repeated list once", async () => {
    const send = vi.fn(() => Promise.resolve());
    const reporter = new HitRegionReporter(send, vi.fn());
    reporter.update(B);
    reporter.update(A);
    await vi.advanceTimersByTimeAsync(79);
    expect(send).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(send.mock.calls).toEqual([[A]]);
    reporter.update(A);
    reporter.update(A, true);
    await vi.advanceTimersByTimeAsync(200);
    expect(send).toHaveBeenCalledTimes(1);
  });

  it("sends a forced change at once and keeps one call in flight", async () => {
    const first = deferred();
    const send = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue(undefined);
    const reporter = new HitRegionReporter(send, vi.fn());
    reporter.update(B, true);
    expect(send.mock.calls).toEqual([[B]]);
    reporter.update(A, true);
    await vi.advanceTimersByTimeAsync(500);
    expect(send).toHaveBeenCalledTimes(1);
    first.resolve();
    await vi.advanceTimersByTimeAsync(80);
    expect(send.mock.calls).toEqual([[B], [A]]);
  });

  it("reports a refused list once and sends it again only after another list", async () => {
    const failure = { code: "WIDGET_REGION_INVALID", message: "ungültig" };
    const send = vi.fn().mockRejectedValueOnce(failure).mockResolvedValue(undefined);
    const onFailure = vi.fn();
    const reporter = new HitRegionReporter(send, onFailure);
    reporter.update(A, true);
    await vi.advanceTimersByTimeAsync(0);
    expect(onFailure).toHaveBeenCalledWith(failure);
    reporter.update(A, true);
    reporter.update(A);
    await vi.advanceTimersByTimeAsync(200);
    expect(send).toHaveBeenCalledTimes(1);
    reporter.update(B);
    reporter.update(A);
    await vi.advanceTimersByTimeAsync(80);
    expect(send.mock.calls).toEqual([[A], [A]]);
    expect(onFailure).toHaveBeenCalledTimes(1);
  });

  it("sends the list again after the program set the region itself", async () => {
    const send = vi.fn(() => Promise.resolve());
    const reporter = new HitRegionReporter(send, vi.fn());
    reporter.resync();
    expect(send).not.toHaveBeenCalled(); // nothing known yet
    reporter.update(B, true);
    await vi.advanceTimersByTimeAsync(0);
    reporter.resync();
    await vi.advanceTimersByTimeAsync(0);
    expect(send.mock.calls).toEqual([[B], [B]]);
    // A list once refused goes out again too: the program's region replaced it.
    send.mockRejectedValueOnce(new Error("refused"));
    reporter.update(A, true);
    await vi.advanceTimersByTimeAsync(0);
    reporter.resync();
    await vi.advanceTimersByTimeAsync(0);
    expect(send.mock.calls).toEqual([[B], [B], [A], [A]]);
  });

  it("does not trust a call answered after the program set the region", async () => {
    const first = deferred();
    const send = vi.fn().mockReturnValueOnce(first.promise).mockResolvedValue(undefined);
    const reporter = new HitRegionReporter(send, vi.fn());
    reporter.update(B, true);
    reporter.resync(); // the program's region may have come after the call above
    first.resolve();
    await vi.advanceTimersByTimeAsync(80);
    expect(send.mock.calls).toEqual([[B], [B]]);
    await vi.advanceTimersByTimeAsync(200);
    expect(send).toHaveBeenCalledTimes(2);
  });

  it("ignores empty lists and everything after dispose", async () => {
    const send = vi.fn(() => Promise.resolve());
    const reporter = new HitRegionReporter(send, vi.fn());
    reporter.update([{ x: 0, y: 0, width: 0, height: 0 }], true);
    reporter.update(A);
    reporter.dispose();
    reporter.update(B, true);
    await vi.advanceTimersByTimeAsync(200);
    expect(send).not.toHaveBeenCalled();
  });
});
