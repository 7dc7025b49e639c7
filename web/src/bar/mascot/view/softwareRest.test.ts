// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  frameMedian,
  isSoftwareRenderer,
  judgeRenderer,
  learnRenderer,
  resetLearnedRenderer,
} from "./rendererKind";
import { drawingFor, reasonState, useSoftwareRest } from "./softwareRest";

describe("software renderers", () => {
  it.each([
    ["llvmpipe (LLVM 15.0.6, 256 bits)", true],
    ["Mesa/X.org, llvmpipe (LLVM 19.1.7, 256 bits)", true],
    ["Google SwiftShader", true],
    ["ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero)), SwiftShader driver)", true],
    ["softpipe", true],
    ["Software Rasterizer", true],
    ["Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false],
    ["AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false],
    ["Apple GPU", false],
    ["", false],
    [null, false],
  ])("%j draws on the main processor: %s", (name, software) => {
    expect(isSoftwareRenderer(name)).toBe(software);
  });
});

describe("which renderer the page judges it has", () => {
  // Finished frames: shader builds make the first ones slow on any renderer.
  const gpu = [220, 90, 3, 2, 2, 3, 2, 2, 4, 2];
  const software = [900, 300, 31, 28, 30, 29, 33, 27, 30, 35];
  const borderline = [100, 100, 14, 14, 14, 14, 14, 14, 14, 14];

  it.each([
    ["told software", "software", undefined, "software"],
    ["told software, whatever its frames", "software", gpu, "software"],
    ["told hardware", "hardware", undefined, "hardware"],
    ["told hardware, whatever its frames", "hardware", software, "hardware"],
    ["not told, no frames yet", undefined, undefined, "measuring"],
    ["not told, nine frames", undefined, software.slice(0, 9), "measuring"],
    ["not told, slow finished frames", undefined, software, "software"],
    ["not told, fast finished frames", undefined, gpu, "hardware"],
    ["not told, frames at the threshold", undefined, borderline, "hardware"],
  ] as const)("%s: %s", (_case, told, frames, judged) => {
    const median = frames === undefined ? undefined : frameMedian(frames);
    expect(judgeRenderer(told, median)).toBe(judged);
  });

  it("judges on the median of the first ten frames, not their mean or the later ones", () => {
    expect(frameMedian([1000, 1000, 1000, 1000, 2, 2, 2, 2, 2, 2])).toBe(2);
    expect(frameMedian([...Array<number>(10).fill(30), 1, 1, 1, 1, 1, 1])).toBe(30);
  });

  it("draws lean only on a software renderer, and times frames only while it does not know", () => {
    expect(drawingFor("software")).toEqual({
      software: true,
      measure: false,
      maxFrameRate: 12,
      antialias: false,
      dpr: 1,
    });
    expect(drawingFor("hardware")).toEqual({
      software: false,
      measure: false,
      maxFrameRate: undefined,
      antialias: true,
      dpr: [1, 2],
    });
    expect(drawingFor("measuring")).toMatchObject({ software: false, measure: true });
  });

  it("counts hover as no reason to move, and every other state as one", () => {
    expect(reasonState("hover")).toBe("idle");
    expect(reasonState("thinking")).toBe("thinking");
    expect(reasonState("sleeping")).toBe("sleeping");
  });
});

describe("a view's rest", () => {
  afterEach(() => {
    resetLearnedRenderer();
    vi.unstubAllGlobals();
  });

  // Idle moments the test hands out one by one.
  function stubIdle() {
    const waiting = new Map<number, () => void>();
    let next = 0;
    vi.stubGlobal("requestIdleCallback", (callback: () => void) => {
      waiting.set(++next, callback);
      return next;
    });
    vi.stubGlobal("cancelIdleCallback", (handle: number) => waiting.delete(handle));
    return waiting;
  }

  it("on a software renderer builds the view once the page is idle, resting and unseen", async () => {
    learnRenderer("software");
    const idle = stubIdle();
    const { result } = renderHook(() => useSoftwareRest("idle"));
    expect(result.current).toMatchObject({ resting: true, create: false });
    await vi.waitFor(() => expect(idle.size).toBe(1));
    expect(result.current.create).toBe(false);
    act(() => [...idle.values()][0]!());
    await vi.waitFor(() => expect(result.current.create).toBe(true));
    // Built, not shown: nothing moved yet.
    expect(result.current.resting).toBe(true);
  });

  it("asks for no idle moment on a graphics processor, nor after the view is gone", async () => {
    const idle = stubIdle();
    learnRenderer("hardware");
    renderHook(() => useSoftwareRest("idle")).unmount();
    resetLearnedRenderer();
    learnRenderer("software");
    const { unmount } = renderHook(() => useSoftwareRest("idle"));
    await vi.waitFor(() => expect(idle.size).toBe(1));
    unmount();
    expect(idle.size).toBe(0);
  });

  it("on a software renderer makes no 3-D view until a reason, then rests whenever it may", () => {
    learnRenderer("software");
    const { result, rerender } = renderHook(({ reason }) => useSoftwareRest(reason), {
      initialProps: { reason: "idle" },
    });
    expect(result.current).toMatchObject({ resting: true, create: false });
    act(() => result.current.stir());
    expect(result.current).toMatchObject({ resting: false, create: true });
    act(() => result.current.onRestChange(true));
    expect(result.current).toMatchObject({ resting: true, create: true });
    // A new state is a reason of its own.
    rerender({ reason: "thinking" });
    expect(result.current.resting).toBe(false);
  });

  it("while judging by frames draws at once, and learns software from slow finished frames", () => {
    const { result } = renderHook(() => useSoftwareRest("idle"));
    expect(result.current).toMatchObject({ judgement: "measuring", resting: false, create: true });
    act(() => result.current.onFrameTimes([40, 40, 30, 30, 30, 30, 30, 30, 30, 30]));
    expect(result.current.judgement).toBe("software");
    // Every view of the page knows it now.
    expect(renderHook(() => useSoftwareRest("idle")).result.current.judgement).toBe("software");
  });

  it("on a graphics processor never rests for calm, but a slow drawing rests until a reason", () => {
    learnRenderer("hardware");
    const { result } = renderHook(() => useSoftwareRest("idle"));
    act(() => result.current.onRestChange(true));
    expect(result.current).toMatchObject({ resting: false, create: true });
    act(() => result.current.onSlowDrawing());
    expect(result.current.resting).toBe(true);
    act(() => result.current.stir());
    expect(result.current.resting).toBe(false);
  });
});
