// The mascot's states, as the bar draws them and the native side accepts them.
export const AVATAR_STATES = [
  "idle",
  "hover",
  "receivingContext",
  "reading",
  "thinking",
  "writing",
  "success",
  "needsAttention",
  "error",
  "sleeping",
] as const;

export type AvatarState = (typeof AVATAR_STATES)[number];
