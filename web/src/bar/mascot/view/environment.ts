// The soft room the velvet reflects, prefiltered. Prefiltering samples the room a few hundred
// million times; a software renderer does that on the page's main thread, so it is done a pass
// at a time. Every view of a page needs the same result, but each view has its own context. So the
// first view that prefilters reads the result back once, and every later view of the page
// copies those texels into its own cube with a plain copying shader instead of filtering again.
import * as THREE from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import { nextTask } from "./nextTask";

/** One level of the prefiltered cube: six faces of RGBA half floats, rows bottom first. */
export interface KeptLevel {
  size: number;
  faces: Uint16Array[];
}

// Undefined until a view kept the levels; null once reading back failed on this page.
let kept: KeptLevel[] | null | undefined;
// A view is reading its levels back.
let reading = false;

const FACES = 6;

/**
 * Lets the page handle what waits between two steps of drawing work; false when the work is no
 * longer wanted.
 */
export type Pause = () => Promise<boolean>;

/**
 * The room prefiltered into a cube for `gl`: copied from an earlier view where one kept it, else
 * filtered a pass at a time with `pause` between the passes. Undefined when `pause` said the work
 * is no longer wanted (nothing is left behind then).
 */
export async function buildEnvironment(
  scene: THREE.Scene,
  gl: THREE.WebGLRenderer,
  pause: Pause = async () => true,
): Promise<THREE.WebGLCubeRenderTarget | undefined> {
  const environment = kept ? copyKept(gl, kept) : await prefilter(gl, pause);
  if (environment === undefined) return undefined;
  scene.environment = environment.texture;
  scene.environmentIntensity = 0.32;
  return environment;
}

type PassDrawer = (
  target: THREE.WebGLCubeRenderTarget,
  lod: number,
  material: THREE.ShaderMaterial,
) => void;

interface CubePass {
  target: THREE.WebGLCubeRenderTarget;
  lod: number;
  material: THREE.ShaderMaterial;
  values: [string, unknown][];
}

/**
 * Prefiltering draws the room's six sides, blurs them and then filters every level of the cube,
 * each pass over the whole cube; on a software renderer each pass holds the page's thread for a
 * while (its shader is compiled as it is first drawn, and it waits for the pass before it). So
 * the generator's passes are noted as it asks for them and drawn one per step, in the same order
 * and with the same settings. Where the generator cannot be followed so, it runs in one piece.
 */
async function prefilter(
  gl: THREE.WebGLRenderer,
  pause: Pause,
): Promise<THREE.WebGLCubeRenderTarget | undefined> {
  const pmrem = new THREE.PMREMGenerator(gl);
  const room = new RoomEnvironment();
  const generator = pmrem as unknown as {
    _renderCube?: PassDrawer;
    _setSize?: (size: number) => void;
    _getSourceTarget?: (depthBuffer: boolean) => THREE.WebGLRenderTarget;
  };
  const draw = generator._renderCube;
  const passes: CubePass[] = [];
  if (typeof draw === "function") {
    generator._renderCube = (target, lod, material) => {
      const values = Object.entries(material.uniforms).map(
        ([name, uniform]) => [name, uniform.value] as [string, unknown],
      );
      passes.push({ target, lod, material, values });
    };
  }
  let environment: THREE.WebGLCubeRenderTarget | undefined;
  try {
    if (!(await prepareRoom(gl, room, pause))) return undefined;
    if (!(await pause())) return undefined;
    if (
      typeof generator._setSize === "function" &&
      typeof generator._getSourceTarget === "function"
    ) {
      // Setting up the capture's cube (a frame buffer for every side and level) is a step of its
      // own; the capture finds it made.
      const started = performance.now();
      generator._setSize(ROOM_SIZE);
      gl.initRenderTarget(generator._getSourceTarget(true));
      performance.measure?.("mascot room target", { start: started, end: performance.now() });
      if (!(await pause())) return undefined;
    }
    const captured = performance.now();
    environment = pmrem.fromScene(room, 0.04, ROOM_NEAR, ROOM_FAR, {
      size: ROOM_SIZE,
    }) as THREE.WebGLCubeRenderTarget;
    performance.measure?.("mascot room capture", { start: captured, end: performance.now() });
    if (typeof draw !== "function") return environment;
    generator._renderCube = draw;
    for (const pass of passes) {
      if (!(await pause())) {
        environment.dispose();
        return undefined;
      }
      for (const [name, value] of pass.values) pass.material.uniforms[name]!.value = value;
      draw.call(pmrem, pass.target, pass.lod, pass.material);
    }
    return environment;
  } catch (error) {
    environment?.dispose();
    throw error;
  } finally {
    room.dispose();
    pmrem.dispose();
  }
}

const ROOM_SIZE = 128;
const ROOM_NEAR = 0.1;
const ROOM_FAR = 100;

/**
 * Capturing the room compiles its shaders and, on a software renderer, the renderer's own code
 * for them as they are first drawn; together with the capture itself that held the page for a
 * quarter of a second. So the shaders are compiled in one step and first drawn, into a cube of
 * one texel a side, in the next; the capture that follows only draws. False when `pause` said
 * the work is no longer wanted.
 */
async function prepareRoom(
  gl: THREE.WebGLRenderer,
  room: THREE.Scene,
  pause: Pause,
): Promise<boolean> {
  // Like the generator's own capture target, so that the shaders made here are the ones it uses.
  const target = new THREE.WebGLCubeRenderTarget(1, {
    type: THREE.HalfFloatType,
    colorSpace: THREE.LinearSRGBColorSpace,
    generateMipmaps: false,
    depthBuffer: true,
  });
  const camera = new THREE.CubeCamera(ROOM_NEAR, ROOM_FAR, target);
  const previous = gl.getRenderTarget();
  try {
    let started = performance.now();
    gl.setRenderTarget(target, 0);
    try {
      gl.compile(room, camera.children[0] as THREE.Camera);
    } finally {
      gl.setRenderTarget(previous);
    }
    performance.measure?.("mascot room shaders", { start: started, end: performance.now() });
    if (!(await pause())) return false;
    started = performance.now();
    camera.update(gl, room);
    performance.measure?.("mascot room first draw", { start: started, end: performance.now() });
    return true;
  } finally {
    target.dispose();
  }
}

/**
 * Prefilters the room in a context of its own and keeps it, for a page whose first 3-D view will
 * come with a reason to move, when the student is waiting for it. The filtering is asked for in
 * one task and read back once the renderer has carried it out.
 */
export async function prefilterAhead(signal: AbortSignal): Promise<void> {
  if (kept !== undefined || reading) return;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  let gl: THREE.WebGLRenderer | undefined;
  try {
    gl = new THREE.WebGLRenderer({ canvas, antialias: false, powerPreference: "low-power" });
    const environment = await prefilter(gl, async () => {
      await nextTask();
      return !signal.aborted;
    });
    if (environment === undefined) return;
    await nextTask();
    if (!signal.aborted) await keepEnvironment(gl, environment, () => signal.aborted);
    environment.dispose();
  } catch {
    // Without WebGL there is no view to light.
  } finally {
    if (gl !== undefined) {
      // Losing a context whose drawing is still under way waits for that drawing to end.
      await rendererDone(gl.getContext());
      gl.dispose();
      gl.forceContextLoss();
    }
  }
}

/** Whether a later view copies the environment instead of prefiltering it. */
export function environmentKept(): boolean {
  return kept !== undefined && kept !== null;
}

/** Whether a view of the page has read an environment back, is reading one, or tried to. */
export function environmentRead(): boolean {
  return kept !== undefined || reading;
}

/**
 * Keeps the levels of a prefiltered environment for the page's later views, once per page. Where
 * reading back fails, every view goes on prefiltering its own; where it is given up (`cancelled`,
 * or the context is lost), a later view may read its own.
 */
export async function keepEnvironment(
  gl: THREE.WebGLRenderer,
  environment: THREE.WebGLCubeRenderTarget,
  cancelled: () => boolean = () => false,
): Promise<void> {
  if (kept !== undefined || reading) return;
  reading = true;
  try {
    const levels = await readEnvironment(gl, environment, cancelled);
    if (levels !== undefined) kept = levels;
  } catch {
    // A view goes on without the kept room: reading it is only to spare later views work.
    kept = null;
  } finally {
    reading = false;
  }
}

// How often a read waits for the renderer to finish, between checks.
const FENCE_POLL_MS = 8;

/**
 * The levels of a prefiltered environment as half floats, read as the context offers them (as
 * half floats, else as floats, converted); null where the context refuses; undefined where the
 * read was given up. The texels are copied into a buffer on the renderer's side, and taken once
 * the renderer says it is done: reading them straight away would hold the page until a software
 * renderer has finished the whole filtering, a second in one piece.
 */
export async function readEnvironment(
  gl: THREE.WebGLRenderer,
  environment: THREE.WebGLCubeRenderTarget,
  cancelled: () => boolean = () => false,
): Promise<KeptLevel[] | null | undefined> {
  if (environment.texture.type !== THREE.HalfFloatType) return null;
  const context = gl.getContext();
  if (!(context instanceof WebGL2RenderingContext)) return null;
  const halfFloat = context.HALF_FLOAT;
  const sizes = environment.texture.mipmaps.map((_, lod) => environment.width >> lod);
  if (sizes.length === 0) return null;

  const previous = gl.getRenderTarget();
  clearErrors(context);
  const buffer = context.createBuffer();
  let halves = false;
  let sync: WebGLSync | null;
  try {
    gl.setRenderTarget(environment, 0, 0);
    halves =
      context.getParameter(context.IMPLEMENTATION_COLOR_READ_FORMAT) === context.RGBA &&
      context.getParameter(context.IMPLEMENTATION_COLOR_READ_TYPE) === halfFloat;
    const bytesPerValue = halves ? 2 : 4;
    const total = sizes.reduce((sum, size) => sum + FACES * size * size * 4 * bytesPerValue, 0);
    context.bindBuffer(context.PIXEL_PACK_BUFFER, buffer);
    context.bufferData(context.PIXEL_PACK_BUFFER, total, context.STREAM_READ);
    let offset = 0;
    sizes.forEach((size, lod) => {
      for (let face = 0; face < FACES; face++) {
        gl.setRenderTarget(environment, face, lod);
        const type = halves ? halfFloat : context.FLOAT;
        context.readPixels(0, 0, size, size, context.RGBA, type, offset);
        offset += size * size * 4 * bytesPerValue;
      }
    });
    context.bindBuffer(context.PIXEL_PACK_BUFFER, null);
    sync = context.fenceSync(context.SYNC_GPU_COMMANDS_COMPLETE, 0);
    context.flush();
  } catch {
    context.bindBuffer(context.PIXEL_PACK_BUFFER, null);
    context.deleteBuffer(buffer);
    return null;
  } finally {
    gl.setRenderTarget(previous);
  }
  if (sync === null || context.getError() !== context.NO_ERROR) {
    if (sync !== null) context.deleteSync(sync);
    context.deleteBuffer(buffer);
    return null;
  }

  try {
    if (!(await fenceReached(context, sync, cancelled))) return undefined;
    const levels: KeptLevel[] = [];
    context.bindBuffer(context.PIXEL_PACK_BUFFER, buffer);
    let offset = 0;
    for (const size of sizes) {
      const count = size * size * 4;
      const faces: Uint16Array[] = [];
      for (let face = 0; face < FACES; face++) {
        faces.push(takeHalves(context, offset, count, halves));
        offset += count * (halves ? 2 : 4);
      }
      levels.push({ size, faces });
    }
    context.bindBuffer(context.PIXEL_PACK_BUFFER, null);
    return context.getError() === context.NO_ERROR ? levels : null;
  } finally {
    if (!context.isContextLost()) {
      context.bindBuffer(context.PIXEL_PACK_BUFFER, null);
      context.deleteSync(sync);
      context.deleteBuffer(buffer);
    }
  }
}

/**
 * Waits, a task at a time, until the renderer has carried out what was asked before `sync`:
 * false where the wait was given up, or the context lost.
 */
async function fenceReached(
  context: WebGL2RenderingContext,
  sync: WebGLSync,
  cancelled: () => boolean,
): Promise<boolean> {
  for (;;) {
    await new Promise((resolve) => setTimeout(resolve, FENCE_POLL_MS));
    if (cancelled() || context.isContextLost()) return false;
    const status = context.clientWaitSync(sync, 0, 0);
    if (status === context.WAIT_FAILED) return false;
    if (status !== context.TIMEOUT_EXPIRED) return true;
  }
}

/** Settles once the renderer has carried out everything asked of `context` so far. */
async function rendererDone(context: WebGLRenderingContext | WebGL2RenderingContext) {
  if (!(context instanceof WebGL2RenderingContext) || context.isContextLost()) return;
  const sync = context.fenceSync(context.SYNC_GPU_COMMANDS_COMPLETE, 0);
  if (sync === null) return;
  context.flush();
  await fenceReached(context, sync, () => false);
  if (!context.isContextLost()) context.deleteSync(sync);
}

function takeHalves(
  context: WebGL2RenderingContext,
  offset: number,
  count: number,
  halves: boolean,
) {
  if (halves) {
    const values = new Uint16Array(count);
    context.getBufferSubData(context.PIXEL_PACK_BUFFER, offset, values);
    return values;
  }
  const floats = new Float32Array(count);
  context.getBufferSubData(context.PIXEL_PACK_BUFFER, offset, floats);
  const values = new Uint16Array(count);
  // The texels were half floats: converting back is exact.
  for (let i = 0; i < count; i++) values[i] = THREE.DataUtils.toHalfFloat(floats[i]!);
  return values;
}

function clearErrors(context: WebGL2RenderingContext | WebGLRenderingContext): void {
  for (let i = 0; i < 16 && context.getError() !== context.NO_ERROR; i++) {
    // a few stale errors at most
  }
}

const COPY_VERTEX = /* glsl */ `
void main() {
  gl_Position = vec4(position.xy, 0.0, 1.0);
}`;

const COPY_FRAGMENT = /* glsl */ `
precision highp float;
uniform highp sampler2D source;
void main() {
  gl_FragColor = texelFetch(source, ivec2(gl_FragCoord.xy), 0);
}`;

/** A cube like the prefiltering's own, its levels drawn from the kept texels. */
function copyKept(gl: THREE.WebGLRenderer, levels: readonly KeptLevel[]) {
  const size = levels[0]!.size;
  const environment = new THREE.WebGLCubeRenderTarget(size, {
    minFilter: THREE.LinearMipmapLinearFilter,
    generateMipmaps: false,
    type: THREE.HalfFloatType,
    colorSpace: THREE.LinearSRGBColorSpace,
    depthBuffer: false,
  });
  const texture = environment.texture;
  texture.mipmaps = levels.map((level) => ({ width: level.size, height: level.size }) as never);
  texture.name = "PMREM";
  texture.isPMREMTexture = true;

  const material = new THREE.ShaderMaterial({
    vertexShader: COPY_VERTEX,
    fragmentShader: COPY_FRAGMENT,
    uniforms: { source: { value: null } },
    blending: THREE.NoBlending,
    depthTest: false,
    depthWrite: false,
  });
  const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), material);
  quad.frustumCulled = false;
  const camera = new THREE.Camera();
  const previous = gl.getRenderTarget();
  const autoClear = gl.autoClear;
  gl.autoClear = false;
  try {
    levels.forEach((level, lod) => {
      environment.viewport.set(0, 0, level.size, level.size);
      level.faces.forEach((face, index) => {
        const source = new THREE.DataTexture(
          face,
          level.size,
          level.size,
          THREE.RGBAFormat,
          THREE.HalfFloatType,
        );
        source.needsUpdate = true;
        material.uniforms.source!.value = source;
        gl.setRenderTarget(environment, index, lod);
        gl.render(quad, camera);
        source.dispose();
      });
    });
  } finally {
    environment.viewport.set(0, 0, size, size);
    gl.setRenderTarget(previous);
    gl.autoClear = autoClear;
    material.dispose();
    quad.geometry.dispose();
  }
  return environment;
}

/** For tests: forget what was kept. */
export function forgetKeptEnvironment(): void {
  kept = undefined;
}
