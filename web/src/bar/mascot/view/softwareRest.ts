// A mascot drawn by a software renderer costs the main processor a good share of a core for
// every frame. There the calm mascot rests on its still picture, as under energy saver, and is
// drawn in 3-D only while it moves for a reason: a new state or activity, talk, a poke, a catch,
// a celebration, or the greeting after a long pause. The renderer is known by its name where the
// web view tells it, else by what its frames cost.
import { useCallback, useState } from "react";

const SOFTWARE_RENDERERS = /llvmpipe|lavapipe|softpipe|swiftshader|software|swrast/i;

/** Whether a WebGL renderer name names a renderer that draws on the main processor. */
export function isSoftwareRenderer(name: string | null | undefined): boolean {
  return typeof name === "string" && SOFTWARE_RENDERERS.test(name);
}

/** The renderer's own name where the web view tells it, else the generic one. */
export function rendererName(context: WebGLRenderingContext | WebGL2RenderingContext): string {
  const info = context.getExtension("WEBGL_debug_renderer_info");
  const name: unknown = context.getParameter(
    info === null ? context.RENDERER : info.UNMASKED_RENDERER_WEBGL,
  );
  return typeof name === "string" ? name : "";
}

export interface SoftwareRest {
  /** Show the still picture and draw nothing. */
  resting: boolean;
  /** The view's renderer became known. */
  onRenderer(name: string): void;
  /** The view's frames turned out to cost the main thread much. */
  onCostlyDrawing(): void;
  onCalmChange(calm: boolean): void;
  /** Something happened that the mascot shows: draw in 3-D again. */
  stir(): void;
}

/** `reason` changes whenever the mascot has something new to show (its state or activity). */
export function useSoftwareRest(reason: string): SoftwareRest {
  const [software, setSoftware] = useState(false);
  const [calm, setCalm] = useState(false);
  const stir = useCallback(() => setCalm(false), []);
  const onRenderer = useCallback((name: string) => setSoftware(isSoftwareRenderer(name)), []);
  const onCostlyDrawing = useCallback(() => setSoftware(true), []);
  // A new reason stirs the mascot in the same render that shows it.
  const [shownReason, setShownReason] = useState(reason);
  if (shownReason !== reason) {
    setShownReason(reason);
    setCalm(false);
  }
  return { resting: software && calm, onRenderer, onCostlyDrawing, onCalmChange: setCalm, stir };
}
