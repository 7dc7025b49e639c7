// The workspace page's mascot: the 3-D mascot in a square of `size` pixels, or its still
// picture where it cannot be drawn.
import { MascotCanvas } from "../bar/mascot";
import type { AvatarState } from "../sources/avatar";

export function Mascot({
  state,
  size,
  reducedMotion = false,
  energySaver = false,
  interactive = true,
  paused = false,
}: {
  state: AvatarState;
  size: number;
  reducedMotion?: boolean;
  energySaver?: boolean;
  interactive?: boolean;
  /** Rests on the still picture while the window is hidden or covered. */
  paused?: boolean;
}) {
  return (
    <MascotCanvas
      state={state}
      size={size}
      reducedMotion={reducedMotion}
      energySaver={energySaver}
      interactive={interactive}
      paused={paused}
      followPointer={!reducedMotion}
      shadow
    />
  );
}
