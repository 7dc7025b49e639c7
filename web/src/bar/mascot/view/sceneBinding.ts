// What a 3-D mascot view holds while it exists: rig, animator, frame scheduler and the lights
// and environment it added to the scene. Created with the view and disposed with it.
import type { RootState } from "@react-three/fiber";
import * as THREE from "three";
import { MascotAnimator } from "../MascotAnimator";
import {
  browserClock,
  frameScheduler,
  type FrameScheduler,
  type SchedulerClock,
} from "../frameScheduler";
import { addMascotLights, BODY_SEGMENTS, FUR_SEGMENTS, MascotRig } from "../rig/MascotRig";
import { prepareBodySurface } from "../rig/bodyShape";
import { prepareParticleAtlas } from "../rig/particleAtlas";
import { SceneLoop } from "../sceneLoop";
import { buildEnvironment, environmentRead, keepEnvironment } from "./environment";
import { nextTask } from "./nextTask";
import { FRAME_SAMPLE } from "./rendererKind";
import type { AvatarActivity, AvatarState } from "../vocabulary";
import type { MascotControls, SceneActions } from "./controls";

export interface SceneSettings {
  state: AvatarState;
  activity: AvatarActivity | null;
  reducedMotion: boolean;
  paused: boolean;
  shadow?: boolean;
  position?: readonly [number, number, number];
  scale?: number;
  segments?: readonly [number, number];
  /** After the animator moved the rig, before the frame is drawn. */
  onFrame?: (rig: MascotRig, view: RootState) => void;
  entrance?: boolean;
  clock?: SchedulerClock;
  /** A frame threw: nothing more is drawn. */
  onError?: (error: unknown) => void;
  /** Finish and time the first frames, to tell a software renderer by its cost. */
  measureFrames?: boolean;
  /** The first FRAME_SAMPLE frames timed until finished, in ms; told once. */
  onFrameTimes?: (times: readonly number[]) => void;
  /** Frames took most of the main thread; told again after every resume. */
  onSlowDrawing?: () => void;
  /** The animator came to rest or left it (told again after every resume). */
  onRestChange?: (restful: boolean) => void;
  /** Upper bound on the frame rate. */
  maxFrameRate?: number;
}

export class SceneBinding {
  readonly rig: MascotRig;
  private readonly animator: MascotAnimator;
  private readonly scheduler: FrameScheduler;
  private readonly loop: SceneLoop;
  private readonly lights: THREE.Light[];
  private readonly environment: THREE.WebGLRenderTarget;
  private readonly actions: SceneActions;
  private readonly clock: SchedulerClock;
  private settings: SceneSettings;

  constructor(
    private readonly scene: THREE.Scene,
    gl: THREE.WebGLRenderer,
    advance: (timestamp: number) => void,
    private readonly controls: MascotControls,
    settings: SceneSettings,
    prepared: PreparedScene,
  ) {
    this.settings = settings;
    this.clock = settings.clock ?? browserClock;
    this.rig = prepared.rig;
    this.lights = prepared.lights;
    this.environment = prepared.environment;
    this.animator = new MascotAnimator(this.rig, {
      reducedMotion: settings.reducedMotion,
      entrance: settings.entrance ?? true,
    });
    this.animator.setState(settings.state);
    this.animator.setActivity(settings.activity);

    let slow = new SlowDrawingGuard();
    const timed: number[] = [];
    const context = gl.getContext();
    this.scheduler = frameScheduler((now) => {
      try {
        const started = performance.now();
        advance(now);
        const measuring = this.settings.measureFrames === true && timed.length < FRAME_SAMPLE;
        // The drawing itself happens when the frame is flushed; finishing it counts its cost.
        if (measuring) context.finish();
        const took = performance.now() - started;
        if (took > LONG_FRAME_MS) measure("mascot frame", started);
        if (measuring) {
          timed.push(took);
          if (timed.length === FRAME_SAMPLE) this.settings.onFrameTimes?.(timed);
        }
        if (slow.record(took)) {
          // Resting, not failing: the next reason to move tries again with a fresh judgement.
          slow = new SlowDrawingGuard();
          this.loop.setPaused(true);
          this.settings.onSlowDrawing?.();
        }
      } catch (error) {
        this.scheduler.dispose();
        this.settings.onError?.(error);
      }
    }, this.clock);
    this.loop = new SceneLoop(
      this.animator,
      this.scheduler,
      () => this.clock.now(),
      (restful) => this.settings.onRestChange?.(restful),
    );
    this.loop.setMaxRate(settings.maxFrameRate);
    const animator = this.animator;
    const loop = this.loop;
    this.actions = {
      wake: (extra = 160) => loop.wake(extra),
      poke: () => {
        animator.poke();
        loop.wake();
      },
      grab: () => {
        animator.grab();
        loop.wake();
      },
      talk: () => {
        animator.talk();
        loop.wake();
      },
      celebrate: () => {
        animator.celebrate();
        loop.wake();
      },
    };
    controls.bind(this.actions);
    loop.setPaused(settings.paused);
    loop.start();
  }

  /** New inputs from the view. */
  update(settings: SceneSettings): void {
    const previous = this.settings;
    this.settings = settings;
    let changed = false;
    if (settings.state !== previous.state) {
      this.animator.setState(settings.state);
      changed = true;
    }
    if (settings.activity !== previous.activity) {
      this.animator.setActivity(settings.activity);
      changed = true;
    }
    if (settings.reducedMotion !== previous.reducedMotion) {
      this.animator.setReducedMotion(settings.reducedMotion);
      changed = true;
    }
    this.loop.setMaxRate(settings.maxFrameRate);
    this.loop.setPaused(settings.paused);
    if (changed) this.loop.wake();
  }

  /** One frame, called by the view right before it draws. */
  frame(view: RootState): void {
    const { position, scale, onFrame } = this.settings;
    if (position !== undefined) this.rig.root.position.set(position[0], position[1], position[2]);
    if (scale !== undefined) this.rig.root.scale.setScalar(scale);
    this.loop.frame(this.clock.now(), this.controls.input);
    const camera = view.camera as THREE.PerspectiveCamera;
    // Particle sizes in drawing-buffer pixels per world unit at distance 1.
    const pixels = view.size.height * view.viewport.dpr;
    this.rig.setPixelsPerUnit(pixels / (2 * Math.tan(((camera.fov ?? 30) * Math.PI) / 360)));
    onFrame?.(this.rig, view);
  }

  dispose(): void {
    this.controls.unbind(this.actions);
    this.scheduler.dispose();
    this.animator.dispose();
    disposePrepared(this.scene, this.rig, this.lights, this.environment);
  }
}

/** The costly parts of a view, built before its first frame. */
export interface PreparedScene {
  rig: MascotRig;
  lights: THREE.Light[];
  environment: THREE.WebGLRenderTarget;
}

type PrepareSettings = Pick<SceneSettings, "shadow" | "segments">;

function buildRig(scene: THREE.Scene, settings: PrepareSettings) {
  const rig = new MascotRig({ shadow: settings.shadow, segments: settings.segments });
  const lights = addMascotLights(scene);
  scene.add(rig.root);
  return { rig, lights };
}

function disposePrepared(
  scene: THREE.Scene,
  rig: MascotRig,
  lights: readonly THREE.Light[],
  environment: THREE.WebGLRenderTarget | undefined,
): void {
  rig.root.removeFromParent();
  rig.dispose();
  for (const light of lights) light.removeFromParent();
  if (environment === undefined) return;
  if (scene.environment === environment.texture) scene.environment = null;
  environment.dispose();
}

/**
 * Builds a view's parts one step per task, so that no step holds the page for long: the body's
 * surface (in slices), the particles' artwork, rig, environment (a pass at a time), shaders (compiled in parallel where
 * the context can, with the page answering meanwhile), each object drawn once unseen (a software
 * renderer compiles its own code for a shader the first time it draws with it, and uploads the
 * textures then), and for the page's first view the environment read back for every later one.
 * Undefined when `cancelled` turned true; whatever was built is disposed then.
 */
export async function prepareScene(
  scene: THREE.Scene,
  gl: THREE.WebGLRenderer,
  camera: THREE.Camera,
  settings: PrepareSettings & { paused: boolean },
  cancelled: () => boolean,
): Promise<PreparedScene | undefined> {
  const pause = async () => {
    await nextTask();
    return !cancelled();
  };
  for (const [width, height] of [settings.segments ?? BODY_SEGMENTS, FUR_SEGMENTS]) {
    const started = performance.now();
    if (!(await prepareBodySurface(width!, height!, pause))) return undefined;
    measure("mascot surface", started);
  }
  if (!(await pause())) return undefined;
  timedStep("mascot particle atlas", prepareParticleAtlas);
  if (!(await pause())) return undefined;
  const { rig, lights } = timedStep("mascot rig", () => buildRig(scene, settings));
  const abandon = (environment?: THREE.WebGLRenderTarget) => {
    disposePrepared(scene, rig, lights, environment);
    return undefined;
  };
  if (!(await pause())) return abandon();
  const started = performance.now();
  const environment = await buildEnvironment(scene, gl, pause);
  measure("mascot environment", started);
  if (environment === undefined) return abandon();
  if (!(await pause())) return abandon(environment);
  // One object's shaders per step; the view's lights and environment shape every one of them.
  const objects: THREE.Object3D[] = [];
  rig.root.traverse((object) => {
    if ("material" in object && object.material !== undefined) objects.push(object);
  });
  for (const object of objects) {
    const started = performance.now();
    await gl.compileAsync(object, camera, scene);
    measure(`mascot shaders ${describe(object)}`, started);
    if (!(await pause())) return abandon(environment);
  }
  for (const object of objects) {
    timedStep(`mascot first draw ${describe(object)}`, () =>
      drawAlone(gl, scene, camera, rig.root, object),
    );
    if (!(await pause())) return abandon(environment);
  }
  if (!environmentRead()) {
    // Taken once the renderer is done with it; the view goes on meanwhile.
    timedStep("mascot keep environment", () => void keepEnvironment(gl, environment, cancelled));
  }
  performance.mark?.("mascot view prepared");
  return { rig, lights, environment };
}

/**
 * Draws `object` alone, into one pixel of the view (the next frame draws the whole view anew):
 * everything a drawing of it needs is made now, also for a part the pose hides at first.
 */
function drawAlone(
  gl: THREE.WebGLRenderer,
  scene: THREE.Scene,
  camera: THREE.Camera,
  root: THREE.Object3D,
  object: THREE.Object3D,
): void {
  const saved: [THREE.Object3D, boolean, boolean][] = [];
  const materials: [THREE.Material, boolean][] = [];
  root.traverse((each) => {
    saved.push([each, each.visible, each.frustumCulled]);
    const material = (each as THREE.Mesh).material;
    if (material === undefined || each === object) return;
    for (const one of Array.isArray(material) ? material : [material]) {
      materials.push([one, one.visible]);
      one.visible = false;
    }
  });
  for (let each: THREE.Object3D | null = object; each !== null; each = each.parent) {
    each.visible = true;
  }
  object.frustumCulled = false;
  const scissor = gl.getScissorTest();
  try {
    gl.setScissorTest(true);
    gl.setScissor(0, 0, 1, 1);
    gl.render(scene, camera);
  } finally {
    gl.setScissorTest(scissor);
    for (const [material, visible] of materials) material.visible = visible;
    for (const [each, visible, culled] of saved) {
      each.visible = visible;
      each.frustumCulled = culled;
    }
  }
}

// A frame this long shows in the page's timeline, for the benchmarks.
const LONG_FRAME_MS = 50;

/** Notes a step's time in the page's performance timeline, where benchmarks read it. */
function measure(name: string, start: number): void {
  performance.measure?.(name, { start, end: performance.now() });
}

function timedStep<T>(name: string, step: () => T): T {
  const start = performance.now();
  try {
    return step();
  } finally {
    measure(name, start);
  }
}

function describe(object: THREE.Object3D): string {
  const material = (object as THREE.Mesh).material;
  const first = Array.isArray(material) ? material[0] : material;
  return `${object.name || object.type} ${first?.type ?? ""}`.trim();
}

/**
 * Drawing that takes most of the main thread (a software renderer on a weak or busy machine):
 * the still picture is kinder than a page that no longer answers. Judged on the median of every
 * ten frames in a row after the first two (which build shaders and textures), so that a single
 * stall, such as a prop's first shader, does not count.
 */
export class SlowDrawingGuard {
  static readonly WARM_UP = 2;
  static readonly WINDOW = 10;
  static readonly BUDGET_MS = 50;
  private frames = 0;
  private readonly recent = new Float64Array(SlowDrawingGuard.WINDOW);
  private readonly sorted = new Float64Array(SlowDrawingGuard.WINDOW);

  constructor(private readonly budgetMs = SlowDrawingGuard.BUDGET_MS) {}

  /** True when the median of the last ten frames exceeds the budget. */
  record(ms: number): boolean {
    this.frames++;
    if (this.frames <= SlowDrawingGuard.WARM_UP) return false;
    this.recent[this.frames % SlowDrawingGuard.WINDOW] = ms;
    if (this.frames < SlowDrawingGuard.WARM_UP + SlowDrawingGuard.WINDOW) return false;
    this.sorted.set(this.recent);
    this.sorted.sort();
    const middle = SlowDrawingGuard.WINDOW / 2;
    return (this.sorted[middle - 1]! + this.sorted[middle]!) / 2 > this.budgetMs;
  }
}
