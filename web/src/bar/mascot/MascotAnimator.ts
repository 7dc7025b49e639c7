// The engine behind the mascot's face and body: it turns the shown state, the activity of a
// running task and the pointer into a pose every frame. Random numbers, the hour and the clock
// come from outside, so the whole engine runs (and is tested) without a page.
import { applyExpression, type Expression } from "./expressions";
import {
  drawFidget,
  FIDGET_GAPS,
  FIDGETS,
  livelinessTier,
  type Fidget,
  type Liveliness,
} from "./fidgets";
import { ParticleMode, ParticlePool, type ParticleKind, type ParticleSpec } from "./particles";
import {
  ANGLE_CHANNEL,
  CH,
  CHANNEL_COUNT,
  CHANNEL_HIGH,
  CHANNEL_LOW,
  CHANNELS,
  NEUTRAL_POSE,
  newPose,
  springGroupOf,
  springStep,
  type Channel,
  type Pose,
} from "./pose";
import {
  ACTIVITY_LOOKS,
  ACTIVITY_STILL_TIME,
  activityShows,
  STATE_LOOKS,
  type AvatarActivity,
  type AvatarState,
} from "./vocabulary";

export interface MascotFrame {
  /** The final pose of this frame (springs, procedural layers, blinks and mouth applied). */
  pose: Pose;
  glow: number;
  particles: ParticlePool;
  /** Seconds on the animator's own clock. */
  clock: number;
}

/** What the animator drives: the 3-D rig in the page, a recorder in tests. */
export interface AnimatorRig {
  apply(frame: MascotFrame): void;
}

export interface AnimatorOptions {
  random?: () => number;
  /** The local hour (0 to 23, fractions allowed). */
  hour?: () => number;
  reducedMotion?: boolean;
  entrance?: boolean;
}

export interface AnimatorInput {
  gaze?: { x: number; y: number } | null;
  held?: boolean;
  velocity?: { x: number; y: number };
  reach?: { x: number; y: number; z: number } | null;
  /** Mascot heights per second. */
  pointerSpeed?: number;
}

export type Transition =
  | "drowsy"
  | "wake"
  | "stumble"
  | "aha"
  | "ready"
  | "focus"
  | "grab"
  | "eager"
  | "startle"
  | "spook"
  | "proud"
  | "shakeOff"
  | "stow"
  | "switch";

export type Reaction =
  "giggle" | "wink" | "squeeze" | "twirl" | "laugh" | "pout" | "forgive" | "land" | "dizzy";

const TRANSITION_LENGTHS: Readonly<Record<Transition, number>> = {
  drowsy: 2.6,
  wake: 1.5,
  stumble: 1.15,
  aha: 1.0,
  ready: 0.75,
  focus: 0.8,
  grab: 0.6,
  eager: 0.5,
  startle: 0.7,
  spook: 1.0,
  proud: 0.9,
  shakeOff: 0.9,
  stow: 0.55,
  switch: 0.45,
};

const REACTION_LENGTHS: Readonly<Record<Reaction, number>> = {
  giggle: 1.1,
  wink: 1.1,
  squeeze: 1.1,
  twirl: 1.5,
  laugh: 1.4,
  pout: 2.6,
  forgive: 1.3,
  land: 0.8,
  dizzy: 2.1,
};

const CELEBRATION = 3.6;
const CELEBRATION_STILL = 2.2;
const ENTRANCE = 1.9;
const GREETING = 1.4;
const CATCH = 2;
const POKE_WINDOW = 2.2;

const MOUTH_SHAPES: readonly (readonly [number, number, number, number])[] = [
  [0.75, 0, 1.05, 0.2],
  [0.38, 0, 1.3, 0.85],
  [0.28, 0, 1.38, 0.6],
  [0.55, 1, 0.85, 0],
  [0.3, 0.85, 0.65, 0],
  [0.04, 0, 0.9, 0],
  [0.18, 0, 1, 1],
];

const FACE_START = CH.openL;
const FACE_END = CH.dim + 1;

/** 1 from 23 to 4 o'clock, 0.5 at 22 and 5 o'clock, else 0. */
export function nightFactor(hour: number): number {
  const h = ((Math.floor(hour) % 24) + 24) % 24;
  if (h >= 23 || h <= 4) return 1;
  if (h === 22 || h === 5) return 0.5;
  return 0;
}

const PAWS_BUSY_STATES: ReadonlySet<AvatarState> = new Set(["sleeping", "reading", "writing"]);

export class MascotAnimator {
  private readonly rig: AnimatorRig | null;
  private readonly random: () => number;
  private readonly hour: () => number;
  private reducedMotion: boolean;

  private readonly target = newPose();
  private readonly current = newPose();
  private readonly velocity = newPose();
  private readonly out = newPose();
  private readonly hz = new Float64Array(CHANNEL_COUNT);
  private readonly damping = new Float64Array(CHANNEL_COUNT);
  private readonly step$ = { x: 0, v: 0 };
  readonly particles = new ParticlePool();
  private readonly frame: MascotFrame;
  private readonly noisePhase = new Float64Array(32);

  private clock = 0;
  private prevClock = 0;
  private lastTime: number | null = null;
  private night = 0;
  private nightCheckedAt = -Infinity;
  private glow = STATE_LOOKS.idle.glow;

  private state: AvatarState = "idle";
  private stateStart = 0;
  private activity: AvatarActivity | null = null;
  private activityStart = 0;

  private transition: Transition | null = null;
  private transitionStart = 0;
  private entranceStart = -Infinity;
  private greetStart = -Infinity;
  private celebrateStart = -Infinity;
  private catchStart = -Infinity;
  private lastInteraction = 0;

  private reaction: Reaction | null = null;
  private reactionStart = 0;
  private pokeCount = 0;
  private lastPoke = -Infinity;

  private fidget: Fidget | null = null;
  private fidgetStart = 0;
  private nextFidgetAt: number;
  private readonly recentFidgets: (Fidget | null)[] = [null, null, null];
  private fidgetTier: Liveliness = "normal";

  private held = false;
  private carryStart = 0;
  private shake = 0;
  private lastVX = 0;
  private lastVY = 0;
  private lastSpeed = 0;
  private lastStreak = -Infinity;
  private reaching = false;
  private gazeX = 0;
  private gazeY = 0;
  private hasGaze = false;
  private errorShakeStart = -Infinity;

  private lastTalk = -Infinity;
  private talkLevel = 0;
  private syllableStart = 0;
  private syllableLength = 1 / 7.2;
  private readonly syllableFrom = new Float64Array(4);
  private readonly syllableTo = new Float64Array(4);

  private nextSaccade = 0;
  private saccadeX = 0;
  private saccadeY = 0;
  private nextBlink = 0;
  private blinkStart = -Infinity;
  private secondBlinkAt = -Infinity;
  private jitterAt = 0;
  private jitterX = 0;
  private jitterY = 0;

  private moving = true;
  private disposed = false;

  constructor(rig: AnimatorRig | null, options: AnimatorOptions = {}) {
    this.rig = rig;
    this.random = options.random ?? Math.random;
    this.hour = options.hour ?? (() => new Date().getHours());
    this.reducedMotion = options.reducedMotion ?? false;
    this.frame = { pose: this.out, glow: this.glow, particles: this.particles, clock: 0 };
    for (let i = 0; i < this.noisePhase.length; i++) this.noisePhase[i] = this.random() * 100;
    this.target.set(NEUTRAL_POSE);
    this.current.set(NEUTRAL_POSE);
    this.out.set(NEUTRAL_POSE);
    this.refreshSprings();
    this.nextFidgetAt = this.between(6, 11);
    this.nextBlink = this.between(2.3, 6.1);
    this.nextSaccade = this.between(0.7, 3.3);
    this.refreshNight();
    if (options.entrance !== false && !this.reducedMotion) {
      this.entranceStart = 0;
      this.current[CH.scale] = 0.18;
      this.current[CH.squash] = 0.7;
      this.current[CH.bodyY] = -0.35;
      this.current[CH.ringLevel] = 0;
      this.emitBurst("sparkle", 8, 0, 0.2, 0.9);
    }
  }

  // ---- read-only facts ------------------------------------------------------------------

  /** The animator wants the full frame rate. */
  get busy(): boolean {
    return (this.state !== "idle" && this.state !== "sleeping") || this.stirring();
  }

  /**
   * Nothing moves for a reason: the state rests (idle, sleeping, or hover, whose loop only plays
   * with the pointer) and no gesture, reaction, particle or motion runs. A still picture may
   * stand in for the mascot then.
   */
  get restful(): boolean {
    const resting = this.state === "idle" || this.state === "sleeping" || this.state === "hover";
    return resting && !this.stirring();
  }

  /** Something beyond the state's own loop runs. */
  private stirring(): boolean {
    const c = this.clock;
    return (
      this.fidget !== null ||
      this.reaction !== null ||
      this.held ||
      this.reaching ||
      this.transition !== null ||
      this.entranceRunning ||
      c - this.lastInteraction < 2 ||
      c - this.catchStart < CATCH ||
      this.dizzy ||
      c - this.greetStart < GREETING ||
      c - this.celebrateStart < CELEBRATION ||
      this.talkLevel > 0.02 ||
      activityShows(this.state, this.activity) ||
      this.particles.liveCount > 0 ||
      this.lastSpeed > 0.05
    );
  }

  /** The animator is at rest and may run at the lowest frame rate. */
  get calm(): boolean {
    const c = this.clock;
    return (
      (this.state === "idle" || this.state === "sleeping") &&
      this.fidget === null &&
      this.reaction === null &&
      !this.held &&
      !this.reaching &&
      c - this.lastInteraction > 12 &&
      c - this.catchStart > 2 &&
      !this.dizzy &&
      this.transition === null &&
      !this.entranceRunning &&
      c - this.celebrateStart > CELEBRATION &&
      this.talkLevel < 0.01 &&
      !activityShows(this.state, this.activity) &&
      this.particles.liveCount === 0
    );
  }

  /** What runs right now, for the views' attributes and for tests. */
  inspect() {
    return {
      clock: this.clock,
      state: this.state,
      activity: activityShows(this.state, this.activity) ? this.activity : null,
      transition: this.transition,
      reaction: this.reaction,
      reactionTime: this.reaction === null ? 0 : this.clock - this.reactionStart,
      pokeCount: this.pokeCount,
      fidget: this.fidget,
      fidgetTier: this.fidgetTier,
      nextFidgetAt: this.nextFidgetAt,
      night: this.night,
      talk: this.talkLevel,
      liveParticles: this.particles.liveCount,
      glow: this.glow,
      reducedMotion: this.reducedMotion,
    };
  }

  /** The final pose of the last update. */
  get pose(): Pose {
    return this.out;
  }

  // ---- inputs -----------------------------------------------------------------------------

  setState(state: AvatarState): void {
    if (state === this.state) return;
    const from = this.state;
    this.state = state;
    this.stateStart = this.clock;
    this.particles.releaseFollowers();
    if (this.entranceRunning && state !== "idle" && state !== "hover") {
      this.entranceStart = -Infinity;
    }
    if (state === "error") this.errorShakeStart = this.clock;
    if (!activityShows(state, this.activity) && this.fidget !== null && state !== "hover") {
      this.endFidget();
    }
    this.transition = null;
    if (this.reducedMotion || this.entranceRunning || this.sinceCelebration < CELEBRATION) return;
    const next = chooseTransition(from, state, this.lastPointerSpeed);
    if (next !== null) this.startTransition(next);
  }

  setActivity(activity: AvatarActivity | null): void {
    if (activity === this.activity) return;
    const shows = activityShows(this.state, this.activity);
    const previous = this.activity;
    this.activity = activity;
    this.activityStart = this.clock;
    if (activity !== null && this.fidget !== null && activityShows(this.state, activity)) {
      this.endFidget();
    }
    if (!shows || this.reducedMotion) return;
    this.startTransition(previous === "writing" && activity !== "planning" ? "stow" : "switch");
  }

  setReducedMotion(flag: boolean): void {
    if (flag === this.reducedMotion) return;
    this.reducedMotion = flag;
    this.refreshSprings();
    if (flag) {
      if (this.fidget !== null) this.endFidget();
      this.transition = null;
      this.entranceStart = -Infinity;
      this.particles.clear();
      this.current[CH.scale] = this.target[CH.scale] = 1;
      this.velocity[CH.scale] = 0;
    }
  }

  /** A click on the mascot (or its activation). */
  poke(): void {
    const c = this.clock;
    this.pokeCount = c - this.lastPoke <= POKE_WINDOW ? this.pokeCount + 1 : 1;
    this.lastPoke = c;
    this.lastInteraction = c;
    if (this.fidget !== null) this.endFidget();
    const count = this.pokeCount;
    if (count >= 5) {
      if (this.reaction === "pout") {
        this.reactionStart = c - 0.4;
      } else {
        this.startReaction("pout");
      }
      this.emit({
        kind: "anger",
        mode: ParticleMode.Follow,
        life: 1.4,
        x: 0.42,
        y: 0.55,
        size: 0.3,
      });
      this.flash();
      return;
    }
    const reaction: Reaction =
      count === 1
        ? this.random() < 2 / 3
          ? "giggle"
          : "wink"
        : (["squeeze", "twirl", "laugh"] as const)[count - 2]!;
    this.startReaction(reaction);
    if (reaction === "squeeze") {
      this.emitBurst("heart", 3, 0, 0.7, 1.1);
      this.emitBurst("sparkle", 3, 0, 0.7, 0.9);
    } else if (reaction === "laugh") {
      this.emitBurst("heart", 5, 0, 0.7, 1.2);
      this.emitBurst("sparkle", 3, 0, 0.7, 0.9);
      this.emitBurst("star", 3, 0, 0.7, 1);
    } else {
      this.emitBurst("heart", 1, 0, 0.8, 1.1);
    }
  }

  /** A drop begins to be taken: the mascot catches it. */
  grab(): void {
    this.catchStart = this.clock;
    this.lastInteraction = this.clock;
    if (this.fidget !== null) this.endFidget();
  }

  /** One streamed text piece of a run. */
  talk(): void {
    this.lastTalk = this.clock;
  }

  /** A run ended with a document or a file. */
  celebrate(): void {
    this.celebrateStart = this.clock;
    this.lastInteraction = this.clock;
    this.transition = null;
    if (this.fidget !== null) this.endFidget();
  }

  /** After a long pause. */
  greet(): void {
    this.greetStart = this.clock;
    if (!this.reducedMotion)
      this.emit({ kind: "sparkle", life: 0.9, x: 0.5, y: 1.2, vy: 0.4, size: 0.24 });
  }

  dispose(): void {
    this.disposed = true;
    this.particles.clear();
  }

  // ---- the frame --------------------------------------------------------------------------

  /** Advances to `time` (ms) with `input`; true while anything still moves. */
  update(time: number, input: AnimatorInput = {}): boolean {
    if (this.disposed) return false;
    // 1. The step and the night.
    const step = this.lastTime === null ? 0 : clamp((time - this.lastTime) / 1000, 0, 0.1);
    this.lastTime = time;
    this.prevClock = this.clock;
    this.clock += step;
    const c = this.clock;
    if (c - this.nightCheckedAt >= 30) this.refreshNight();

    // 2. Talk level.
    const talkAge = c - this.lastTalk;
    if (talkAge < 0.35) this.talkLevel += (1 - this.talkLevel) * (1 - Math.exp(-14 * step));
    else if (talkAge < 0.6) this.talkLevel -= this.talkLevel * (1 - Math.exp(-10 * step));
    else this.talkLevel = 0;

    this.readInput(input, step);
    this.expireTimers();

    // 3. Base pose, choreography, glow.
    const t = this.target;
    t.set(NEUTRAL_POSE);
    const shownActivity = activityShows(this.state, this.activity) ? this.activity : null;
    if (shownActivity !== null) {
      const at = this.reducedMotion ? ACTIVITY_STILL_TIME : c - this.activityStart;
      const before = this.reducedMotion ? at : this.prevClock - this.activityStart;
      this.activityChoreography(shownActivity, at, before);
      this.glow = ACTIVITY_LOOKS[shownActivity].glow;
    } else {
      const at = this.reducedMotion ? STATE_LOOKS[this.state].stillTime : c - this.stateStart;
      const before = this.reducedMotion ? at : this.prevClock - this.stateStart;
      this.stateChoreography(this.state, at, before);
      this.glow = STATE_LOOKS[this.state].glow;
    }

    // 4. Transition, entrance, greeting.
    this.runTransition();
    this.runEntrance();
    this.runGreeting();
    // 5. Gaze or wandering eyes.
    this.runGaze(input);
    // 6. Fidgets, reach and catch.
    this.runFidget(input);
    this.runReach(input);
    this.runCatch();
    // 7. Carried and released.
    this.runCarry();
    // 8. Pokes and the celebration.
    this.runReaction();
    this.runCelebration();
    // 9. Motion response.
    this.runMotion();

    // 10. Springs.
    this.moving = this.stepSprings(step);
    this.particles.update(step);

    // 11-13. Procedural layers, mouth, blinks, on a copy of the sprung pose.
    const out = this.out;
    out.set(this.current);
    if (!this.reducedMotion) this.applyLayers(step);
    this.applyMouth(step);
    this.applyBlinks();
    this.clampOutput();

    // 14. To the rig.
    this.frame.glow = this.glow;
    this.frame.clock = c;
    this.rig?.apply(this.frame);
    // Breathing and blinking never stop, so a living mascot always has a next frame; the still
    // pose of reduced motion needs none once its springs have settled.
    return this.moving || this.particles.liveCount > 0 || !this.reducedMotion;
  }

  // ---- helpers ----------------------------------------------------------------------------

  private get entranceRunning(): boolean {
    return this.clock - this.entranceStart < ENTRANCE;
  }

  private get sinceCelebration(): number {
    return this.clock - this.celebrateStart;
  }

  private get dizzy(): boolean {
    return (this.held && this.shake > 1.1) || this.reaction === "dizzy";
  }

  private lastPointerSpeed = 0;

  private between(low: number, high: number): number {
    return low + (high - low) * this.random();
  }

  private refreshNight(): void {
    this.night = nightFactor(this.hour());
    this.nightCheckedAt = this.clock;
  }

  private refreshSprings(): void {
    for (let i = 0; i < CHANNEL_COUNT; i++) {
      const group = springGroupOf(CHANNELS[i] as Channel);
      this.hz[i] = this.reducedMotion ? group.hz * 1.6 : group.hz;
      this.damping[i] = this.reducedMotion ? 1 : group.damping;
    }
  }

  private startTransition(name: Transition): void {
    this.transition = name;
    this.transitionStart = this.clock;
  }

  private startReaction(name: Reaction): void {
    this.reaction = name;
    this.reactionStart = this.clock;
  }

  private endFidget(): void {
    this.fidget = null;
    const gap = FIDGET_GAPS[this.fidgetTier];
    this.nextFidgetAt = this.clock + this.between(gap[0], gap[1]) * (1 + 0.4 * this.night);
  }

  private emit(spec: ParticleSpec): void {
    if (this.reducedMotion || this.disposed) return;
    this.particles.emit(spec);
  }

  private emitBurst(kind: ParticleKind, count: number, x: number, y: number, life: number): void {
    for (let i = 0; i < count; i++) {
      const angle = this.random() * Math.PI * 2;
      const speed = 0.6 + this.random() * 0.9;
      this.emit({
        kind,
        life: life * (0.8 + 0.4 * this.random()),
        x,
        y,
        z: 0.6,
        vx: Math.cos(angle) * speed,
        vy: Math.abs(Math.sin(angle)) * speed + 0.4,
        gravity: 0.6,
        drag: 1.2,
        size: 0.16 + 0.08 * this.random(),
        spin: (this.random() - 0.5) * 4,
      });
    }
  }

  private flash(): void {
    this.emit({
      kind: "shockwave",
      mode: ParticleMode.Grow,
      life: 0.45,
      x: 0,
      y: 0.3,
      z: 0.2,
      size: 0.8,
    });
  }

  private confetti(count: number): void {
    const kinds: readonly ParticleKind[] = [
      "confettiPink",
      "confettiBlue",
      "confettiYellow",
      "confettiMint",
      "confettiCoral",
      "confettiDot",
    ];
    for (let i = 0; i < count; i++) {
      const angle = Math.PI * (0.15 + 0.7 * this.random());
      const speed = 1.6 + 1.6 * this.random();
      this.emit({
        kind: kinds[i % kinds.length]!,
        life: 1.6 + this.random(),
        x: 0,
        y: 0.6,
        z: 0.5,
        vx: Math.cos(angle) * speed,
        vy: Math.sin(angle) * speed,
        gravity: 2.4,
        drag: 1.1,
        size: 0.12,
        spin: (this.random() - 0.5) * 10,
      });
    }
  }

  /** Whether the cue at `at` seconds fell in this frame. */
  private cue(now: number, before: number, at: number): boolean {
    return before < at && now >= at;
  }

  /** Whether a cue repeating every `period` seconds from `offset` fell in this frame. */
  private every(now: number, before: number, period: number, offset = 0): boolean {
    if (now < offset) return false;
    return (
      Math.floor((now - offset) / period) > Math.floor((before - offset) / period) ||
      (before < offset && now >= offset)
    );
  }

  private set(channel: Channel, value: number, weight = 1): void {
    const i = CH[channel];
    this.target[i] = this.target[i]! + (value - this.target[i]!) * weight;
  }

  private add(channel: Channel, value: number): void {
    this.target[CH[channel]] = this.target[CH[channel]]! + value;
  }

  private expr(name: Expression, weight = 1): void {
    applyExpression(this.target, name, weight);
  }

  private paw(side: "l" | "r", x: number, y: number, z: number, weight = 1): void {
    this.set(`${side}X`, x, weight);
    this.set(`${side}Y`, y, weight);
    this.set(`${side}Z`, z, weight);
  }

  private noise(channel: number, t: number): number {
    const p = this.noisePhase[channel % this.noisePhase.length]!;
    return (
      (Math.sin(t * 1.3 + p) +
        Math.sin(t * 2.9 + p * 1.7) * 0.5 +
        Math.sin(t * 0.7 + p * 2.3) * 0.3) /
      1.8
    );
  }

  private readInput(input: AnimatorInput, step: number): void {
    const c = this.clock;
    const gaze = input.gaze ?? null;
    if (gaze !== null) {
      const x = clamp(gaze.x, -1, 1);
      const y = clamp(gaze.y, -1, 1);
      if (!this.hasGaze || Math.abs(x - this.gazeX) + Math.abs(y - this.gazeY) > 0.01) {
        this.lastInteraction = c;
      }
      this.gazeX = x;
      this.gazeY = y;
    }
    this.hasGaze = gaze !== null;
    this.lastPointerSpeed = input.pointerSpeed ?? 0;

    const held = input.held === true;
    const vx = input.velocity?.x ?? 0;
    const vy = input.velocity?.y ?? 0;
    if (held && !this.held) {
      this.carryStart = c;
      if (this.fidget !== null) this.endFidget();
    }
    if (held) {
      this.lastInteraction = c;
      this.shake *= Math.exp(-1.4 * step);
      this.shake += 0.012 * Math.hypot(vx - this.lastVX, vy - this.lastVY);
    } else if (this.held) {
      this.lastInteraction = c;
      this.startReaction(this.shake > 0.75 ? "dizzy" : "land");
      if (this.shake > 0.75) {
        for (let i = 0; i < 3; i++) {
          const angle = (i * Math.PI * 2) / 3;
          this.emit({
            kind: "star",
            mode: ParticleMode.Orbit,
            life: 2,
            x: Math.cos(angle) * 0.45,
            y: 0.55,
            z: Math.sin(angle) * 0.45,
            vx: 3,
            size: 0.18,
          });
        }
      }
      this.shake = 0;
    }
    this.held = held;
    this.lastVX = vx;
    this.lastVY = vy;
    this.lastSpeed = Math.hypot(vx, vy);

    const reaching = (input.reach ?? null) !== null;
    if (reaching) {
      this.lastInteraction = c;
      if (this.fidget !== null) this.endFidget();
    }
    this.reaching = reaching;
  }

  private expireTimers(): void {
    const c = this.clock;
    if (
      this.transition !== null &&
      c - this.transitionStart >= TRANSITION_LENGTHS[this.transition]
    ) {
      this.transition = null;
    }
    if (this.reaction !== null && c - this.reactionStart >= REACTION_LENGTHS[this.reaction]) {
      if (this.reaction === "pout") {
        this.startReaction("forgive");
        this.pokeCount = 0;
        this.lastPoke = -Infinity;
        this.emit({ kind: "heart", life: 1.2, x: 0.3, y: 1.1, vy: 0.5, size: 0.24 });
      } else {
        this.reaction = null;
      }
    }
    if (this.fidget !== null) {
      const over = c - this.fidgetStart >= FIDGETS[this.fidget].duration;
      const left = this.state !== "idle" && this.state !== "hover";
      if (over || left || activityShows(this.state, this.activity) || this.reducedMotion) {
        this.endFidget();
      }
    }
  }

  // ---- choreographies -------------------------------------------------------------------

  private stateChoreography(state: AvatarState, t: number, before: number): void {
    switch (state) {
      case "idle": {
        const n = this.night;
        if (n > 0) {
          this.expr("drowsy", 0.35 * n);
          this.set("ear", -0.4 * n);
          this.set("ringLevel", 0.5 - 0.25 * n);
        }
        break;
      }
      case "hover": {
        if (this.cue(t, before, 0.05))
          this.emit({ kind: "heart", life: 1.1, x: 0.45, y: 1.1, vy: 0.5 });
        if (t < 1.6) {
          this.set("wWave", 1);
          this.paw("r", 0.75, 0.45, 0.2);
          if (t < 0.45) this.set("wHop", 1);
          this.expr(t < 1.1 ? "joy" : "smile");
        } else if (t < 4.6) {
          this.expr("smile");
          this.set("wSway", 1);
        } else if (t < 7.2) {
          this.expr("bashful");
          this.paw("l", -0.2, -0.1, 0.45);
          this.paw("r", 0.2, -0.1, 0.45);
          this.set("lCurl", 0.5 + 0.5 * Math.sin(t * 6));
          this.set("rCurl", 0.5 + 0.5 * Math.sin(t * 6 + 1));
        } else {
          const phase = (t - 7.2) % 3.4;
          if (this.every(t, before, 3.4, 7.2)) {
            const side = Math.floor((t - 7.2) / 3.4) % 2 === 0 ? 1 : -1;
            this.emit({ kind: "heart", life: 1.1, x: 0.45 * side, y: 1.1, vy: 0.5 });
          }
          this.expr(phase < 1 ? "giggle" : "blissful");
        }
        break;
      }
      case "receivingContext":
        if (this.cue(t, before, 0.05))
          this.emit({ kind: "sparkle", life: 0.9, x: 0, y: 1.2, vy: 0.4 });
        this.paw("l", -0.85, 0.1, 0.35);
        this.paw("r", 0.85, 0.1, 0.35);
        this.set("lCurl", 0.4 + 0.3 * Math.sin(t * 7));
        this.set("rCurl", 0.4 + 0.3 * Math.sin(t * 7 + 2));
        this.set("bodyRX", 0.14);
        this.set("ringGather", 1);
        this.set("pad", 1);
        this.expr("eager");
        break;
      case "reading":
        this.holdSheet();
        this.set("wScan", 1);
        if (this.every(t, before, 3.6 * 3, 0.4)) {
          this.emit({ kind: "exclaim", mode: ParticleMode.Follow, life: 1.1, x: 0.4, y: 0.6 });
        }
        this.expr(t % (3.6 * 3) > 0.4 && t % (3.6 * 3) < 1.5 ? "curious" : "reading");
        if (t > 3.3) this.set("wNod", 0.5);
        break;
      case "thinking": {
        this.paw("r", 0.22, -0.22, 0.55);
        this.set("rCurl", 0.7);
        this.paw("l", -0.72, 0.05, 0.05);
        this.set("dialSpin", t * 0.8);
        this.set("headRZ", 0.08);
        const cycle = Math.floor(t / 4.8);
        const phase = t % 4.8;
        if (cycle % 2 === 1) {
          if (this.every(t, before, 9.6, 4.8 + 3.3)) {
            this.emit({ kind: "bulb", mode: ParticleMode.Follow, life: 1.3, x: 0, y: 0.8 });
          }
          this.expr(phase > 3.3 ? "aha" : "thinking");
        } else {
          if (this.every(t, before, 9.6, 2)) {
            this.emit({ kind: "question", mode: ParticleMode.Follow, life: 1.3, x: 0.35, y: 0.7 });
          }
          this.expr("thinking");
        }
        break;
      }
      case "writing":
        this.writingChoreography(t, before);
        break;
      case "success": {
        if (this.cue(t, before, 0.02)) this.flash();
        this.set("checks", t > 0.12 ? Math.min(1, (t - 0.12) / 0.58) : 0);
        if (t < 0.9) this.expr("done");
        else if (t < 1.72) {
          this.expr("joy");
          const p = (t - 0.9) / 0.82;
          this.set("bodyRX", -Math.PI * 2 * easeInOut(p));
          this.set("bodyY", Math.sin(Math.PI * p) * 0.5);
        } else if (t < 2.9) {
          this.expr("starstruck");
          this.paw("l", -0.2, 0.35, 0.45);
          this.paw("r", 0.2, 0.35, 0.45);
          this.set("wHop", 0.8);
        } else {
          this.expr("proud");
          this.set("wSway", 1);
        }
        if (this.cue(t, before, 1.15)) {
          this.confetti(12);
          this.emitBurst("heart", 5, 0, 0.8, 1.2);
          this.emitBurst("star", 3, 0, 0.8, 1);
          this.emitBurst("sparkle", 3, 0, 0.8, 0.9);
        }
        this.set("pad", 1);
        break;
      }
      case "needsAttention": {
        if (this.every(t, before, 2.6)) {
          this.emit({ kind: "exclaim", mode: ParticleMode.Follow, life: 1.2, x: 0.4, y: 0.7 });
        }
        const cycle = Math.floor(t / 2.6);
        this.paw("l", -0.7, 0.5, 0.2);
        if (cycle % 3 === 2) {
          this.paw("r", 0.7, 0.5, 0.2);
          this.set("wWave", 1);
          this.set("wWaveL", 1);
        }
        this.set("wHop", 0.4);
        this.expr("surprised", 0.7);
        this.expr("eager", 0.4);
        break;
      }
      case "error": {
        if (this.cue(t, before, 0.02)) this.flash();
        if (this.cue(t, before, 0.2)) {
          this.emit({ kind: "sweat", mode: ParticleMode.Follow, life: 1.2, x: 0.45, y: 0.5 });
        }
        if (t < 0.85) this.expr("glitch");
        else if (t < 1.7) {
          this.expr("sad");
          this.paw("r", 0.1, 0.25, 0.6);
          this.set("headRX", 0.2);
        } else if (t < 2.6) {
          if (this.cue(t, before, 1.7)) this.emit({ kind: "sparkle", life: 0.9, x: 0.3, y: 1.1 });
          this.expr("determined");
        } else {
          const phase = (t - 2.6) % 4.2;
          if (phase < 1.4) this.expr("crying");
          else if (phase < 2.8) {
            this.expr("sad");
            this.set("wShiver", 1);
          } else this.expr("determined");
        }
        break;
      }
      case "sleeping":
        if (t > 0.8 && this.every(t, before, 1.9, 0.8)) {
          this.emit({ kind: "z", life: 1.8, x: 0.45, y: 1.1, vx: 0.15, vy: 0.35, size: 0.2 });
        }
        this.paw("l", -0.3, -0.45, 0.42);
        this.paw("r", 0.3, -0.45, 0.42);
        this.set("ringLevel", 0.2 + 0.1 * Math.sin(t * 1.2));
        this.set("pad", 0.25);
        this.set("headRX", 0.12);
        this.expr("asleep");
        if (t % 9 > 7.4) this.expr("smile", 0.6);
        break;
    }
  }

  private holdSheet(): void {
    this.paw("l", -0.32, -0.12, 0.62);
    this.paw("r", 0.32, -0.12, 0.62);
    this.set("paper", 1);
  }

  private writingChoreography(t: number, before: number): void {
    this.set("paper", 1);
    this.paw("l", -0.38, -0.2, 0.6);
    if (t < 0.55) {
      this.expr("determined");
      this.paw("r", 0.55, 0.45, 0.1);
      this.set("pen", t / 0.55);
      return;
    }
    this.set("pen", 1);
    const w = t - 0.55;
    const line = Math.min(3, Math.floor(w / 1.5));
    const p = Math.min(1, (w - line * 1.5) / 1.5);
    const done = w >= 6;
    // The pen tip follows the line being written.
    this.paw("r", -0.2 + 0.45 * (done ? 1 : p), 0.02 - 0.09 * line, 0.68);
    this.set("wScribble", done ? 0 : 1);
    this.set("ringFill", Math.min(1, (line + p) / 4));
    if (this.talkLevel > 0.3 && this.every(t, before, 0.45)) {
      this.emit({
        kind: this.random() < 0.5 ? "inkDrop" : "letter",
        life: 0.9,
        x: 0.3,
        y: 0.1,
        vx: 0.5,
        vy: 0.6,
        gravity: 1.2,
      });
    }
    this.expr(done && w < 7 ? "smile" : "focused");
  }

  private activityChoreography(activity: AvatarActivity, t: number, before: number): void {
    switch (activity) {
      case "reading":
        this.stateChoreography("reading", t, before);
        break;
      case "writing":
        this.writingChoreography(t, before);
        break;
      case "searching": {
        this.holdSheet();
        this.set("magnifier", 1);
        this.set("ringSweep", 1);
        const phase = t % 3.4;
        const odd = Math.floor(t / 3.4) % 2 === 1;
        if (phase > 1.85 && phase < 3.2) {
          this.paw("r", 0.18, 0.3, 0.7);
          this.expr(odd ? "awe" : "curious");
          if (odd && this.every(t, before, 6.8, 3.4 + 1.85)) {
            this.emit({ kind: "exclaim", mode: ParticleMode.Follow, life: 1, x: 0.4, y: 0.7 });
          }
        } else {
          this.paw("r", 0.3 * Math.sin(t * 2.4), -0.05, 0.7);
          this.expr("searching");
        }
        break;
      }
      case "calculating": {
        this.set("calculator", 1);
        this.paw("l", -0.3, -0.2, 0.62);
        const rate = 4.2 + 1.5 * this.talkLevel;
        const taps = t * rate;
        this.paw(
          "r",
          -0.15 + 0.05 * Math.sin(taps * 2.1),
          -0.15,
          0.7 + 0.04 * Math.abs(Math.sin(taps * Math.PI)),
        );
        this.set("wTap", 1);
        if (Math.floor(taps / 7) > Math.floor((before * rate) / 7) && before >= 0) {
          this.emit({ kind: "equals", life: 0.8, x: -0.2, y: 0.2, vy: 0.7 });
          this.emit({
            kind: `digit${Math.floor(this.random() * 10)}` as ParticleKind,
            life: 0.9,
            x: -0.1,
            y: 0.25,
            vy: 0.8,
          });
        }
        this.expr("calculating");
        break;
      }
      case "planning": {
        this.set("pen", 1);
        this.set("paper", 1);
        this.paw("l", -0.35, -0.18, 0.6);
        const phase = t % 4.2;
        const ticks = Math.min(3, Math.floor(phase / 1.1));
        this.set("checks", ticks / 3);
        this.paw("r", 0.1, 0.02 - 0.1 * ticks, 0.68);
        for (const at of [1.1, 2.2, 3.3]) {
          if (this.every(t, before, 4.2, at)) {
            this.emit({ kind: "check", life: 0.9, x: 0.2, y: 0.3, vy: 0.6 });
            this.emit({ kind: "sparkle", life: 0.8, x: 0.25, y: 0.35, vy: 0.5 });
          }
        }
        this.expr(phase > 3.3 ? "proud" : "focused");
        break;
      }
      case "talking": {
        const gesture = Math.floor(t / 1.35) % 3;
        if (gesture === 0) this.paw("r", 0.72, 0.1, 0.35);
        else if (gesture === 1) this.paw("l", -0.72, 0.1, 0.35);
        else {
          this.paw("l", -0.45, 0.05, 0.45);
          this.paw("r", 0.45, 0.05, 0.45);
        }
        this.set("wTalk", 1);
        if (this.every(t, before, 1.5, 0.3)) {
          this.emit({
            kind: this.random() < 0.5 ? "speech" : "letter",
            life: 1,
            x: 0.55,
            y: 0.8,
            vy: 0.4,
          });
        }
        this.expr("smile");
        break;
      }
      case "converting": {
        this.holdSheet();
        const phase = t % 2.6;
        const flipping = phase < 0.8;
        this.set("paperFlip", Math.floor(t / 2.6) + (flipping ? phase / 0.8 : 1));
        if (this.every(t, before, 2.6, 0.4)) this.emitBurst("sparkle", 5, 0, 0.2, 0.8);
        this.expr(flipping ? "aha" : "playful");
        break;
      }
      case "scanning":
        this.holdSheet();
        this.set("scanBeam", 1);
        this.set("ringRadar", 1);
        if (this.every(t, before, 1.8, 0.9)) {
          this.emit({
            kind: "letter",
            life: 0.9,
            x: 0,
            y: 0.1,
            vx: (this.random() - 0.5) * 0.8,
            vy: 0.7,
          });
        }
        this.expr("scanning");
        break;
      case "remembering": {
        if (t < 1.75) {
          this.set("note", 1);
          this.paw("r", 0.2 + 0.25 * (t / 1.75), -0.1 + 0.85 * (t / 1.75), 0.5);
          this.set("pen", t < 0.8 ? 1 : 0);
        } else {
          this.set("noteTucked", 1);
          if (this.every(t, before, 3.2, 1.75)) {
            this.emit({ kind: "bulb", mode: ParticleMode.Follow, life: 1.2, x: -0.3, y: 0.8 });
          }
        }
        this.expr("remembering");
        break;
      }
    }
  }

  private runTransition(): void {
    if (this.transition === null) return;
    const p = (this.clock - this.transitionStart) / TRANSITION_LENGTHS[this.transition];
    const env = Math.sin(Math.PI * clamp(p, 0, 1));
    switch (this.transition) {
      case "drowsy":
        this.expr("yawn", env);
        this.set("headRX", 0.25, env);
        break;
      case "wake":
        this.expr("surprised", env);
        this.set("bodyY", 0.15 * env);
        break;
      case "stumble":
        this.expr("shocked", env);
        this.set("bodyRZ", 0.3 * Math.sin(p * Math.PI * 3) * env);
        break;
      case "aha":
        if (p < 0.05) this.emit({ kind: "bulb", mode: ParticleMode.Follow, life: 1, x: 0, y: 0.8 });
        this.expr("aha", env);
        this.set("headLift", 0.1 * env);
        break;
      case "ready":
        this.expr("determined", env);
        this.set("squash", 1 - 0.12 * env);
        break;
      case "focus":
        this.expr("focused", env);
        this.set("bodyRX", 0.1 * env);
        break;
      case "grab":
        this.paw("l", -0.4, 0.1, 0.6, env);
        this.paw("r", 0.4, 0.1, 0.6, env);
        break;
      case "eager":
        this.expr("eager", env);
        this.set("bodyY", 0.12 * env);
        break;
      case "startle":
        this.expr("surprised", env);
        this.set("squash", 1 + 0.15 * env);
        break;
      case "spook":
        this.expr("scared", env);
        this.set("bodyX", -0.25 * env);
        break;
      case "proud":
        this.expr("proud", env);
        this.set("headRX", -0.15 * env);
        break;
      case "shakeOff":
        this.set("bodyRY", 0.35 * Math.sin(p * Math.PI * 4) * env);
        this.expr("relieved", env);
        break;
      case "stow":
        // Pen and props are put away.
        this.set("pen", 0);
        this.set("paper", 0);
        this.set("calculator", 0);
        this.set("magnifier", 0);
        this.paw("r", 0.35, -0.45, 0.2, env);
        break;
      case "switch":
        this.set("squash", 1 - 0.08 * env);
        break;
    }
  }

  private runEntrance(): void {
    if (!this.entranceRunning) return;
    const t = this.clock - this.entranceStart;
    const before = this.prevClock - this.entranceStart;
    if (this.cue(t, before, 0.24)) this.flash();
    if (t < 1.55) {
      this.set("wWave", 1);
      this.set("wHop", t > 0.3 ? 1 : 0);
      this.paw("r", 0.75, 0.45, 0.2);
      this.expr("joy");
    } else {
      this.expr("smile");
    }
  }

  private runGreeting(): void {
    const t = this.clock - this.greetStart;
    if (t >= GREETING) return;
    const env = Math.sin(Math.PI * (t / GREETING));
    this.set("wWave", 1, env);
    this.paw("r", 0.75, 0.45, 0.2, env);
    this.set("bodyY", 0.1 * Math.max(0, Math.sin(t * 7)) * env);
    this.expr("joy", env);
  }

  private get pawsBusy(): boolean {
    const shown = activityShows(this.state, this.activity) ? this.activity : null;
    return (
      PAWS_BUSY_STATES.has(this.state) ||
      (shown !== null && shown !== "talking") ||
      (this.fidget !== null && FIDGETS[this.fidget].paws) ||
      this.sinceCelebration < CELEBRATION
    );
  }

  private runGaze(input: AnimatorInput): void {
    const gaze = input.gaze ?? null;
    if (gaze !== null && !this.pawsBusy && !this.held) {
      this.set("headRY", 0.4 * this.gazeX);
      this.set("headRX", -0.24 * this.gazeY);
      this.set("lookX", 0.95 * this.gazeX);
      this.set("lookY", 0.85 * this.gazeY);
      this.set("bodyRY", 0.08 * this.gazeX);
      this.set("bodyRX", -0.04 * this.gazeY);
      return;
    }
    if (this.state !== "idle" && this.state !== "hover") return;
    const c = this.clock;
    if (c >= this.nextSaccade && !this.reducedMotion) {
      const back = this.random() < 0.35;
      const x = back ? 0 : (this.random() * 2 - 1) * 0.45;
      const y = back ? 0 : (this.random() * 2 - 1) * 0.275;
      const jump = Math.hypot(x - this.saccadeX, y - this.saccadeY);
      if (jump > 0.45 && c - this.blinkStart > 0.6 && this.random() < 0.4) this.blinkStart = c;
      this.saccadeX = x;
      this.saccadeY = y;
      this.nextSaccade = c + this.between(0.7, 3.3);
    }
    this.add("lookX", this.saccadeX);
    this.add("lookY", this.saccadeY);
  }

  private runFidget(input: AnimatorInput): void {
    const c = this.clock;
    if (this.fidget === null) {
      const since = c - this.lastInteraction;
      const allowed =
        this.state === "idle" &&
        !this.reducedMotion &&
        !activityShows(this.state, this.activity) &&
        !this.held &&
        !this.reaching &&
        this.transition === null &&
        this.reaction === null &&
        !this.entranceRunning &&
        !this.dizzy &&
        c - this.catchStart > CATCH &&
        this.sinceCelebration > CELEBRATION &&
        c - this.stateStart >= 3 &&
        since > (since < 25 ? 2.5 : 4) &&
        c >= this.nextFidgetAt;
      if (!allowed) return;
      this.fidgetTier = livelinessTier(this.night, since);
      const kind = drawFidget(
        this.fidgetTier,
        this.recentFidgets,
        (input.gaze ?? null) !== null,
        this.random,
      );
      this.recentFidgets.shift();
      this.recentFidgets.push(kind);
      this.fidget = kind;
      this.fidgetStart = c;
    }
    this.fidgetChoreography(this.fidget, c - this.fidgetStart, this.prevClock - this.fidgetStart);
  }

  private fidgetChoreography(kind: Fidget, t: number, before: number): void {
    const look = FIDGETS[kind];
    const p = clamp(t / look.duration, 0, 1);
    const env = Math.sin(Math.PI * p);
    const faces = look.expressions;
    this.expr(faces[Math.min(faces.length - 1, Math.floor(p * faces.length))]!, env);
    look.particles.forEach((particle, i) => {
      if (this.cue(t, before, ((i + 1) / (look.particles.length + 1)) * look.duration)) {
        this.emit({
          kind: particle,
          life: 1.1,
          x: 0.35 * (i % 2 === 0 ? 1 : -1),
          y: 1,
          vy: 0.5,
          size: 0.2,
        });
      }
    });
    switch (kind) {
      case "twirl":
        this.set("bodyRY", Math.PI * 2 * easeInOut(p));
        this.set("wTwirl", env);
        break;
      case "dance":
        this.set("wDance", env);
        break;
      case "wave":
        this.set("wWave", env);
        this.paw("r", 0.75, 0.45, 0.2, env);
        break;
      case "stretch":
        this.paw("l", -0.6, 0.7, 0.1, env);
        this.paw("r", 0.6, 0.7, 0.1, env);
        this.set("squash", 1 + 0.12 * env);
        break;
      case "doze":
        this.set("headRX", 0.3 * env);
        this.set("wNod", env);
        break;
      case "polish":
        this.set("wPolish", env);
        this.paw("r", 0.2, 0.15, 0.65, env);
        break;
      case "heartHands":
      case "peekaboo":
        this.paw("l", -0.15, 0.15, 0.65, env);
        this.paw("r", 0.15, 0.15, 0.65, env);
        break;
      case "thumbsUp":
        this.paw("r", 0.6, 0.2, 0.4, env);
        this.set("rCurl", env);
        this.set("rThumb", env);
        break;
      case "dialTune":
        this.paw("l", -0.72, 0.05, 0.05, env);
        this.set("dialSpin", 3 * p);
        break;
      case "yoyo":
        this.set("yoyo", env);
        this.paw("r", 0.5, 0.1 + 0.3 * Math.sin(t * 5), 0.4, env);
        break;
      case "tinyBook":
        this.set("book", env);
        this.set("bookOpen", env);
        this.holdSheetWeight(env);
        break;
      case "paperPlane":
        this.set("paper", p < 0.6 ? env : 0);
        this.paw("r", 0.6, 0.4, 0.3, env);
        break;
      case "doodle":
        this.set("pen", env);
        this.set("doodle", p);
        this.paw("r", 0.15, 0.25, 0.7, env);
        break;
      case "balance":
        this.set("pen", env);
        this.paw("r", 0.1, 0.7, 0.3, env);
        this.set("bodyRZ", 0.08 * Math.sin(t * 4) * env);
        break;
      case "juggle":
      case "penTwirl":
      case "lookAround":
      case "peekCursor":
        this.paw("r", 0.45, 0.3 + 0.15 * Math.sin(t * 6), 0.45, env);
        this.set("headRY", 0.4 * Math.sin(t * 2) * env);
        break;
      case "sneeze":
      case "hiccup":
        this.set("squash", 1 + 0.1 * Math.max(0, Math.sin(t * 5)) * env);
        break;
    }
  }

  private holdSheetWeight(weight: number): void {
    this.paw("l", -0.25, -0.1, 0.6, weight);
    this.paw("r", 0.25, -0.1, 0.6, weight);
  }

  private runReach(input: AnimatorInput): void {
    const reach = input.reach ?? null;
    if (reach === null) return;
    const x = clamp(reach.x, -0.95, 0.95);
    const y = clamp(reach.y, -0.6, 0.55);
    const z = clamp(reach.z, 0.3, 0.75);
    this.paw("l", x - 0.12, y, z);
    this.paw("r", x + 0.12, y, z);
    this.expr("eager");
    this.set("headRY", 0.4 * x);
    this.set("headRX", -0.24 * y);
    this.set("lookX", x);
    this.set("lookY", y);
    for (const prop of ["pen", "paper", "magnifier", "calculator", "book", "note"] as const)
      this.set(prop, 0);
    this.set("ringGather", 1);
    this.glow = 0x7fe0ff;
  }

  private runCatch(): void {
    const t = this.clock - this.catchStart;
    if (t >= CATCH) return;
    const before = this.prevClock - this.catchStart;
    this.expr(t < 0.25 ? "surprised" : t < 1.05 ? "squeeze" : "joy");
    const p = clamp(t / 1.05, 0, 1);
    this.set("paper", 1);
    this.paw("l", -0.5 + 0.2 * p, 0.35 - 0.45 * p, 0.7 - 0.1 * p);
    this.paw("r", 0.5 - 0.2 * p, 0.35 - 0.45 * p, 0.7 - 0.1 * p);
    if (t > 1.35) this.set("wHop", 1);
    if (this.cue(t, before, 1.3)) {
      this.emitBurst("sparkle", 6, 0, 0.8, 0.9);
      this.emitBurst("heart", 2, 0, 0.8, 1.1);
      this.emitBurst("star", 2, 0, 0.8, 1);
    }
  }

  private runCarry(): void {
    const c = this.clock;
    if (this.held) {
      const t = c - this.carryStart;
      this.expr(t < 0.35 ? "surprised" : this.shake > 1.1 ? "dizzy" : "joy");
      this.set("wFlail", 1);
      this.paw("l", -0.8, 0.35, 0.2);
      this.paw("r", 0.8, 0.35, 0.2);
      return;
    }
    if (this.reaction === "dizzy") {
      const t = c - this.reactionStart;
      this.expr(t < 1.5 ? "dizzy" : "relieved");
    } else if (this.reaction === "land") {
      const t = c - this.reactionStart;
      this.expr("joy");
      this.set("squash", 1 - 0.25 * Math.sin(Math.PI * clamp(t / 0.8, 0, 1)));
    }
  }

  private runReaction(): void {
    const reaction = this.reaction;
    if (reaction === null || reaction === "dizzy" || reaction === "land") return;
    const t = this.clock - this.reactionStart;
    const p = clamp(t / REACTION_LENGTHS[reaction], 0, 1);
    const env = Math.sin(Math.PI * p);
    switch (reaction) {
      case "giggle":
        this.expr("giggle", env);
        this.set("wWiggle", env);
        break;
      case "wink":
        this.expr("wink", env);
        break;
      case "squeeze":
        this.expr("squeeze", env);
        this.set("squash", 1 - 0.2 * env);
        break;
      case "twirl":
        this.expr("joy", env);
        this.set("bodyRY", Math.PI * 2 * easeInOut(p));
        break;
      case "laugh":
        this.expr("joy", env);
        this.set("wHop", env);
        break;
      case "pout":
        this.expr("pout", Math.min(1, t / 0.2));
        this.set("bodyRY", -0.4);
        this.paw("l", -0.3, -0.05, 0.5);
        this.paw("r", 0.3, -0.05, 0.5);
        break;
      case "forgive":
        this.expr("love", env);
        break;
    }
  }

  private runCelebration(): void {
    const t = this.sinceCelebration;
    if (this.reducedMotion) {
      if (t < CELEBRATION_STILL) {
        this.expr("proud");
        this.glow = 0x6ee7a8;
      }
      return;
    }
    if (t >= CELEBRATION) return;
    const before = this.prevClock - this.celebrateStart;
    this.glow = 0x6ee7a8;
    if (t < 0.38) {
      const p = t / 0.38;
      this.set("squash", 1 - 0.25 * p);
      this.set("bodyY", -0.12 * p);
      this.expr("determined");
    } else if (t < 1.18) {
      const p = (t - 0.38) / 0.8;
      this.set("bodyY", 0.62 * Math.sin(Math.PI * p));
      this.set("bodyRY", Math.PI * 2 * easeInOut(p));
      this.set("squash", 1.15);
      this.expr("excited");
    } else if (t < 1.45) {
      this.set("squash", 1 - 0.22 * Math.sin(Math.PI * ((t - 1.18) / 0.27)));
      this.expr("joy");
    } else {
      this.expr("proud");
      this.set("wSway", 1);
    }
    if (this.cue(t, before, 0.38)) {
      for (let i = 0; i < 4; i++) {
        this.emit({
          kind: "dust",
          life: 0.7,
          x: (i - 1.5) * 0.25,
          y: -1.1,
          vx: (i - 1.5) * 0.5,
          vy: 0.15,
          drag: 2,
        });
      }
    }
    if (this.cue(t, before, 0.38 + 0.42 * 0.8)) {
      this.flash();
      this.confetti(26);
      for (let i = 0; i < 6; i++) {
        this.emit({
          kind: i % 2 === 0 ? "scrap" : "scrapFold",
          life: 1.8,
          x: 0,
          y: 0.6,
          vx: (this.random() - 0.5) * 3,
          vy: 1.5 + this.random() * 1.5,
          gravity: 2.2,
          drag: 1,
          spin: (this.random() - 0.5) * 8,
        });
      }
      this.emitBurst("star", 6, 0, 0.8, 1.2);
      this.emitBurst("sparkle", 4, 0, 0.8, 1);
      this.emitBurst("heart", 3, 0, 0.8, 1.2);
      this.emit({
        kind: "shockwave",
        mode: ParticleMode.Grow,
        life: 0.6,
        x: 0,
        y: 0.3,
        z: 0.1,
        size: 1.2,
      });
    }
    if (t > 1.45 && t < 3.1 && this.every(t, before, 0.45, 1.45)) {
      this.emit({
        kind: this.random() < 0.5 ? "sparkle" : "glint",
        life: 0.8,
        x: (this.random() - 0.5) * 1.4,
        y: 0.4 + this.random(),
        size: 0.18,
      });
    }
    const rainbow = t < 2.6 ? (t > 1.18 ? 1 : 0) : Math.max(0, 1 - (t - 2.6) / 0.8);
    this.set("ringRainbow", rainbow);
  }

  private runMotion(): void {
    if (this.held) return;
    const vx = this.lastVX;
    const vy = this.lastVY;
    this.add("bodyRZ", clamp(-0.05 * vx, -0.3, 0.3));
    this.set("squash", this.target[CH.squash]! * (1 + clamp(0.04 * vy, -0.2, 0.2)));
    const speed = this.lastSpeed;
    if (speed > 0.6) {
      this.set("ear", 0.8);
      this.add("eyeScale", 0.15);
    }
    if (speed > 2.2 && this.clock - this.lastStreak >= 0.07) {
      this.lastStreak = this.clock;
      this.emit({ kind: "streak", life: 0.35, x: -vx * 0.08, y: -vy * 0.08, z: 0.2, size: 0.3 });
    }
  }

  private stepSprings(dt: number): boolean {
    const out = this.step$;
    let moving = false;
    for (let i = 0; i < CHANNEL_COUNT; i++) {
      let target = this.target[i]!;
      const x = this.current[i]!;
      if (ANGLE_CHANNEL[i] === 1) {
        // Turn the short way round: bring the target within half a turn of the current angle.
        target = x + wrapAngle(target - x);
      }
      springStep(x, this.velocity[i]!, target, this.hz[i]!, this.damping[i]!, dt, out);
      this.current[i] = out.x;
      this.velocity[i] = out.v;
      if (Math.abs(out.x - target) > 0.002 || Math.abs(out.v) > 0.01) moving = true;
    }
    return moving;
  }

  private applyLayers(step: number): void {
    const o = this.out;
    const c = this.clock;
    const asleep = this.state === "sleeping";
    const w = (channel: Channel) => Math.max(0, this.current[CH[channel]]!);
    // Bob and breathing.
    o[CH.bodyY] =
      o[CH.bodyY]! +
      w("wBob") * 0.025 * Math.sin(c * Math.PI * 2 * 0.25 + this.noise(0, c * 0.3) * 0.6);
    const breath = Math.sin(c * Math.PI * 2 * (asleep ? 0.19 : 0.3));
    o[CH.squash] = o[CH.squash]! * (1 + w("wBreath") * 0.018 * breath);
    o[CH.bodyRZ] = o[CH.bodyRZ]! + w("wSway") * 0.08 * Math.sin(c * 1.8);
    // Noise drift on 16 channels.
    const drift = w("wDrift");
    if (drift > 0) {
      const channels = [
        CH.headRX,
        CH.headRY,
        CH.headRZ,
        CH.bodyRX,
        CH.bodyRY,
        CH.bodyRZ,
        CH.bodyX,
        CH.headLift,
        CH.lY,
        CH.rY,
        CH.lRZ,
        CH.rRZ,
        CH.ear,
        CH.pupil,
        CH.browY,
        CH.mouthCurve,
      ];
      for (let k = 0; k < channels.length; k++) {
        const index = channels[k]!;
        o[index] = o[index]! + drift * 0.02 * this.noise(k + 1, c * 0.45);
      }
    }
    const wave = w("wWave");
    if (wave > 0) o[CH.rRZ] = o[CH.rRZ]! + wave * 0.5 * Math.sin(c * 11);
    const waveL = w("wWaveL");
    if (waveL > 0) o[CH.lRZ] = o[CH.lRZ]! + waveL * 0.5 * Math.sin(c * 11 + 1);
    const flail = w("wFlail");
    if (flail > 0) {
      o[CH.lY] = o[CH.lY]! + flail * 0.12 * Math.sin(c * 17);
      o[CH.rY] = o[CH.rY]! + flail * 0.12 * Math.sin(c * 17 + 2);
    }
    const hop = w("wHop");
    if (hop > 0) o[CH.bodyY] = o[CH.bodyY]! + hop * 0.14 * Math.abs(Math.sin(c * 7));
    const shiver = w("wShiver");
    if (shiver > 0) o[CH.bodyX] = o[CH.bodyX]! + shiver * 0.015 * Math.sin(c * 60);
    const nod = w("wNod");
    if (nod > 0) o[CH.headRX] = o[CH.headRX]! + nod * 0.09 * Math.sin(c * 5);
    const wiggle = w("wWiggle");
    if (wiggle > 0) o[CH.bodyRZ] = o[CH.bodyRZ]! + wiggle * 0.12 * Math.sin(c * 16);
    const dance = w("wDance");
    if (dance > 0) {
      o[CH.bodyX] = o[CH.bodyX]! + dance * 0.12 * Math.sin(c * 6);
      o[CH.bodyY] = o[CH.bodyY]! + dance * 0.08 * Math.abs(Math.sin(c * 6));
      o[CH.lY] = o[CH.lY]! + dance * 0.3 * Math.max(0, Math.sin(c * 6));
      o[CH.rY] = o[CH.rY]! + dance * 0.3 * Math.max(0, -Math.sin(c * 6));
    }
    const scribble = w("wScribble");
    if (scribble > 0) {
      o[CH.rY] = o[CH.rY]! + scribble * 0.025 * Math.sin(c * 23);
      o[CH.rX] = o[CH.rX]! + scribble * 0.015 * Math.sin(c * 13);
    }
    const polish = w("wPolish");
    if (polish > 0) o[CH.rX] = o[CH.rX]! + polish * 0.12 * Math.sin(c * 9);
    const scan = w("wScan");
    if (scan > 0) o[CH.lookX] = o[CH.lookX]! + scan * 0.45 * Math.sin(c * 2.6);
    if (this.dizzy) {
      o[CH.headRZ] = o[CH.headRZ]! + 0.15 * Math.sin(c * 8);
      o[CH.bodyRZ] = o[CH.bodyRZ]! + 0.06 * Math.sin(c * 8 + 1);
    }
    const errorAge = c - this.errorShakeStart;
    if (errorAge < 1.2)
      o[CH.headRY] = o[CH.headRY]! + 0.25 * Math.sin(errorAge * 28) * Math.exp(-3.5 * errorAge);
    const pokeAge = c - this.lastPoke;
    if (pokeAge < 0.5)
      o[CH.squash] = o[CH.squash]! * (1 - 0.12 * Math.sin(pokeAge * 20) * Math.exp(-6 * pokeAge));
    o[CH.ear] = o[CH.ear]! + w("wEar") * 0.06 * Math.sin(c * 1.3 + this.noise(3, c));
    void step;
  }

  private applyMouth(step: number): void {
    const shown = activityShows(this.state, this.activity) ? this.activity : null;
    const talking = shown === "talking";
    let level = Math.max(this.talkLevel, talking ? 1 : 0);
    if (level <= 0.001 || this.state === "sleeping") return;
    if (this.state === "writing" || shown === "writing" || shown === "planning") level *= 0.45;
    const c = this.clock;
    if (this.reducedMotion) {
      // One still open mouth instead of syllables.
      this.out[CH.mouthOpen] = Math.max(this.out[CH.mouthOpen]!, 0.3 * level);
      return;
    }
    if (c - this.syllableStart >= this.syllableLength) {
      this.syllableFrom.set(this.syllableTo);
      const shape =
        this.random() < 0.14 ? MOUTH_SHAPES[5]! : MOUTH_SHAPES[Math.floor(this.random() * 7)]!;
      for (let i = 0; i < 4; i++) this.syllableTo[i] = shape[i]!;
      this.syllableStart = c;
      const rate = 7.2 + 1.6 * this.noise(7, c * 0.8);
      this.syllableLength = 1 / Math.max(1, rate);
    }
    const ts = (c - this.syllableStart) / this.syllableLength;
    const open = Math.pow(Math.sin(Math.PI * Math.min(ts / 0.85, 1)), 0.8);
    const blend = clamp((c - this.syllableStart) / 0.3, 0, 1);
    const shape = (i: number) =>
      this.syllableFrom[i]! + (this.syllableTo[i]! - this.syllableFrom[i]!) * blend;
    const o = this.out;
    o[CH.mouthCat] = o[CH.mouthCat]! * (1 - level);
    o[CH.mouthOpen] = o[CH.mouthOpen]! + (shape(0) * open - o[CH.mouthOpen]!) * level;
    o[CH.mouthRound] = o[CH.mouthRound]! + (shape(1) - o[CH.mouthRound]!) * level;
    o[CH.mouthWidth] = o[CH.mouthWidth]! + (shape(2) - o[CH.mouthWidth]!) * level;
    o[CH.teeth] = o[CH.teeth]! + (shape(3) - o[CH.teeth]!) * level;
    void step;
  }

  private applyBlinks(): void {
    if (this.reducedMotion || this.state === "sleeping") return;
    const c = this.clock;
    if (c >= this.nextBlink) {
      this.blinkStart = c;
      if (this.random() < 0.22) this.secondBlinkAt = c + 0.26;
      this.nextBlink = c + this.between(2.3, 6.1) * (1 + 0.4 * this.night);
    }
    if (c >= this.secondBlinkAt) {
      this.blinkStart = c;
      this.secondBlinkAt = -Infinity;
    }
    const t = c - this.blinkStart;
    let closed = 0;
    if (t < 0.06) closed = t / 0.06;
    else if (t < 0.09) closed = 1;
    else if (t < 0.2) closed = 1 - (t - 0.09) / 0.11;
    const o = this.out;
    o[CH.blink] = Math.max(o[CH.blink]!, closed);
    if (c >= this.jitterAt) {
      this.jitterAt = c + this.between(0.25, 0.75);
      this.jitterX = (this.random() - 0.5) * 0.04;
      this.jitterY = (this.random() - 0.5) * 0.04;
    }
    o[CH.lookX] = o[CH.lookX]! + this.jitterX;
    o[CH.lookY] = o[CH.lookY]! + this.jitterY;
  }

  private clampOutput(): void {
    const o = this.out;
    for (let i = FACE_START; i < FACE_END; i++)
      o[i] = clamp(o[i]!, CHANNEL_LOW[i]!, CHANNEL_HIGH[i]!);
    o[CH.scale] = clamp(o[CH.scale]!, 0.05, 1.4);
    o[CH.squash] = clamp(o[CH.squash]!, 0.6, 1.45);
    o[CH.headSquash] = clamp(o[CH.headSquash]!, 0.75, 1.3);
  }
}

/** The gesture that bridges a state change, first rule that applies. */
export function chooseTransition(
  from: AvatarState,
  to: AvatarState,
  pointerSpeed: number,
): Transition | null {
  if (to === "sleeping") return "drowsy";
  if (from === "sleeping") return "wake";
  if (to === "error") return "stumble";
  if (to === "writing") return from === "thinking" || from === "reading" ? "aha" : "ready";
  if (to === "thinking") return "focus";
  if (to === "reading") return "grab";
  if (to === "receivingContext") return "eager";
  if (to === "needsAttention") return "startle";
  if (to === "hover" && pointerSpeed > 6) return "spook";
  if (from === "success") return "proud";
  if (from === "error") return "shakeOff";
  if (from === "writing" && to !== "success") return "stow";
  if (
    (from === "reading" ||
      from === "thinking" ||
      from === "writing" ||
      from === "receivingContext") &&
    (to === "idle" || to === "hover")
  ) {
    return "shakeOff";
  }
  return null;
}

function clamp(value: number, low: number, high: number): number {
  return value < low ? low : value > high ? high : value;
}

function wrapAngle(angle: number): number {
  const turn = Math.PI * 2;
  return angle - turn * Math.round(angle / turn);
}

function easeInOut(p: number): number {
  return p < 0.5 ? 2 * p * p : 1 - Math.pow(-2 * p + 2, 2) / 2;
}
