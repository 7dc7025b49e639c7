// The face's named expressions: each a partial set of face channel values laid over the
// neutral face, fully or blended by a weight.
import { CH, NEUTRAL_POSE, type FaceChannel, type Pose } from "./pose";

type Preset = Partial<Record<FaceChannel, number>>;

export const EXPRESSIONS = {
  neutral: {},
  smile: { squint: 0.25, mouthCat: 0, mouthCurve: 0.9, mouthOpen: 0.12, blush: 0.6, browY: 0.2 },
  joy: {
    happyL: 1,
    happyR: 1,
    mouthCat: 0,
    mouthCurve: 1,
    mouthOpen: 0.7,
    fang: 1,
    blush: 0.8,
    browY: 0.4,
  },
  giggle: { happyL: 1, happyR: 1, mouthCat: 0.4, mouthCurve: 1, mouthOpen: 0.45, blush: 0.8 },
  love: { heart: 1, mouthCurve: 0.9, mouthOpen: 0.2, blush: 1, blushLines: 0.6 },
  starstruck: { star: 1, mouthCat: 0, mouthCurve: 1, mouthOpen: 0.6, blush: 0.7, browY: 0.5 },
  eager: { eyeScale: 1.15, pupil: 1.2, sparkle: 0.8, mouthCat: 0, mouthCurve: 0.8, browY: 0.5 },
  surprised: { eyeScale: 1.3, pupil: 0.7, mouthCat: 0, mouthOpen: 0.6, mouthRound: 1, browY: 1 },
  shocked: { shock: 1, eyeScale: 1.4, pupil: 0.55, mouthCat: 0, mouthOpen: 0.9, browY: 1.3 },
  scared: { eyeScale: 1.2, pupil: 0.6, mouthWavy: 1, mouthCurve: -0.4, browTilt: 0.8, browY: 0.8 },
  sad: { lidAngle: 0.5, lidAmount: 0.3, mouthCat: 0, mouthCurve: -0.7, browTilt: 0.9, blush: 0.2 },
  crying: { tears: 1, lidAmount: 0.4, mouthCat: 0, mouthCurve: -1, mouthOpen: 0.4, browTilt: 1 },
  drowsy: { sleepy: 0.6, lidAmount: 0.55, mouthCurve: 0.3, brows: 0.5, pupil: 0.9 },
  asleep: { openL: 0, openR: 0, sleepy: 1, mouthCat: 0.6, mouthCurve: 0.4, brows: 0.4 },
  thinking: {
    lookX: 0.5,
    lookY: 0.55,
    mouthCat: 0,
    mouthSkew: 0.6,
    mouthWidth: 0.7,
    browTilt: -0.5,
  },
  focused: { squint: 0.4, lidAmount: 0.2, mouthCat: 0, mouthCurve: 0.2, mouthWidth: 0.7, brows: 1 },
  determined: { lidAngle: -0.5, lidAmount: 0.25, mouthCat: 0, mouthCurve: 0.35, browAngle: -0.6 },
  curious: { eyeScale: 1.1, lookX: 0.3, browTilt: 0.5, mouthRound: 0.6, mouthOpen: 0.2 },
  confused: { swirl: 0.4, browTilt: -0.8, mouthWavy: 0.8, mouthSkew: -0.6, mouthCat: 0 },
  dizzy: { swirl: 1, mouthWavy: 1, mouthCat: 0, mouthOpen: 0.3, tongue: 0.6, tongueX: 0.5 },
  shy: { lookX: -0.5, lookY: -0.5, blush: 1, blushLines: 1, mouthCurve: 0.4, mouthWidth: 0.6 },
  proud: { happyL: 0.8, happyR: 0.8, mouthCat: 0, mouthCurve: 0.9, mouthOpen: 0.2, browY: 0.6 },
  pout: { mouthPout: 1, mouthCat: 0, mouthCurve: -0.3, browAngle: -0.7, blush: 0.8, lookX: -0.4 },
  playful: { happyL: 1, tongue: 1, tongueX: 0.4, mouthCat: 0, mouthCurve: 0.9, mouthOpen: 0.3 },
  wink: { openL: 0, happyL: 1, mouthCat: 0, mouthCurve: 1, mouthOpen: 0.25, blush: 0.7 },
  yawn: { openL: 0.1, openR: 0.1, mouthCat: 0, mouthOpen: 1, mouthRound: 0.8, tears: 0.3 },
  nervous: { mouthWavy: 1, mouthCat: 0, browTilt: 0.7, lookX: -0.3, pupil: 0.8 },
  relieved: { happyL: 0.7, happyR: 0.7, mouthCat: 0, mouthCurve: 0.7, browTilt: 0.4 },
  squeeze: { squeeze: 1, mouthCat: 0, mouthCurve: 1, mouthOpen: 0.5, blush: 1 },
  sneeze: { squeeze: 1, mouthCat: 0, mouthOpen: 0.9, mouthRound: 0.5, browY: -0.6 },
  reading: { lookY: -0.45, lidAmount: 0.2, mouthCat: 0.5, mouthCurve: 0.4, brows: 0.9 },
  done: { check: 1, happyL: 1, happyR: 1, mouthCat: 0, mouthCurve: 1, mouthOpen: 0.4 },
  glitch: { static: 1, swirl: 0.3, mouthWavy: 1, mouthCat: 0, shock: 0.5 },
  grin: { mouthCat: 0, mouthCurve: 1, mouthWidth: 1.35, teeth: 1, squint: 0.3 },
  smirk: { mouthCat: 0, mouthSkew: 0.8, mouthCurve: 0.5, lidAmount: 0.3, browTilt: -0.3 },
  gasp: { eyeScale: 1.25, mouthCat: 0, mouthOpen: 0.8, mouthRound: 1, browY: 1.1 },
  awe: { sparkle: 1, eyeScale: 1.3, pupil: 1.3, mouthCat: 0, mouthOpen: 0.5, mouthRound: 0.8 },
  oops: { mouthCat: 0, mouthCurve: -0.2, mouthSkew: 0.6, teeth: 0.6, browTilt: 0.7, lookX: 0.4 },
  phew: { happyL: 0.6, happyR: 0.6, mouthCat: 0, mouthRound: 0.6, mouthOpen: 0.3, browTilt: 0.5 },
  skeptical: { lidAmount: 0.4, lidAngle: 0.3, browTilt: -0.7, mouthCat: 0, mouthSkew: -0.7 },
  smug: { lidAmount: 0.45, happyL: 0.3, happyR: 0.3, mouthCat: 0, mouthSkew: 0.5, mouthCurve: 0.7 },
  excited: { star: 0.6, eyeScale: 1.2, mouthCat: 0, mouthCurve: 1, mouthOpen: 0.8, browY: 0.9 },
  bashful: { lookY: -0.6, blush: 1, blushLines: 0.8, mouthCurve: 0.6, mouthWidth: 0.6 },
  mischief: {
    lidAmount: 0.35,
    lidAngle: -0.4,
    mouthCat: 0,
    mouthCurve: 0.9,
    mouthSkew: 0.5,
    fang: 1,
  },
  aha: { eyeScale: 1.3, sparkle: 1, mouthCat: 0, mouthOpen: 0.5, mouthRound: 0.6, browY: 1.2 },
  blissful: { happyL: 1, happyR: 1, mouthCurve: 0.8, blush: 0.9, brows: 0.6 },
  calculating: {
    lookY: -0.75,
    lidAmount: 0.15,
    lidAngle: -0.15,
    browAngle: -0.3,
    brows: 1,
    mouthCat: 0,
    mouthCurve: 0.25,
    mouthWidth: 0.5,
    digits: 1,
  },
  searching: {
    magnify: 1,
    lookX: 0.4,
    browTilt: 0.4,
    mouthCat: 0,
    mouthRound: 0.5,
    mouthOpen: 0.15,
  },
  scanning: { scan: 1, lookY: -0.5, squint: 0.3, mouthCat: 0, mouthCurve: 0.2, mouthWidth: 0.7 },
  remembering: {
    lookX: -0.4,
    lookY: 0.6,
    browY: 0.6,
    mouthCat: 0,
    mouthRound: 0.5,
    mouthOpen: 0.1,
  },
} as const satisfies Record<string, Preset>;

export type Expression = keyof typeof EXPRESSIONS;
export const EXPRESSION_NAMES = Object.keys(EXPRESSIONS) as Expression[];

// Each preset as (channel index, value) pairs, so blending allocates nothing.
const PRESET_INDEX = new Map<Expression, Float64Array>();
for (const name of EXPRESSION_NAMES) {
  const entries = Object.entries(EXPRESSIONS[name]).filter(([channel]) => channel in CH);
  const flat = new Float64Array(entries.length * 2);
  entries.forEach(([channel, value], i) => {
    flat[i * 2] = CH[channel as FaceChannel];
    flat[i * 2 + 1] = value;
  });
  PRESET_INDEX.set(name, flat);
}

/**
 * Lays `name` over the face in `pose` with `weight` (1 = fully): each channel the preset names
 * moves from its current value toward the preset's value.
 */
export function applyExpression(pose: Pose, name: Expression, weight = 1): void {
  if (weight <= 0) return;
  const w = Math.min(1, weight);
  const flat = PRESET_INDEX.get(name)!;
  for (let i = 0; i < flat.length; i += 2) {
    const index = flat[i]!;
    pose[index] = pose[index]! + (flat[i + 1]! - pose[index]!) * w;
  }
}

/** Resets the face channels of `pose` to the neutral face. */
export function resetFace(pose: Pose, faceStart: number, faceEnd: number): void {
  for (let i = faceStart; i < faceEnd; i++) pose[i] = NEUTRAL_POSE[i]!;
}
