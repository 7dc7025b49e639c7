// The pose: one number per named channel, kept in fixed typed arrays so that a frame allocates
// nothing. Every channel belongs to a spring group that sets how fast and how softly it follows.

const FACE_RANGES = {
  openL: [0, 1, 1],
  openR: [0, 1, 1],
  happyL: [0, 1, 0],
  happyR: [0, 1, 0],
  sleepy: [0, 1, 0],
  squeeze: [0, 1, 0],
  heart: [0, 1, 0],
  star: [0, 1, 0],
  swirl: [0, 1, 0],
  shock: [0, 1, 0],
  sparkle: [0, 1, 0],
  tears: [0, 1, 0],
  lidAngle: [-0.8, 0.8, 0],
  lidAmount: [0, 1, 0],
  squint: [0, 1, 0],
  eyeScale: [0.6, 1.5, 1],
  pupil: [0.5, 1.5, 1],
  lookX: [-1, 1, 0],
  lookY: [-1, 1, 0],
  blink: [-0.45, 1, 0],
  magnify: [0, 1, 0],
  brows: [0, 1, 0.75],
  browY: [-1, 1.3, 0],
  browAngle: [-1, 1, 0],
  browTilt: [-1, 1, 0],
  mouthCurve: [-1, 1, 0.55],
  mouthOpen: [0, 1, 0],
  mouthRound: [0, 1, 0],
  mouthCat: [0, 1, 1],
  mouthWavy: [0, 1, 0],
  mouthPout: [0, 1, 0],
  mouthDots: [0, 1, 0],
  tongue: [0, 1, 0],
  tongueX: [-1, 1, 0],
  fang: [0, 1, 0],
  mouthWidth: [0.4, 1.5, 1],
  mouthX: [-0.08, 0.08, 0],
  teeth: [0, 1, 0],
  mouthSkew: [-1, 1, 0],
  blush: [0, 1, 0.45],
  blushLines: [0, 1, 0],
  check: [0, 1, 0],
  text: [0, 1, 0],
  digits: [0, 1, 0],
  scan: [0, 1, 0],
  doodle: [0, 1, 0],
  static: [0, 1, 0],
  dim: [0, 1, 0],
} as const satisfies Record<string, readonly [number, number, number]>;

export type FaceChannel = keyof typeof FACE_RANGES;
export const FACE_CHANNELS = Object.keys(FACE_RANGES) as FaceChannel[];

const PAW = ["X", "Y", "Z", "RX", "RY", "RZ", "Curl", "Thumb"] as const;

const BODY_CHANNELS = [
  "bodyX",
  "bodyY",
  "bodyZ",
  "bodyRX",
  "bodyRY",
  "bodyRZ",
  "squash",
  "scale",
  "headRX",
  "headRY",
  "headRZ",
  "headLift",
  "headSquash",
  ...PAW.map((part) => `l${part}` as const),
  ...PAW.map((part) => `r${part}` as const),
  "ear",
  "dialSpin",
  "pen",
  "paper",
  "pad",
  "ringLevel",
  "ringSpin",
  "ringFill",
  "ringPulse",
  "ringGather",
  "ringSweep",
  "ringRadar",
  "ringBits",
  "ringRainbow",
  "magnifier",
  "calculator",
  "book",
  "bookOpen",
  "note",
  "noteTucked",
  "scanBeam",
  "yoyo",
  "paperFlip",
  "checks",
] as const;

const WEIGHT_CHANNELS = [
  "wBob",
  "wBreath",
  "wSway",
  "wWave",
  "wWaveL",
  "wScan",
  "wScribble",
  "wFlail",
  "wHop",
  "wWiggle",
  "wDance",
  "wShiver",
  "wNod",
  "wPolish",
  "wTwirl",
  "wEar",
  "wTalk",
  "wType",
  "wTap",
  "wDrift",
] as const;

export const CHANNELS = [...BODY_CHANNELS, ...FACE_CHANNELS, ...WEIGHT_CHANNELS] as const;
export type Channel = (typeof CHANNELS)[number];
export const CHANNEL_COUNT = CHANNELS.length;

/** Index of each channel in the pose arrays. */
export const CH = Object.fromEntries(CHANNELS.map((name, index) => [name, index])) as Readonly<
  Record<Channel, number>
>;

export type Pose = Float64Array;

export function newPose(): Pose {
  return new Float64Array(CHANNEL_COUNT);
}

/** The rest pose: every channel at its neutral value. */
export const NEUTRAL_POSE: Pose = (() => {
  const pose = newPose();
  for (const name of FACE_CHANNELS) pose[CH[name]] = FACE_RANGES[name][2];
  pose[CH.squash] = 1;
  pose[CH.scale] = 1;
  pose[CH.headSquash] = 1;
  pose[CH.lX] = -0.58;
  pose[CH.lY] = -0.36;
  pose[CH.lZ] = 0.14;
  pose[CH.rX] = 0.58;
  pose[CH.rY] = -0.36;
  pose[CH.rZ] = 0.14;
  pose[CH.pad] = 0.5;
  pose[CH.ringLevel] = 0.5;
  pose[CH.wBob] = 1;
  pose[CH.wBreath] = 1;
  pose[CH.wDrift] = 1;
  pose[CH.wEar] = 1;
  return pose;
})();

export function faceRange(name: FaceChannel): readonly [number, number] {
  const [low, high] = FACE_RANGES[name];
  return [low, high];
}

/** The low and high bound of every channel (unbounded channels are ±Infinity). */
export const CHANNEL_LOW = new Float64Array(CHANNEL_COUNT).fill(-Infinity);
export const CHANNEL_HIGH = new Float64Array(CHANNEL_COUNT).fill(Infinity);
for (const name of FACE_CHANNELS) {
  CHANNEL_LOW[CH[name]] = FACE_RANGES[name][0];
  CHANNEL_HIGH[CH[name]] = FACE_RANGES[name][1];
}

export interface SpringGroup {
  name: string;
  hz: number;
  damping: number;
}

export const SPRING_GROUPS = {
  face: { name: "face", hz: 4.6, damping: 1 },
  look: { name: "look", hz: 6.5, damping: 0.92 },
  pop: { name: "pop", hz: 3.6, damping: 0.42 },
  mouth: { name: "mouth", hz: 6.2, damping: 0.82 },
  body: { name: "body", hz: 2.3, damping: 0.5 },
  bodyRot: { name: "bodyRot", hz: 2.1, damping: 0.55 },
  squash: { name: "squash", hz: 4.2, damping: 0.3 },
  scale: { name: "scale", hz: 3, damping: 0.4 },
  head: { name: "head", hz: 2.7, damping: 0.45 },
  headLift: { name: "headLift", hz: 2.6, damping: 0.5 },
  hand: { name: "hand", hz: 2.8, damping: 0.6 },
  handRot: { name: "handRot", hz: 3.2, damping: 0.62 },
  finger: { name: "finger", hz: 5.5, damping: 0.6 },
  prop: { name: "prop", hz: 3.8, damping: 0.6 },
  paper: { name: "paper", hz: 3, damping: 1 },
  flip: { name: "flip", hz: 2.6, damping: 0.5 },
  light: { name: "light", hz: 1.6, damping: 1 },
  weight: { name: "weight", hz: 1.4, damping: 1 },
  ear: { name: "ear", hz: 3, damping: 1 },
} as const satisfies Record<string, SpringGroup>;

export function springGroupOf(name: Channel): SpringGroup {
  const g = SPRING_GROUPS;
  if (name === "lookX" || name === "lookY") return g.look;
  if (name === "eyeScale" || name === "pupil") return g.pop;
  if (name.startsWith("mouth") || name === "teeth" || name.startsWith("tongue") || name === "fang")
    return g.mouth;
  if ((FACE_CHANNELS as readonly string[]).includes(name)) return g.face;
  if (name === "bodyX" || name === "bodyY" || name === "bodyZ") return g.body;
  if (name.startsWith("body")) return g.bodyRot;
  if (name === "squash" || name === "headSquash") return g.squash;
  if (name === "scale") return g.scale;
  if (name === "headLift") return g.headLift;
  if (name.startsWith("head")) return g.head;
  if (/^[lr][XYZ]$/.test(name)) return g.hand;
  if (/^[lr]R[XYZ]$/.test(name)) return g.handRot;
  if (/^[lr](Curl|Thumb)$/.test(name)) return g.finger;
  if (name === "pen" || name === "paper") return g.paper;
  if (name === "paperFlip") return g.flip;
  if (name.startsWith("ring") || name === "pad" || name === "dialSpin") return g.light;
  if (/^w[A-Z]/.test(name)) return g.weight;
  if (name === "ear") return g.ear;
  return g.prop;
}

/** Channels that are angles and turn the short way round. */
export const ANGLE_CHANNEL = new Uint8Array(CHANNEL_COUNT);
for (const name of CHANNELS) {
  if (/^(body|head|[lr])R[XYZ]$/.test(name)) ANGLE_CHANNEL[CH[name]] = 1;
}

/**
 * One exact step of a damped spring toward `target`: the closed-form solution of
 * x'' = −ω²(x − target) − 2ζωx' over `dt`, critically damped when ζ is (nearly) 1 and
 * overdamped above it. Writes the new position and velocity into `out`.
 */
export function springStep(
  x: number,
  v: number,
  target: number,
  hz: number,
  damping: number,
  dt: number,
  out: { x: number; v: number },
): void {
  const w = 2 * Math.PI * hz;
  const y0 = x - target;
  if (dt <= 0 || w <= 0) {
    out.x = x;
    out.v = v;
    return;
  }
  if (damping >= 0.9999 && damping <= 1.0001) {
    const e = Math.exp(-w * dt);
    const c = v + w * y0;
    out.x = target + (y0 + c * dt) * e;
    out.v = (v - w * c * dt) * e;
    return;
  }
  if (damping < 1) {
    const wd = w * Math.sqrt(1 - damping * damping);
    const e = Math.exp(-damping * w * dt);
    const cos = Math.cos(wd * dt);
    const sin = Math.sin(wd * dt);
    out.x = target + e * (y0 * cos + ((v + damping * w * y0) / wd) * sin);
    out.v = e * (v * cos - ((damping * w * v + w * w * y0) / wd) * sin);
    return;
  }
  // Overdamped: two real decay rates.
  const root = w * Math.sqrt(damping * damping - 1);
  const r1 = -damping * w + root;
  const r2 = -damping * w - root;
  const c2 = (v - r1 * y0) / (r2 - r1);
  const c1 = y0 - c2;
  const e1 = Math.exp(r1 * dt);
  const e2 = Math.exp(r2 * dt);
  out.x = target + c1 * e1 + c2 * e2;
  out.v = c1 * r1 * e1 + c2 * r2 * e2;
}
