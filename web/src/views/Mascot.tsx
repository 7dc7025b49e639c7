// The workspace page's mascot: the 3-D mascot in a square of `size` pixels, or its still
// picture where it cannot be drawn.
import type { AvatarActivity } from "../bar/mascot/vocabulary";
import { MascotCanvas } from "../bar/mascot/view/MascotCanvas";
import type { AvatarState } from "../sources/avatar";

export function Mascot({
  state,
  size,
  reducedMotion = false,
  energySaver = false,
  interactive = true,
  paused = false,
  activity = null,
  talkPulse = 0,
  celebrate = 0,
}: {
  state: AvatarState;
  size: number;
  reducedMotion?: boolean;
  energySaver?: boolean;
  interactive?: boolean;
  /** Rests on the still picture while the window is hidden or covered. */
  paused?: boolean;
  activity?: AvatarActivity | null;
  /** Counters: each step up makes the mascot talk, or celebrate, once. */
  talkPulse?: number;
  celebrate?: number;
}) {
  return (
    <MascotCanvas
      state={state}
      size={size}
      reducedMotion={reducedMotion}
      energySaver={energySaver}
      interactive={interactive}
      paused={paused}
      activity={activity}
      talkPulse={talkPulse}
      celebrate={celebrate}
      followPointer={!reducedMotion}
      shadow
    />
  );
}
