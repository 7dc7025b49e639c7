// The mascot's idle life: short fidgets drawn by weight for how lively it is right now.
import type { Expression } from "./expressions";
import type { ParticleKind } from "./particles";

export type Liveliness = "lively" | "normal" | "drowsy";

export interface FidgetLook {
  duration: number;
  /** Weights in the lively, normal and drowsy tiers. */
  weights: readonly [number, number, number];
  /** The paws are busy with it, so the head does not follow the pointer. */
  paws: boolean;
  expressions: readonly Expression[];
  particles: readonly ParticleKind[];
}

const look = (
  duration: number,
  weights: readonly [number, number, number],
  paws: boolean,
  expressions: readonly Expression[],
  particles: readonly ParticleKind[] = [],
): FidgetLook => ({ duration, weights, paws, expressions, particles });

export const FIDGETS = {
  penTwirl: look(3.4, [1, 1, 0.3], true, ["curious", "playful", "smile"]),
  peekaboo: look(2.6, [1.4, 0.6, 0.2], false, ["curious", "giggle", "joy"]),
  juggle: look(3.4, [1.5, 0.6, 0.1], true, ["eager"], ["star", "star", "star"]),
  polish: look(2.8, [0.5, 1.3, 0.5], true, ["focused", "smile"], ["glint"]),
  stretch: look(2.8, [0.4, 1, 2], false, ["yawn", "relieved"], ["puff"]),
  sneeze: look(2.4, [0.8, 0.8, 0.4], false, ["surprised", "sneeze", "dizzy", "giggle"], ["puff"]),
  lookAround: look(2.8, [0.6, 1.4, 1], true, ["curious"]),
  heartHands: look(2.4, [1.4, 0.6, 0.3], false, ["love"], ["heart", "heart"]),
  thumbsUp: look(2, [1.2, 0.5, 0.2], false, ["proud"], ["glint"]),
  dance: look(3.4, [1.6, 0.5, 0.1], false, ["joy"], ["note", "note"]),
  doze: look(3.8, [0.1, 0.8, 3], true, ["drowsy", "shy", "shocked"], ["z", "z", "exclaim"]),
  dialTune: look(3.2, [0.5, 1.2, 0.5], true, ["confused", "eager"], ["note"]),
  twirl: look(1.7, [1.5, 0.5, 0.1], false, ["joy"]),
  wave: look(2.1, [1.4, 0.4, 0.2], false, ["joy", "wink"]),
  paperPlane: look(
    5,
    [1.4, 1, 0.2],
    true,
    ["determined", "excited", "gasp", "mischief"],
    ["puff", "streak", "zap"],
  ),
  doodle: look(4.6, [0.8, 1.4, 0.4], true, ["focused", "smile", "mischief", "giggle", "love"]),
  yoyo: look(4.2, [1.4, 0.9, 0.2], true, ["mischief", "proud"]),
  tinyBook: look(4.4, [0.4, 1.5, 1.2], true, ["giggle"], ["heart", "sparkle", "puff"]),
  hiccup: look(2.8, [0.8, 0.8, 0.5], false, ["surprised", "phew"], ["hic", "hic"]),
  balance: look(3.8, [1.3, 0.9, 0.2], true, ["focused", "gasp", "grin", "mischief"]),
  peekCursor: look(2.6, [1.6, 0.5, 0.2], true, ["curious", "shy", "giggle"], ["heart"]),
} as const satisfies Record<string, FidgetLook>;

export type Fidget = keyof typeof FIDGETS;
export const FIDGET_NAMES = Object.keys(FIDGETS) as Fidget[];

const TIER_INDEX: Record<Liveliness, 0 | 1 | 2> = { lively: 0, normal: 1, drowsy: 2 };

/** Seconds between two fidgets, before the night stretches them. */
export const FIDGET_GAPS: Readonly<Record<Liveliness, readonly [number, number]>> = {
  lively: [4, 7.5],
  normal: [7, 13],
  drowsy: [13, 23],
};

export function livelinessTier(night: number, sinceInteraction: number): Liveliness {
  if (night > 0.5 || sinceInteraction > 180) return "drowsy";
  return sinceInteraction < 25 ? "lively" : "normal";
}

/**
 * Draws the next fidget by weight among all kinds except the last three played; peekCursor
 * only when the pointer is watched, then 2.5 times as likely. With nothing left: lookAround.
 */
export function drawFidget(
  tier: Liveliness,
  recent: readonly (Fidget | null)[],
  hasGaze: boolean,
  random: () => number,
): Fidget {
  const column = TIER_INDEX[tier];
  let total = 0;
  for (const name of FIDGET_NAMES) total += fidgetWeight(name, column, recent, hasGaze);
  if (total <= 0) return "lookAround";
  let pick = random() * total;
  for (const name of FIDGET_NAMES) {
    const weight = fidgetWeight(name, column, recent, hasGaze);
    if (weight <= 0) continue;
    if (pick < weight) return name;
    pick -= weight;
  }
  return "lookAround";
}

function fidgetWeight(
  name: Fidget,
  column: 0 | 1 | 2,
  recent: readonly (Fidget | null)[],
  hasGaze: boolean,
): number {
  if (recent.includes(name)) return 0;
  if (name === "peekCursor") return hasGaze ? FIDGETS.peekCursor.weights[column] * 2.5 : 0;
  return FIDGETS[name].weights[column];
}
