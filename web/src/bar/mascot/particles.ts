// The mascot's sprite particles: 72 fixed slots, each drawn from one cell of the particle atlas.
// Slots are reused in place, so emitting and moving particles allocates nothing.

export const PARTICLE_KINDS = [
  "heart",
  "sparkle",
  "star",
  "z",
  "note",
  "exclaim",
  "question",
  "sweat",
  "anger",
  "bulb",
  "dots",
  "puff",
  "confettiPink",
  "confettiBlue",
  "confettiYellow",
  "confettiMint",
  "confettiCoral",
  "confettiDot",
  "scrap",
  "scrapFold",
  "inkDrop",
  "inkSplat",
  "streak",
  "shockwave",
  "glint",
  "speech",
  "check",
  "plus",
  "minus",
  "times",
  "equals",
  "percent",
  "digit0",
  "digit1",
  "digit2",
  "digit3",
  "digit4",
  "digit5",
  "digit6",
  "digit7",
  "digit8",
  "digit9",
  "letter",
  "hic",
  "dust",
  "zap",
] as const;

export type ParticleKind = (typeof PARTICLE_KINDS)[number];
export const PARTICLE_KIND_INDEX = Object.fromEntries(
  PARTICLE_KINDS.map((kind, index) => [kind, index]),
) as Readonly<Record<ParticleKind, number>>;

export const PARTICLE_SLOTS = 72;
export const MIN_PARTICLE_LIFE = 0.05;

export const enum ParticleMode {
  Free = 0,
  Follow = 1,
  Orbit = 2,
  Grow = 3,
}

export interface ParticleSpec {
  kind: ParticleKind;
  mode?: ParticleMode;
  life: number;
  x: number;
  y: number;
  z?: number;
  vx?: number;
  vy?: number;
  vz?: number;
  size?: number;
  gravity?: number;
  drag?: number;
  spin?: number;
}

export class ParticlePool {
  readonly kind = new Int16Array(PARTICLE_SLOTS).fill(-1);
  readonly mode = new Uint8Array(PARTICLE_SLOTS);
  readonly age = new Float64Array(PARTICLE_SLOTS);
  readonly life = new Float64Array(PARTICLE_SLOTS);
  /** Position: world units, or the offset to the head for following and orbiting particles. */
  readonly x = new Float64Array(PARTICLE_SLOTS);
  readonly y = new Float64Array(PARTICLE_SLOTS);
  readonly z = new Float64Array(PARTICLE_SLOTS);
  readonly vx = new Float64Array(PARTICLE_SLOTS);
  readonly vy = new Float64Array(PARTICLE_SLOTS);
  readonly vz = new Float64Array(PARTICLE_SLOTS);
  readonly size = new Float64Array(PARTICLE_SLOTS);
  readonly gravity = new Float64Array(PARTICLE_SLOTS);
  readonly drag = new Float64Array(PARTICLE_SLOTS);
  readonly rotation = new Float64Array(PARTICLE_SLOTS);
  readonly spin = new Float64Array(PARTICLE_SLOTS);
  /** Drawn size and opacity of the last update. */
  readonly drawSize = new Float64Array(PARTICLE_SLOTS);
  readonly alpha = new Float64Array(PARTICLE_SLOTS);

  alive(slot: number): boolean {
    return this.kind[slot]! >= 0 && this.age[slot]! < this.life[slot]!;
  }

  get liveCount(): number {
    let count = 0;
    for (let i = 0; i < PARTICLE_SLOTS; i++) if (this.alive(i)) count++;
    return count;
  }

  /**
   * Takes the first expired slot, else the slot whose particle has lived the largest share of
   * its life among those not following the head; with none, the particle is dropped (-1).
   */
  pickSlot(): number {
    let oldest = -1;
    let oldestShare = -1;
    for (let i = 0; i < PARTICLE_SLOTS; i++) {
      if (!this.alive(i)) return i;
      if (this.mode[i] === ParticleMode.Follow) continue;
      const share = this.age[i]! / this.life[i]!;
      if (share > oldestShare) {
        oldestShare = share;
        oldest = i;
      }
    }
    return oldest;
  }

  emit(spec: ParticleSpec): number {
    const slot = this.pickSlot();
    if (slot < 0) return -1;
    this.kind[slot] = PARTICLE_KIND_INDEX[spec.kind];
    this.mode[slot] = spec.mode ?? ParticleMode.Free;
    this.age[slot] = 0;
    this.life[slot] = Math.max(MIN_PARTICLE_LIFE, spec.life);
    this.x[slot] = spec.x;
    this.y[slot] = spec.y;
    this.z[slot] = spec.z ?? 0.7;
    this.vx[slot] = spec.vx ?? 0;
    this.vy[slot] = spec.vy ?? 0;
    this.vz[slot] = spec.vz ?? 0;
    this.size[slot] = spec.size ?? 0.22;
    this.gravity[slot] = spec.gravity ?? 0;
    this.drag[slot] = spec.drag ?? 0;
    this.rotation[slot] = 0;
    this.spin[slot] = spec.spin ?? 0;
    this.drawSize[slot] = 0;
    this.alpha[slot] = 0;
    return slot;
  }

  /** Head-following particles end within 0.25 s (a state change lets them go). */
  releaseFollowers(): void {
    for (let i = 0; i < PARTICLE_SLOTS; i++) {
      if (this.alive(i) && this.mode[i] === ParticleMode.Follow) {
        this.life[i] = Math.min(this.life[i]!, this.age[i]! + 0.25);
      }
    }
  }

  clear(): void {
    this.kind.fill(-1);
    this.alpha.fill(0);
  }

  update(dt: number): void {
    for (let i = 0; i < PARTICLE_SLOTS; i++) {
      if (this.kind[i]! < 0) continue;
      this.age[i] = this.age[i]! + dt;
      const life = this.life[i]!;
      const age = this.age[i]!;
      if (age >= life) {
        this.kind[i] = -1;
        this.alpha[i] = 0;
        continue;
      }
      const mode = this.mode[i];
      if (mode === ParticleMode.Orbit) {
        // Circles the head: the x and z offset turn around the vertical axis.
        const angle = (this.vx[i] || 2.4) * dt;
        const c = Math.cos(angle);
        const s = Math.sin(angle);
        const x = this.x[i]!;
        const z = this.z[i]!;
        this.x[i] = x * c - z * s;
        this.z[i] = x * s + z * c;
      } else {
        const damp = Math.exp(-this.drag[i]! * dt);
        this.vy[i] = (this.vy[i]! - this.gravity[i]! * dt) * damp;
        this.vx[i] = this.vx[i]! * damp;
        this.vz[i] = this.vz[i]! * damp;
        this.x[i] = this.x[i]! + this.vx[i]! * dt;
        this.y[i] = this.y[i]! + this.vy[i]! * dt;
        this.z[i] = this.z[i]! + this.vz[i]! * dt;
      }
      this.rotation[i] = this.rotation[i]! + this.spin[i]! * dt;
      const share = age / life;
      // Fades in over the first fifth of its life and out over the last third.
      const fade = Math.min(1, share / 0.2, (1 - share) / 0.33);
      if (mode === ParticleMode.Grow) {
        this.drawSize[i] = this.size[i]! * (0.35 + 1.65 * share);
        this.alpha[i] = Math.max(0, 1 - share);
      } else {
        this.drawSize[i] = this.size[i]!;
        this.alpha[i] = Math.max(0, fade);
      }
    }
  }
}
