import { describe, expect, it } from "vitest";
import { chooseTransition, MascotAnimator, nightFactor, type MascotFrame } from "./MascotAnimator";
import { ParticleMode, ParticlePool, PARTICLE_SLOTS } from "./particles";
import { CH, springStep } from "./pose";
import { STATE_LOOKS, toolActivity } from "./vocabulary";

/** A repeatable random source (a small linear congruential generator). */
function seeded(seed = 7): () => number {
  let state = seed;
  return () => {
    state = (state * 1664525 + 1013904223) % 4294967296;
    return state / 4294967296;
  };
}

/** Drives an animator frame by frame on a 60 Hz clock. */
function driver(options: ConstructorParameters<typeof MascotAnimator>[1] = {}) {
  const frames: MascotFrame[] = [];
  const animator = new MascotAnimator(
    { apply: (frame) => frames.push(frame) },
    { random: seeded(), hour: () => 14, entrance: false, ...options },
  );
  let ms = 0;
  animator.update(ms);
  return {
    animator,
    frames,
    run(seconds: number, each?: () => void) {
      const end = ms + seconds * 1000;
      while (ms < end - 1e-6) {
        ms += 1000 / 60;
        animator.update(ms);
        each?.();
      }
    },
  };
}

describe("pokes", () => {
  it("five quick pokes pout, a sixth restarts the pout, and afterwards the count begins again", () => {
    const { animator, run } = driver();
    const reactions: string[] = [];
    for (let i = 0; i < 5; i++) {
      animator.poke();
      reactions.push(animator.inspect().reaction!);
      run(0.5);
    }
    expect(reactions.slice(1)).toEqual(["squeeze", "twirl", "laugh", "pout"]);
    expect(["giggle", "wink"]).toContain(reactions[0]);
    expect(animator.inspect().reactionTime).toBeGreaterThan(0.45);

    animator.poke();
    expect(animator.inspect()).toMatchObject({ reaction: "pout", pokeCount: 6 });
    expect(animator.inspect().reactionTime).toBeCloseTo(0.4, 5);

    run(2.3);
    expect(animator.inspect().reaction).toBe("forgive");
    run(1.4);
    animator.poke();
    expect(animator.inspect().pokeCount).toBe(1);
    expect(["giggle", "wink"]).toContain(animator.inspect().reaction);
  });

  it("a poke after more than 2.2 s counts from one again", () => {
    const { animator, run } = driver();
    animator.poke();
    run(1);
    animator.poke();
    expect(animator.inspect().pokeCount).toBe(2);
    run(2.3);
    animator.poke();
    expect(animator.inspect().pokeCount).toBe(1);
  });
});

describe("state transitions", () => {
  it.each([
    ["writing", "idle", "stow"],
    ["writing", "success", null],
    ["thinking", "writing", "aha"],
    ["reading", "writing", "aha"],
    ["idle", "writing", "ready"],
    ["idle", "sleeping", "drowsy"],
    ["sleeping", "error", "wake"],
    ["idle", "error", "stumble"],
    ["success", "idle", "proud"],
    ["error", "idle", "shakeOff"],
    ["thinking", "hover", "shakeOff"],
    ["idle", "hover", null],
  ] as const)("%s → %s gives %s", (from, to, expected) => {
    expect(chooseTransition(from, to, 0)).toBe(expected);
    const { animator, run } = driver();
    animator.setState(from);
    run(1);
    animator.setState(to);
    expect(animator.inspect().transition).toBe(expected);
  });

  it("a fast pointer spooks on hover", () => {
    expect(chooseTransition("idle", "hover", 7)).toBe("spook");
  });

  it("no gesture within 3.6 s of a celebration, nor under reduced motion", () => {
    const { animator, run } = driver();
    animator.setState("thinking");
    run(1);
    animator.celebrate();
    run(3.4);
    animator.setState("writing");
    expect(animator.inspect().transition).toBeNull();
    run(0.3);
    animator.setState("idle");
    expect(animator.inspect().transition).toBe("stow");

    const still = driver({ reducedMotion: true });
    still.animator.setState("thinking");
    still.animator.setState("writing");
    expect(still.animator.inspect().transition).toBeNull();
  });

  it("ending writing for anything but planning stows, other activity changes switch", () => {
    const { animator } = driver();
    animator.setState("thinking");
    animator.setActivity("writing");
    animator.setActivity("searching");
    expect(animator.inspect().transition).toBe("stow");
    animator.setActivity("calculating");
    expect(animator.inspect().transition).toBe("switch");
  });
});

describe("idle life", () => {
  it("at 23:30 the fidgets come from the drowsy tier and wait 13 to 23 s, times 1.4", () => {
    const { animator, run } = driver({ hour: () => 23.5 });
    expect(animator.inspect().night).toBe(1);
    const starts: number[] = [];
    const ends: number[] = [];
    let previous: string | null = null;
    run(240, () => {
      const { fidget, clock, fidgetTier } = animator.inspect();
      if (fidget !== null && previous === null) {
        starts.push(clock);
        expect(fidgetTier).toBe("drowsy");
      }
      if (fidget === null && previous !== null) ends.push(clock);
      previous = fidget;
    });
    expect(starts.length).toBeGreaterThanOrEqual(4);
    expect(starts[0]).toBeGreaterThanOrEqual(6);
    expect(starts[0]).toBeLessThanOrEqual(11.05);
    for (let i = 1; i < starts.length; i++) {
      const gap = starts[i]! - ends[i - 1]!;
      expect(gap).toBeGreaterThanOrEqual(13 * 1.4 - 0.02);
      expect(gap).toBeLessThanOrEqual(23 * 1.4 + 0.05);
    }
  });

  it.each([
    [23, 1],
    [2, 1],
    [4.9, 1],
    [5, 0.5],
    [22.5, 0.5],
    [6, 0],
    [21.99, 0],
  ])("hour %s has night factor %s", (hour, night) => {
    expect(nightFactor(hour)).toBe(night);
  });

  it("a calm idle mascot settles: calm, not busy and nothing moving", () => {
    const { animator, run } = driver({ reducedMotion: true });
    run(14);
    expect(animator.calm).toBe(true);
    expect(animator.busy).toBe(false);
    // The still pose needs no more frames; a living mascot keeps breathing.
    expect(animator.update(14_100)).toBe(false);
    expect(driver().animator.update(100)).toBe(true);
    animator.setState("thinking");
    expect(animator.busy).toBe(true);
    expect(animator.calm).toBe(false);
  });
});

describe("rest for the still picture", () => {
  it("comes once nothing moves for a reason, long before calm; hover rests, other states do not", () => {
    const { animator, run } = driver({ entrance: true });
    expect(animator.restful).toBe(false);
    run(2.5);
    // The entrance and its sparkles are over, well before the first fidget.
    expect(animator.restful).toBe(true);
    expect(animator.calm).toBe(false);

    animator.setState("hover");
    run(3);
    expect(animator.restful).toBe(true);
    expect(animator.busy).toBe(true);

    animator.poke();
    expect(animator.restful).toBe(false);
    run(2.5);
    expect(animator.restful).toBe(true);

    animator.talk();
    run(0.1);
    expect(animator.restful).toBe(false);
    animator.setState("thinking");
    run(10);
    expect(animator.restful).toBe(false);
  });
});

describe("reduced motion", () => {
  it("success holds one fixed pose, the choreography at 3.5 s, without particles", () => {
    const { animator, run } = driver({ reducedMotion: true });
    animator.setState("success");
    animator.celebrate();
    run(3);
    const first = Float64Array.from(animator.pose);
    run(2);
    const second = Float64Array.from(animator.pose);
    for (let i = 0; i < first.length; i++) expect(second[i]).toBeCloseTo(first[i]!, 3);
    expect(animator.inspect().liveParticles).toBe(0);
    // The still pose of success is the proud face after the back flip.
    expect(second[CH.mouthCurve]).toBeGreaterThan(0.8);
    expect(animator.inspect().glow).toBe(STATE_LOOKS.success.glow);
  });

  it("switched on mid-way it stops the fidget, clears the particles and restores the full scale", () => {
    const { animator, run } = driver({ entrance: true });
    run(0.2);
    expect(animator.inspect().liveParticles).toBeGreaterThan(0);
    animator.setReducedMotion(true);
    expect(animator.inspect().liveParticles).toBe(0);
    run(0.05);
    expect(animator.pose[CH.scale]).toBeCloseTo(1, 2);
    animator.poke();
    animator.celebrate();
    run(0.5);
    expect(animator.inspect().liveParticles).toBe(0);
  });
});

describe("springs", () => {
  it("the critically damped step equals the analytic solution", () => {
    const hz = 4.6;
    const w = 2 * Math.PI * hz;
    const x0 = 1.3;
    const v0 = -2;
    const out = { x: 0, v: 0 };
    let x = x0;
    let v = v0;
    for (let i = 1; i <= 40; i++) {
      springStep(x, v, 0.25, hz, 1, 0.013, out);
      x = out.x;
      v = out.v;
      const t = i * 0.013;
      const y0 = x0 - 0.25;
      const analytic = 0.25 + (y0 + (v0 + w * y0) * t) * Math.exp(-w * t);
      expect(x).toBeCloseTo(analytic, 10);
    }
  });

  it("an underdamped step keeps the oscillator's energy law and reaches the target", () => {
    const out = { x: 0, v: 0 };
    let x = 0;
    let v = 0;
    let overshoot = 0;
    for (let i = 0; i < 600; i++) {
      springStep(x, v, 1, 2.3, 0.5, 1 / 60, out);
      x = out.x;
      v = out.v;
      overshoot = Math.max(overshoot, x - 1);
    }
    // A damping ratio of 0.5 overshoots by e^(−πζ/√(1−ζ²)) ≈ 16 %.
    expect(overshoot).toBeCloseTo(Math.exp((-Math.PI * 0.5) / Math.sqrt(0.75)), 2);
    expect(x).toBeCloseTo(1, 6);
  });

  it("angles turn the short way round", () => {
    const { animator, run } = driver({ reducedMotion: true });
    animator.setState("thinking");
    run(3);
    expect(Math.abs(animator.pose[CH.bodyRY]!)).toBeLessThan(Math.PI);
  });
});

describe("particle slots", () => {
  it("take the first expired slot, else the oldest share of life not following the head, else drop", () => {
    const pool = new ParticlePool();
    for (let i = 0; i < PARTICLE_SLOTS; i++) {
      pool.emit({ kind: "heart", life: i === 10 ? 1 : 4, x: 0, y: 0 });
    }
    pool.update(0.5);
    // Slot 10 has lived half of its life, the others an eighth.
    expect(pool.emit({ kind: "star", life: 1, x: 0, y: 0 })).toBe(10);
    pool.update(1.0);
    // Slot 10's new star has expired now.
    expect(pool.emit({ kind: "z", life: 1, x: 0, y: 0 })).toBe(10);

    const followers = new ParticlePool();
    for (let i = 0; i < PARTICLE_SLOTS; i++) {
      followers.emit({ kind: "exclaim", mode: ParticleMode.Follow, life: 2, x: 0, y: 0 });
    }
    expect(followers.emit({ kind: "heart", life: 1, x: 0, y: 0 })).toBe(-1);
    followers.releaseFollowers();
    followers.update(0.26);
    expect(followers.liveCount).toBe(0);
  });

  it("a particle lives at least 0.05 s and fades in and out", () => {
    const pool = new ParticlePool();
    const slot = pool.emit({ kind: "dust", life: 0, x: 0, y: 0 });
    pool.update(0.04);
    expect(pool.alive(slot)).toBe(true);
    pool.update(0.02);
    expect(pool.alive(slot)).toBe(false);

    const fading = pool.emit({ kind: "heart", life: 1, x: 0, y: 0 });
    const alphas: number[] = [];
    for (let i = 0; i < 9; i++) {
      pool.update(0.1);
      alphas.push(pool.alpha[fading]!);
    }
    expect(alphas[0]).toBeLessThan(alphas[4]!);
    expect(alphas[8]).toBeLessThan(alphas[4]!);
  });
});

describe("talk and tools", () => {
  it("talk pulses open the mouth and the level falls away after 0.6 s", () => {
    const { animator, run } = driver({ reducedMotion: false });
    let widest = 0;
    for (let i = 0; i < 20; i++) {
      animator.talk();
      run(0.1, () => (widest = Math.max(widest, animator.pose[CH.mouthOpen]!)));
    }
    expect(animator.inspect().talk).toBeGreaterThan(0.9);
    expect(widest).toBeGreaterThan(0.3);
    run(0.7);
    expect(animator.inspect().talk).toBe(0);
  });

  it.each([
    ["read_source", "reading"],
    ["list_results", "reading"],
    ["search_sources", "searching"],
    ["analyze_table", "calculating"],
    ["set_plan", "planning"],
    ["create_document", "writing"],
    ["forget_memory", "remembering"],
    ["ocr", "scanning"],
    ["convert", "converting"],
    ["talk", "talking"],
    ["toString", null],
    ["unknown_tool", null],
    [null, null],
  ])("tool %s shows %s", (tool, activity) => {
    expect(toolActivity(tool)).toBe(activity);
  });
});
