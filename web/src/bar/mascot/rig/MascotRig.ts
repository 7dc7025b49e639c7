// The mascot's body in three.js: velvet plush, embroidered face, paws that show when used, pen,
// paper and props, the pad and halo under it, and the particle sprites. The animator drives it
// through `apply` once per drawn frame.
import * as THREE from "three";
import type { AnimatorRig, MascotFrame } from "../MascotAnimator";
import { ParticleMode, PARTICLE_SLOTS } from "../particles";
import { CH, FACE_CHANNELS, type Pose } from "../pose";
import { RIG_CENTRE, type Point } from "../stageGeometry";
import { bodySurface, frontDepth } from "./bodyShape";
import { drawFace, FACE_HEIGHT, FACE_WIDTH } from "./faceDrawing";
import { ATLAS_CELL, ATLAS_COLUMNS, particleAtlasCanvas } from "./particleAtlas";

const FUR_LAYERS = 16;
// The shells only carry the fur's tips, so a coarser sphere serves them.
export const FUR_SEGMENTS: readonly [number, number] = [48, 36];
/** Sphere segments of the body surface unless a view asks for fewer. */
export const BODY_SEGMENTS: readonly [number, number] = [150, 112];
const FUR_LENGTH = 0.045;
const PAW_REST = {
  l: new THREE.Vector3(-0.58, -0.36, 0.14),
  r: new THREE.Vector3(0.58, -0.36, 0.14),
};

export interface MascotRigOptions {
  shadow?: boolean;
  /** Sphere segments of the body surface (fewer for small pictures). */
  segments?: readonly [number, number];
}

function canvas(width: number, height: number): HTMLCanvasElement {
  const element = document.createElement("canvas");
  element.width = width;
  element.height = height;
  return element;
}

function radialTexture(inner: string, outer: string): THREE.CanvasTexture {
  const element = canvas(128, 128);
  const ctx = element.getContext("2d")!;
  const gradient = ctx.createRadialGradient(64, 64, 0, 64, 64, 64);
  gradient.addColorStop(0, inner);
  gradient.addColorStop(1, outer);
  ctx.fillStyle = gradient;
  ctx.fillRect(0, 0, 128, 128);
  const texture = new THREE.CanvasTexture(element);
  texture.colorSpace = THREE.SRGBColorSpace;
  return texture;
}

const FUR_VERTEX = /* glsl */ `
  uniform float uOffset;
  varying vec2 vUv;
  varying vec3 vNormal;
  void main() {
    vUv = uv;
    vNormal = normalize(normalMatrix * normal);
    vec3 moved = position + normal * uOffset;
    gl_Position = projectionMatrix * modelViewMatrix * vec4(moved, 1.0);
  }
`;

const FUR_FRAGMENT = /* glsl */ `
  uniform float uLayer;
  uniform vec3 uRoot;
  uniform vec3 uTip;
  uniform vec3 uSheen;
  varying vec2 vUv;
  varying vec3 vNormal;
  float hash(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }
  void main() {
    vec2 cell = floor(vUv * vec2(420.0, 300.0));
    float strand = hash(cell);
    if (strand < uLayer * 0.9 + 0.05) discard;
    vec3 n = normalize(vNormal);
    float key = max(dot(n, normalize(vec3(-0.4, 0.7, 0.8))), 0.0);
    float rim = pow(1.0 - max(n.z, 0.0), 2.0);
    vec3 colour = mix(uRoot, uTip, uLayer) * (0.45 + 0.7 * key) + uSheen * rim * 0.35 * uLayer;
    gl_FragColor = vec4(colour, 0.55 * (1.0 - uLayer * 0.7));
    #include <colorspace_fragment>
  }
`;

const PARTICLE_VERTEX = /* glsl */ `
  attribute float aSize;
  attribute float aAlpha;
  attribute float aCell;
  attribute float aRotation;
  uniform float uPixelsPerUnit;
  varying float vAlpha;
  varying float vCell;
  varying float vRotation;
  void main() {
    vAlpha = aAlpha;
    vCell = aCell;
    vRotation = aRotation;
    vec4 view = modelViewMatrix * vec4(position, 1.0);
    gl_Position = projectionMatrix * view;
    gl_PointSize = aAlpha > 0.0 ? aSize * uPixelsPerUnit / max(0.1, -view.z) : 0.0;
  }
`;

const PARTICLE_FRAGMENT = /* glsl */ `
  uniform sampler2D uAtlas;
  varying float vAlpha;
  varying float vCell;
  varying float vRotation;
  void main() {
    vec2 p = gl_PointCoord - 0.5;
    float c = cos(vRotation);
    float s = sin(vRotation);
    p = vec2(c * p.x - s * p.y, s * p.x + c * p.y) + 0.5;
    if (p.x < 0.0 || p.x > 1.0 || p.y < 0.0 || p.y > 1.0) discard;
    float column = mod(vCell, ${ATLAS_COLUMNS}.0);
    float row = floor(vCell / ${ATLAS_COLUMNS}.0);
    vec2 uv = (vec2(column, row) + vec2(p.x, p.y)) / ${ATLAS_COLUMNS}.0;
    vec4 texel = texture2D(uAtlas, vec2(uv.x, 1.0 - uv.y));
    gl_FragColor = vec4(texel.rgb, texel.a * vAlpha);
    if (gl_FragColor.a < 0.01) discard;
  }
`;

const corner = new THREE.Vector3();
const cornerPoints: Point[] = Array.from({ length: 8 }, () => ({ x: 0, y: 0 }));

export class MascotRig implements AnimatorRig {
  /** Stands on the floor: its origin is 1.22 below the body's centre. */
  readonly root = new THREE.Group();
  /** Invisible; its corners give the stage's hit region. */
  readonly hitBox: THREE.Mesh;
  readonly particleLayer: THREE.Points;
  readonly head = new THREE.Vector3();

  private readonly holder = new THREE.Group();
  private readonly body = new THREE.Group();
  private readonly faceGroup = new THREE.Group();
  private readonly paws: Record<"l" | "r", THREE.Mesh>;
  private readonly pen = new THREE.Group();
  private readonly paper: THREE.Mesh;
  private readonly props: Record<string, THREE.Object3D> = {};
  private readonly dial: THREE.Mesh;
  private readonly pad: THREE.Mesh;
  private readonly halo: THREE.Mesh;
  private readonly faceCanvas: HTMLCanvasElement;
  private readonly faceTexture: THREE.CanvasTexture;
  private readonly drawnFace = new Float32Array(FACE_CHANNELS.length).fill(NaN);
  private readonly particleData: {
    position: THREE.BufferAttribute;
    size: THREE.BufferAttribute;
    alpha: THREE.BufferAttribute;
    cell: THREE.BufferAttribute;
    rotation: THREE.BufferAttribute;
  };
  private readonly glow = new THREE.Color(0xa8c6ff);
  private readonly glowGoal = new THREE.Color();
  private readonly disposables: { dispose(): void }[] = [];
  private readonly scratch = new THREE.Vector3();
  private lastClock = 0;

  constructor(options: MascotRigOptions = {}) {
    const [widthSegments, heightSegments] = options.segments ?? BODY_SEGMENTS;
    const surface = bodySurface(widthSegments, heightSegments);
    const geometry = this.own(new THREE.SphereGeometry(1, widthSegments, heightSegments));
    geometry.setAttribute("position", new THREE.BufferAttribute(surface.positions.slice(), 3));
    geometry.computeVertexNormals();

    this.root.name = "mascot";
    this.holder.position.y = RIG_CENTRE;
    this.root.add(this.holder);
    this.holder.add(this.body);

    // Velvet base and fur shells.
    const velvet = this.own(
      new THREE.MeshPhysicalMaterial({
        color: 0x2259ee,
        roughness: 0.85,
        sheen: 1,
        sheenColor: new THREE.Color(0x80b5ff),
        sheenRoughness: 0.5,
      }),
    );
    this.body.add(new THREE.Mesh(geometry, velvet));
    const shellSurface = bodySurface(FUR_SEGMENTS[0], FUR_SEGMENTS[1]);
    const shellGeometry = this.own(new THREE.SphereGeometry(1, FUR_SEGMENTS[0], FUR_SEGMENTS[1]));
    shellGeometry.setAttribute(
      "position",
      new THREE.BufferAttribute(shellSurface.positions.slice(), 3),
    );
    shellGeometry.computeVertexNormals();
    for (let layer = 1; layer <= FUR_LAYERS; layer++) {
      const material = this.own(
        new THREE.ShaderMaterial({
          vertexShader: FUR_VERTEX,
          fragmentShader: FUR_FRAGMENT,
          transparent: true,
          depthWrite: false,
          uniforms: {
            uOffset: { value: (layer / FUR_LAYERS) * FUR_LENGTH },
            uLayer: { value: layer / FUR_LAYERS },
            uRoot: { value: new THREE.Color(0x2259ee) },
            uTip: { value: new THREE.Color(0x579dff) },
            uSheen: { value: new THREE.Color(0x80b5ff) },
          },
        }),
      );
      const shell = new THREE.Mesh(shellGeometry, material);
      shell.renderOrder = layer;
      this.body.add(shell);
    }

    // The embroidered face, laid onto the front of the body.
    this.faceCanvas = canvas(FACE_WIDTH, FACE_HEIGHT);
    this.faceTexture = this.own(new THREE.CanvasTexture(this.faceCanvas));
    this.faceTexture.colorSpace = THREE.SRGBColorSpace;
    this.faceTexture.anisotropy = 4;
    const faceGeometry = this.own(faceDecal());
    const face = new THREE.Mesh(
      faceGeometry,
      this.own(
        new THREE.MeshBasicMaterial({
          map: this.faceTexture,
          transparent: true,
          depthWrite: false,
          polygonOffset: true,
          polygonOffsetFactor: -4,
        }),
      ),
    );
    face.renderOrder = FUR_LAYERS + 2;
    this.faceGroup.add(face);
    this.body.add(this.faceGroup);

    // Paws: fur balls that grow from nothing as they leave their rest point.
    const pawGeometry = this.own(new THREE.SphereGeometry(0.15, 24, 18));
    const pawMaterial = this.own(
      new THREE.MeshPhysicalMaterial({
        color: 0x3a72f5,
        roughness: 0.9,
        sheen: 1,
        sheenColor: new THREE.Color(0x80b5ff),
      }),
    );
    this.paws = {
      l: new THREE.Mesh(pawGeometry, pawMaterial),
      r: new THREE.Mesh(pawGeometry, pawMaterial),
    };
    this.body.add(this.paws.l, this.paws.r);

    // The pen: body and tip.
    const penBody = new THREE.Mesh(
      this.own(new THREE.CylinderGeometry(0.025, 0.025, 0.34, 12)),
      this.own(new THREE.MeshStandardMaterial({ color: 0xffb020, roughness: 0.5 })),
    );
    const penTip = new THREE.Mesh(
      this.own(new THREE.ConeGeometry(0.025, 0.07, 12)),
      this.own(new THREE.MeshStandardMaterial({ color: 0x1a2040 })),
    );
    penTip.position.y = -0.205;
    penTip.rotation.x = Math.PI;
    this.pen.add(penBody, penTip);
    this.body.add(this.pen);

    // The sheet with its four ink lines.
    this.paper = new THREE.Mesh(
      this.own(new THREE.PlaneGeometry(0.5, 0.64)),
      this.own(
        new THREE.MeshStandardMaterial({
          map: this.own(paperTexture()),
          side: THREE.DoubleSide,
          roughness: 0.9,
        }),
      ),
    );
    this.body.add(this.paper);

    const prop = (name: string, object: THREE.Object3D) => {
      this.props[name] = object;
      object.visible = false;
      this.body.add(object);
    };
    const plain = (colour: number) =>
      this.own(new THREE.MeshStandardMaterial({ color: colour, roughness: 0.6 }));
    const magnifier = new THREE.Group();
    magnifier.add(
      new THREE.Mesh(this.own(new THREE.TorusGeometry(0.11, 0.018, 10, 28)), plain(0x2d3250)),
    );
    const lens = new THREE.Mesh(
      this.own(new THREE.CircleGeometry(0.105, 24)),
      this.own(
        new THREE.MeshStandardMaterial({ color: 0xbfe6ff, transparent: true, opacity: 0.45 }),
      ),
    );
    magnifier.add(lens);
    const handle = new THREE.Mesh(
      this.own(new THREE.CylinderGeometry(0.016, 0.016, 0.16, 8)),
      plain(0x7a4a2a),
    );
    handle.position.set(0.1, -0.14, 0);
    handle.rotation.z = 0.6;
    magnifier.add(handle);
    prop("magnifier", magnifier);
    prop(
      "calculator",
      new THREE.Mesh(this.own(new THREE.BoxGeometry(0.26, 0.34, 0.04)), plain(0x39405e)),
    );
    prop(
      "book",
      new THREE.Mesh(this.own(new THREE.BoxGeometry(0.22, 0.28, 0.05)), plain(0xe0524f)),
    );
    prop("note", new THREE.Mesh(this.own(new THREE.PlaneGeometry(0.16, 0.16)), plain(0xffe27a)));
    prop(
      "noteTucked",
      new THREE.Mesh(this.own(new THREE.PlaneGeometry(0.14, 0.14)), plain(0xffe27a)),
    );
    prop(
      "scanBeam",
      new THREE.Mesh(
        this.own(new THREE.PlaneGeometry(0.56, 0.03)),
        this.own(
          new THREE.MeshBasicMaterial({ color: 0x6ef0ff, transparent: true, opacity: 0.85 }),
        ),
      ),
    );
    prop(
      "yoyo",
      new THREE.Mesh(this.own(new THREE.CylinderGeometry(0.07, 0.07, 0.05, 18)), plain(0xff6b9a)),
    );
    const checks = new THREE.Group();
    for (let k = 0; k < 3; k++) {
      const tick = new THREE.Mesh(this.own(new THREE.PlaneGeometry(0.06, 0.06)), plain(0x2bb673));
      tick.position.set(-0.16, 0.18 - k * 0.14, 0.006);
      checks.add(tick);
    }
    this.paper.add(checks);
    this.props.checks = checks;

    this.dial = new THREE.Mesh(
      this.own(new THREE.CylinderGeometry(0.1, 0.1, 0.06, 20)),
      plain(0xb7c4e8),
    );
    this.dial.rotation.z = Math.PI / 2;
    this.dial.position.set(-0.86, 0.05, 0);
    this.body.add(this.dial);

    // Pad glow and status halo on the floor, and the optional soft shadow.
    this.pad = new THREE.Mesh(
      this.own(new THREE.CircleGeometry(0.9, 40)),
      this.own(
        new THREE.MeshBasicMaterial({
          map: this.own(radialTexture("rgba(255,255,255,1)", "rgba(255,255,255,0)")),
          transparent: true,
          depthWrite: false,
          blending: THREE.AdditiveBlending,
        }),
      ),
    );
    this.pad.rotation.x = -Math.PI / 2;
    this.pad.position.y = 0.36;
    this.root.add(this.pad);
    this.halo = new THREE.Mesh(
      this.own(new THREE.RingGeometry(0.78, 0.84, 64)),
      this.own(
        new THREE.MeshBasicMaterial({
          transparent: true,
          depthWrite: false,
          side: THREE.DoubleSide,
        }),
      ),
    );
    this.halo.rotation.x = -Math.PI / 2;
    this.halo.position.y = 0.37;
    this.root.add(this.halo);
    if (options.shadow === true) {
      const shadow = new THREE.Mesh(
        this.own(new THREE.CircleGeometry(0.8, 32)),
        this.own(
          new THREE.MeshBasicMaterial({
            map: this.own(radialTexture("rgba(10,20,60,0.35)", "rgba(10,20,60,0)")),
            transparent: true,
            depthWrite: false,
          }),
        ),
      );
      shadow.rotation.x = -Math.PI / 2;
      shadow.position.y = 0.35;
      this.root.add(shadow);
    }

    // The hit box: 2.3 a × 2.5 b × 2.2 c around the body's centre.
    this.hitBox = new THREE.Mesh(
      this.own(
        new THREE.BoxGeometry(
          2.3 * surface.halfWidth,
          2.5 * surface.halfHeight,
          2.2 * surface.frontDepth,
        ),
      ),
      this.own(new THREE.MeshBasicMaterial({ visible: false })),
    );
    this.hitBox.position.y = surface.centreY;
    this.holder.add(this.hitBox);

    // Particles: one point per slot, drawn from the atlas.
    const atlas = this.own(new THREE.CanvasTexture(particleAtlasCanvas()));
    atlas.colorSpace = THREE.SRGBColorSpace;
    const particleGeometry = this.own(new THREE.BufferGeometry());
    const attribute = (size: number) =>
      new THREE.BufferAttribute(new Float32Array(PARTICLE_SLOTS * size), size);
    this.particleData = {
      position: attribute(3),
      size: attribute(1),
      alpha: attribute(1),
      cell: attribute(1),
      rotation: attribute(1),
    };
    particleGeometry.setAttribute("position", this.particleData.position);
    particleGeometry.setAttribute("aSize", this.particleData.size);
    particleGeometry.setAttribute("aAlpha", this.particleData.alpha);
    particleGeometry.setAttribute("aCell", this.particleData.cell);
    particleGeometry.setAttribute("aRotation", this.particleData.rotation);
    this.particleLayer = new THREE.Points(
      particleGeometry,
      this.own(
        new THREE.ShaderMaterial({
          vertexShader: PARTICLE_VERTEX,
          fragmentShader: PARTICLE_FRAGMENT,
          transparent: true,
          depthWrite: false,
          uniforms: { uAtlas: { value: atlas }, uPixelsPerUnit: { value: 400 } },
        }),
      ),
    );
    this.particleLayer.frustumCulled = false;
    this.particleLayer.renderOrder = 100;
    this.root.add(this.particleLayer);
    void ATLAS_CELL;
  }

  /** Point sizes follow the drawing buffer: pixels per world unit at distance 1. */
  /**
   * The hit box's eight corners in stage pixels, as the camera sees them. The points are reused
   * from frame to frame.
   */
  hitBoxCorners(camera: THREE.Camera, stage: { width: number; height: number }): readonly Point[] {
    const geometry = this.hitBox.geometry;
    if (geometry.boundingBox === null) geometry.computeBoundingBox();
    const box = geometry.boundingBox!;
    camera.updateMatrixWorld();
    for (let i = 0; i < 8; i++) {
      corner.set(
        i & 1 ? box.max.x : box.min.x,
        i & 2 ? box.max.y : box.min.y,
        i & 4 ? box.max.z : box.min.z,
      );
      this.hitBox.localToWorld(corner);
      corner.project(camera);
      cornerPoints[i]!.x = ((corner.x + 1) / 2) * stage.width;
      cornerPoints[i]!.y = ((1 - corner.y) / 2) * stage.height;
    }
    return cornerPoints;
  }

  setPixelsPerUnit(value: number): void {
    (this.particleLayer.material as THREE.ShaderMaterial).uniforms.uPixelsPerUnit!.value = value;
  }

  apply(frame: MascotFrame): void {
    const pose = frame.pose;
    const p = (channel: keyof typeof CH) => pose[CH[channel]]!;
    const step = Math.min(0.1, Math.max(0, frame.clock - this.lastClock));
    this.lastClock = frame.clock;

    // Body: position, rotation, squash with kept volume, scale.
    const squash = p("squash");
    const scale = p("scale");
    const across = 1 / Math.sqrt(squash);
    this.holder.position.set(p("bodyX"), RIG_CENTRE + p("bodyY"), p("bodyZ"));
    this.holder.scale.set(scale * across, scale * squash, scale * across);
    this.body.rotation.set(p("bodyRX"), p("bodyRY"), p("bodyRZ"));
    // The head is the upper body: the face turns with it and lifts a little.
    this.faceGroup.rotation.set(p("headRX") * 0.6, p("headRY") * 0.6, p("headRZ") * 0.6);
    this.faceGroup.position.y = p("headLift") * 0.3;
    this.faceGroup.scale.y = p("headSquash");

    for (const side of ["l", "r"] as const) {
      const paw = this.paws[side];
      paw.position.set(p(`${side}X`), p(`${side}Y`), p(`${side}Z`));
      paw.rotation.set(p(`${side}RX`), p(`${side}RY`), p(`${side}RZ`));
      const away = paw.position.distanceTo(PAW_REST[side]);
      const grow = smoothstep(0.07, 0.23, away);
      paw.scale.setScalar(Math.max(0.0001, grow * (1 - 0.15 * p(`${side}Curl`))));
      paw.visible = grow > 0.001;
    }

    // Pen: docked at the head, or in the right paw.
    const inPaw = p("pen");
    const paw = this.paws.r.position;
    this.scratch
      .set(0.5, 0.62, 0.18)
      .lerp(this.scratch.clone().set(paw.x, paw.y + 0.12, paw.z + 0.05), clamp01(inPaw));
    this.pen.position.copy(this.scratch);
    this.pen.rotation.set(0.2, 0, -0.9 + 0.6 * clamp01(inPaw));

    // Paper between the paws.
    const paper = clamp01(p("paper"));
    this.paper.visible = paper > 0.01;
    this.paper.scale.setScalar(Math.max(0.0001, paper));
    this.paper.position.set(
      (this.paws.l.position.x + this.paws.r.position.x) / 2,
      (this.paws.l.position.y + this.paws.r.position.y) / 2 + 0.12,
      Math.max(0.66, (this.paws.l.position.z + this.paws.r.position.z) / 2),
    );
    this.paper.rotation.set(-0.15, Math.PI * p("paperFlip"), 0);

    this.showProp("magnifier", p("magnifier"), this.paws.r.position, 0.05, 0.18);
    this.showProp("calculator", p("calculator"), this.paws.l.position, 0.12, 0.1);
    this.showProp("book", p("book"), this.paws.l.position, 0.1, 0.1);
    this.showProp("note", p("note"), this.paws.r.position, 0, 0.12);
    this.showProp("noteTucked", p("noteTucked"), this.scratch.set(-0.35, 0.72, 0.3), 0, 0);
    this.showProp(
      "scanBeam",
      p("scanBeam"),
      this.paper.position,
      0.25 * Math.sin(frame.clock * (Math.PI / 0.9)),
      0.02,
    );
    this.showProp("yoyo", p("yoyo"), this.paws.r.position, -0.25, 0);
    this.props.checks!.visible = p("checks") > 0.02;
    this.props.checks!.children.forEach((tick, k) => (tick.visible = p("checks") > (k + 0.5) / 3));
    this.dial.rotation.x = p("dialSpin");

    // Glow: pad and halo follow the state's colour.
    this.glowGoal.setHex(frame.glow);
    this.glow.lerp(this.glowGoal, 1 - Math.exp(-6 * step));
    const padMaterial = this.pad.material as THREE.MeshBasicMaterial;
    padMaterial.color.copy(this.glow);
    padMaterial.opacity = 0.25 + 0.5 * clamp01(p("pad"));
    const haloMaterial = this.halo.material as THREE.MeshBasicMaterial;
    const rainbow = clamp01(p("ringRainbow"));
    if (rainbow > 0.01) {
      this.glowGoal.setHSL((frame.clock * 0.4) % 1, 0.8, 0.65);
      haloMaterial.color.copy(this.glow).lerp(this.glowGoal, rainbow);
    } else haloMaterial.color.copy(this.glow);
    haloMaterial.opacity = clamp01(0.3 + 0.7 * p("ringLevel") + 0.3 * p("ringFill"));
    this.halo.rotation.z = p("ringSpin") + frame.clock * 0.2 * p("ringSweep");
    this.halo.scale.setScalar(
      1 - 0.15 * clamp01(p("ringGather")) + 0.05 * Math.sin(frame.clock * 4) * p("ringPulse"),
    );

    this.updateFace(pose);
    this.updateParticles(frame);
  }

  dispose(): void {
    for (const item of this.disposables) item.dispose();
    this.disposables.length = 0;
    this.root.removeFromParent();
  }

  private own<T extends { dispose(): void }>(item: T): T {
    this.disposables.push(item);
    return item;
  }

  private showProp(name: string, value: number, at: THREE.Vector3, dx: number, dy: number): void {
    const object = this.props[name]!;
    const shown = clamp01(value);
    object.visible = shown > 0.01;
    if (!object.visible) return;
    object.scale.setScalar(shown);
    object.position.set(at.x + dx, at.y + dy, at.z + 0.06);
  }

  /** Redraws the face only when a face channel moved visibly. */
  private updateFace(pose: Pose): void {
    let changed = false;
    for (let i = 0; i < FACE_CHANNELS.length; i++) {
      const value = pose[CH[FACE_CHANNELS[i]!]]!;
      if (!(Math.abs(value - this.drawnFace[i]!) < 0.008)) {
        changed = true;
        break;
      }
    }
    if (!changed) return;
    for (let i = 0; i < FACE_CHANNELS.length; i++) this.drawnFace[i] = pose[CH[FACE_CHANNELS[i]!]]!;
    drawFace(this.faceCanvas.getContext("2d")!, pose);
    this.faceTexture.needsUpdate = true;
  }

  private updateParticles(frame: MascotFrame): void {
    const pool = frame.particles;
    const { position, size, alpha, cell, rotation } = this.particleData;
    const headX = this.holder.position.x;
    const headY = this.holder.position.y + 0.3 + frame.pose[CH.headLift]! * 0.3;
    const headZ = this.holder.position.z;
    const scale = this.holder.scale.y;
    for (let i = 0; i < PARTICLE_SLOTS; i++) {
      const live = pool.kind[i]! >= 0;
      alpha.setX(i, live ? pool.alpha[i]! : 0);
      if (!live) continue;
      const mode = pool.mode[i];
      if (mode === ParticleMode.Follow || mode === ParticleMode.Orbit) {
        position.setXYZ(
          i,
          headX + pool.x[i]! * scale,
          headY + (pool.y[i]! - 0.3) * scale,
          headZ + pool.z[i]! * scale,
        );
      } else {
        position.setXYZ(i, pool.x[i]!, RIG_CENTRE + pool.y[i]!, pool.z[i]!);
      }
      size.setX(i, pool.drawSize[i]!);
      cell.setX(i, pool.kind[i]!);
      rotation.setX(i, pool.rotation[i]!);
    }
    position.needsUpdate = true;
    size.needsUpdate = true;
    alpha.needsUpdate = true;
    cell.needsUpdate = true;
    rotation.needsUpdate = true;
  }
}

/** A grid in front of the body, each vertex moved onto the body's front surface. */
function faceDecal(): THREE.BufferGeometry {
  const geometry = new THREE.PlaneGeometry(1.3, 0.8125, 32, 20);
  const positions = geometry.getAttribute("position") as THREE.BufferAttribute;
  for (let i = 0; i < positions.count; i++) {
    const x = positions.getX(i);
    const y = positions.getY(i) + 0.08;
    const z = frontDepth(x, y) ?? 0.4;
    positions.setXYZ(i, x, y, z + 0.012);
  }
  geometry.computeVertexNormals();
  return geometry;
}

function paperTexture(): THREE.CanvasTexture {
  const element = canvas(128, 160);
  const ctx = element.getContext("2d")!;
  ctx.fillStyle = "#fdfbf5";
  ctx.fillRect(0, 0, 128, 160);
  ctx.strokeStyle = "#3a5bd9";
  ctx.lineWidth = 4;
  ctx.lineCap = "round";
  for (let k = 0; k < 4; k++) {
    ctx.beginPath();
    ctx.moveTo(26, 36 + k * 28);
    ctx.lineTo(k === 3 ? 80 : 106, 36 + k * 28);
    ctx.stroke();
  }
  const texture = new THREE.CanvasTexture(element);
  texture.colorSpace = THREE.SRGBColorSpace;
  return texture;
}

function clamp01(value: number): number {
  return value < 0 ? 0 : value > 1 ? 1 : value;
}

function smoothstep(low: number, high: number, value: number): number {
  const t = clamp01((value - low) / (high - low));
  return t * t * (3 - 2 * t);
}

/** The lights of every mascot view. */
export function addMascotLights(scene: THREE.Scene | THREE.Group): THREE.Light[] {
  const lights: THREE.Light[] = [new THREE.HemisphereLight(0xffffff, 0x8fa9f2, 0.55)];
  const directional: [number, number, number, number, number][] = [
    [-2.6, 4.6, 5.2, 3.2, 0xfffaf3],
    [4.2, 1.2, 4.6, 1, 0xeef4ff],
    [2.2, 3.8, -5, 2, 0xf4f8ff],
    [-3.6, 1.5, -4, 1.2, 0xf2f6ff],
    [0, -3, 3.5, 0.22, 0xdfe8ff],
  ];
  for (const [x, y, z, intensity, colour] of directional) {
    const light = new THREE.DirectionalLight(colour, intensity);
    light.position.set(x, y, z);
    lights.push(light);
  }
  for (const light of lights) scene.add(light);
  return lights;
}
