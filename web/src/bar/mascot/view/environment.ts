// The soft room the velvet reflects, prefiltered. Prefiltering samples the room a few hundred
// million times; a software renderer does that on the page's main thread, half a second in one
// piece. Every view of a page needs the same result, but each view has its own context. So the
// first view that prefilters reads the result back once, and every later view of the page
// copies those texels into its own cube with a plain copying shader instead of filtering again.
import * as THREE from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";

/** One level of the prefiltered cube: six faces of RGBA half floats, rows bottom first. */
export interface KeptLevel {
  size: number;
  faces: Uint16Array[];
}

// Undefined until a view kept the levels; null once reading back failed on this page.
let kept: KeptLevel[] | null | undefined;

const FACES = 6;

/** The room prefiltered into a cube for `gl`: copied from an earlier view where one kept it. */
export function buildEnvironment(
  scene: THREE.Scene,
  gl: THREE.WebGLRenderer,
): THREE.WebGLCubeRenderTarget {
  const environment = kept ? copyKept(gl, kept) : prefilter(gl);
  scene.environment = environment.texture;
  scene.environmentIntensity = 0.32;
  return environment;
}

function prefilter(gl: THREE.WebGLRenderer): THREE.WebGLCubeRenderTarget {
  const pmrem = new THREE.PMREMGenerator(gl);
  const room = new RoomEnvironment();
  const environment = pmrem.fromScene(room, 0.04, 0.1, 100, { size: 128 });
  room.dispose();
  pmrem.dispose();
  return environment as THREE.WebGLCubeRenderTarget;
}

/**
 * Prefilters the room in a context of its own and keeps it, for a page whose first 3-D view will
 * come with a reason to move, when the student is waiting for it. In two tasks: the filtering is
 * asked for in one and done (and read back) in the next.
 */
export async function prefilterAhead(signal: AbortSignal): Promise<void> {
  if (kept !== undefined) return;
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  let gl: THREE.WebGLRenderer | undefined;
  try {
    gl = new THREE.WebGLRenderer({ canvas, antialias: false, powerPreference: "low-power" });
    const environment = prefilter(gl);
    await new Promise((resolve) => setTimeout(resolve, 0));
    if (!signal.aborted) keepEnvironment(gl, environment);
    environment.dispose();
  } catch {
    // Without WebGL there is no view to light.
  } finally {
    gl?.dispose();
    gl?.forceContextLoss();
  }
}

/** Whether a later view copies the environment instead of prefiltering it. */
export function environmentKept(): boolean {
  return kept !== undefined && kept !== null;
}

/** Whether a view of the page has read an environment back, or tried to. */
export function environmentRead(): boolean {
  return kept !== undefined;
}

/**
 * Keeps the levels of a prefiltered environment for the page's later views, once per page. Where
 * reading back fails, every view goes on prefiltering its own.
 */
export function keepEnvironment(
  gl: THREE.WebGLRenderer,
  environment: THREE.WebGLCubeRenderTarget,
): void {
  if (kept !== undefined) return;
  kept = readEnvironment(gl, environment);
}

/**
 * The levels of a prefiltered environment as half floats, read as the context offers them (as
 * half floats, else as floats, converted); null where the context refuses.
 */
export function readEnvironment(
  gl: THREE.WebGLRenderer,
  environment: THREE.WebGLCubeRenderTarget,
): KeptLevel[] | null {
  if (environment.texture.type !== THREE.HalfFloatType) return null;
  const context = gl.getContext();
  const previous = gl.getRenderTarget();
  clearErrors(context);
  const levels: KeptLevel[] = [];
  try {
    for (let lod = 0; lod < environment.texture.mipmaps.length; lod++) {
      const size = environment.width >> lod;
      const faces: Uint16Array[] = [];
      for (let face = 0; face < FACES; face++) {
        gl.setRenderTarget(environment, face, lod);
        faces.push(readHalves(context, size));
      }
      levels.push({ size, faces });
    }
    return levels.length > 0 && context.getError() === context.NO_ERROR ? levels : null;
  } catch {
    return null;
  } finally {
    gl.setRenderTarget(previous);
  }
}

function readHalves(context: WebGL2RenderingContext | WebGLRenderingContext, size: number) {
  const count = size * size * 4;
  const halfFloat = "HALF_FLOAT" in context ? context.HALF_FLOAT : 0x140b;
  const offered =
    context.getParameter(context.IMPLEMENTATION_COLOR_READ_FORMAT) === context.RGBA &&
    context.getParameter(context.IMPLEMENTATION_COLOR_READ_TYPE) === halfFloat;
  if (offered) {
    const halves = new Uint16Array(count);
    context.readPixels(0, 0, size, size, context.RGBA, halfFloat, halves);
    return halves;
  }
  const floats = new Float32Array(count);
  context.readPixels(0, 0, size, size, context.RGBA, context.FLOAT, floats);
  const halves = new Uint16Array(count);
  // The texels were half floats: converting back is exact.
  for (let i = 0; i < count; i++) halves[i] = THREE.DataUtils.toHalfFloat(floats[i]!);
  return halves;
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
