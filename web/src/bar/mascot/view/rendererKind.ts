// Whether the page's WebGL draws on a graphics processor or on the main processor. The shell
// tells where it can (it asks the display's graphics stack once at start); elsewhere the first
// mascot view times its first frames, each finished with gl.finish() so the drawing itself is
// counted and not only the script that asks for it, and judges their median. What one view
// learns holds for every view of the page.
import { useSyncExternalStore } from "react";
import { nativeRenderer } from "../../../native/bridge";

export type RendererKind = "software" | "hardware";
/** "measuring": not known yet; the view draws as on a graphics processor and times frames. */
export type RendererJudgement = RendererKind | "measuring";

/** Frames timed before judging. */
export const FRAME_SAMPLE = 10;
/**
 * A finished frame of the mascot takes a graphics processor a few milliseconds; a software
 * renderer takes several times that, even spread over all cores.
 */
export const SOFTWARE_FRAME_MS = 14;

const SOFTWARE_NAMES = /llvmpipe|lavapipe|softpipe|swiftshader|software|swrast/i;

/** Whether a WebGL renderer name names a renderer that draws on the main processor. */
export function isSoftwareRenderer(name: string | null | undefined): boolean {
  return typeof name === "string" && SOFTWARE_NAMES.test(name);
}

/** The renderer's own name where the web view tells it, else the generic one. */
export function rendererName(context: WebGLRenderingContext | WebGL2RenderingContext): string {
  const info = context.getExtension("WEBGL_debug_renderer_info");
  const name: unknown = context.getParameter(
    info === null ? context.RENDERER : info.UNMASKED_RENDERER_WEBGL,
  );
  return typeof name === "string" ? name : "";
}

/** The median of the timed frames, or undefined until FRAME_SAMPLE of them are in. */
export function frameMedian(frames: readonly number[]): number | undefined {
  if (frames.length < FRAME_SAMPLE) return undefined;
  const sorted = frames.slice(0, FRAME_SAMPLE).sort((a, b) => a - b);
  const middle = FRAME_SAMPLE / 2;
  return (sorted[middle - 1]! + sorted[middle]!) / 2;
}

/** What the page makes of what it was told and what it measured. */
export function judgeRenderer(
  told: RendererKind | undefined,
  medianMs: number | undefined,
): RendererJudgement {
  if (told !== undefined) return told;
  if (medianMs === undefined || !Number.isFinite(medianMs)) return "measuring";
  return medianMs > SOFTWARE_FRAME_MS ? "software" : "hardware";
}

// The page's knowledge: the shell's answer, else what a view found out.
let learned: RendererKind | undefined = nativeRenderer;
const listeners = new Set<() => void>();

/** A view found out which renderer draws (by its frames or by the renderer's own name). */
export function learnRenderer(kind: RendererKind): void {
  if (learned !== undefined) return;
  learned = kind;
  for (const listener of [...listeners]) listener();
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

function snapshot(): RendererJudgement {
  return judgeRenderer(learned, undefined);
}

/** The page's current judgement; views re-render when it becomes known. */
export function useRendererJudgement(): RendererJudgement {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}

/** For tests: forget what was learned (the shell's answer stays). */
export function resetLearnedRenderer(): void {
  learned = nativeRenderer;
}
