import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { AddResult } from "../../sources/intake";
import { DropFlow, type DropFlowState } from "./dropFlow";

const ADDED: AddResult = { name: "a.pdf", kind: "files", added: 1, sourceIds: ["1"] };

function flow(overrides: Partial<ConstructorParameters<typeof DropFlow>[0]> = {}) {
  const phases: string[] = [];
  const hooks = {
    onChange: (state: DropFlowState) => {
      if (phases.at(-1) !== state.phase) phases.push(state.phase);
    },
    defaultPoint: () => ({ x: 268, y: 120 }),
    onError: vi.fn(),
    onReceived: vi.fn(),
    onGrab: vi.fn(),
    afterAccepted: vi.fn(),
    ...overrides,
  };
  return { drop: new DropFlow(hooks), phases, hooks };
}

const after = (ms: number, value?: AddResult) =>
  new Promise<AddResult | undefined>((resolve) => setTimeout(() => resolve(value), ms));

describe("the drop flow", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    setLanguage("en");
  });
  afterEach(() => vi.useRealTimers());

  it("keeps an animated add in receiving for 1,250 ms, then accepts for 650 ms", async () => {
    const { drop, phases, hooks } = flow();
    void drop.take(() => after(200, ADDED));
    expect(drop.state).toMatchObject({ phase: "receiving", busy: true });
    expect(hooks.onGrab).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1_249);
    expect(drop.state.phase).toBe("receiving");
    await vi.advanceTimersByTimeAsync(1);
    expect(drop.state).toMatchObject({ phase: "accepted", message: "Got it! What shall I do?" });
    await vi.advanceTimersByTimeAsync(649);
    expect(hooks.onReceived).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(hooks.onReceived).toHaveBeenCalledWith(ADDED);
    expect(hooks.afterAccepted).toHaveBeenCalled();
    expect(drop.state).toMatchObject({ phase: "idle", busy: false });
    expect(phases).toEqual(["receiving", "accepted", "idle"]);
  });

  it("waits only 300 ms for an add that is not animated, and says when it had it already", async () => {
    const { drop, hooks } = flow();
    void drop.take(() => after(10, { ...ADDED, added: 0 }), false);
    expect(hooks.onGrab).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(300);
    expect(drop.state).toMatchObject({ phase: "accepted", message: "Already have it!" });
  });

  it("fails after 45 s with the time-out message and ignores the late result", async () => {
    const { drop, hooks } = flow();
    void drop.take(() => after(60_000, ADDED));
    await vi.advanceTimersByTimeAsync(44_999);
    expect(drop.state.phase).toBe("receiving");
    await vi.advanceTimersByTimeAsync(1);
    expect(drop.state).toMatchObject({
      phase: "error",
      message: "That took too long. Please try again.",
    });
    expect(hooks.onError).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(4_500);
    expect(drop.state).toMatchObject({ phase: "idle", busy: false });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(hooks.onReceived).not.toHaveBeenCalled();
    expect(drop.state.phase).toBe("idle");
  });

  it("cuts a failure message to 90 characters and falls back when there is none", async () => {
    const { drop } = flow();
    void drop.take(() => Promise.reject(new Error("x".repeat(120))), false);
    await vi.advanceTimersByTimeAsync(300);
    expect(drop.state.message).toBe("x".repeat(90));
    await vi.advanceTimersByTimeAsync(4_500);
    void drop.take(() => Promise.reject(new Error("")), false);
    await vi.advanceTimersByTimeAsync(300);
    expect(drop.state.message).toBe("I couldn't take that.");
  });

  it("ignores a second take and previews while busy, and goes idle on a cancelled add", async () => {
    const { drop } = flow();
    const second = vi.fn(() => Promise.resolve(ADDED));
    void drop.take(() => after(100, undefined));
    void drop.take(second);
    drop.preview({ x: 1, y: 1 }, true);
    expect(second).not.toHaveBeenCalled();
    expect(drop.state.phase).toBe("receiving");
    await vi.advanceTimersByTimeAsync(1_250);
    expect(drop.state).toMatchObject({ phase: "idle", busy: false });
  });

  it("clears a preview without a native drag signal after 1,200 ms unless renewed", async () => {
    const { drop } = flow();
    drop.preview(undefined, true);
    expect(drop.state).toMatchObject({ phase: "preview", point: { x: 268, y: 120 } });
    await vi.advanceTimersByTimeAsync(1_000);
    drop.preview({ x: 10, y: 20 }, true);
    await vi.advanceTimersByTimeAsync(1_199);
    expect(drop.state).toMatchObject({ phase: "preview", point: { x: 10, y: 20 } });
    await vi.advanceTimersByTimeAsync(1);
    expect(drop.state).toMatchObject({ phase: "idle", point: undefined });
    drop.preview({ x: 5, y: 5 }, false);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(drop.state.phase).toBe("preview");
  });
});
