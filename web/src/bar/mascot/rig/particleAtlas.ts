// The particle artwork: one 512 × 512 canvas of 64-pixel cells, one cell per particle kind,
// drawn once at start.
import { PARTICLE_KINDS, type ParticleKind } from "../particles";
import { heart, star } from "./faceDrawing";

export const ATLAS_SIZE = 512;
export const ATLAS_CELL = 64;
export const ATLAS_COLUMNS = ATLAS_SIZE / ATLAS_CELL;

type Ctx = CanvasRenderingContext2D;

const CONFETTI: Partial<Record<ParticleKind, string>> = {
  confettiPink: "#ff7ab8",
  confettiBlue: "#5aa8ff",
  confettiYellow: "#ffd34d",
  confettiMint: "#6ee7b7",
  confettiCoral: "#ff8a6b",
  confettiDot: "#b48cff",
};

const GLYPHS: Partial<Record<ParticleKind, [string, string]>> = {
  z: ["Z", "#8d93c9"],
  note: ["\u266A", "#6b7cff"],
  exclaim: ["!", "#ff9f1c"],
  question: ["?", "#8a6bff"],
  plus: ["+", "#2bb673"],
  minus: ["\u2212", "#ff6b6b"],
  times: ["\u00D7", "#ff9f1c"],
  equals: ["=", "#1f8bff"],
  percent: ["%", "#b46bff"],
  letter: ["a", "#1a2040"],
  hic: ["hic", "#5c6bc0"],
};

let shared: HTMLCanvasElement | undefined;

/** The page's particle atlas, drawn on first use; it never changes, so every rig shares it. */
export function particleAtlasCanvas(): HTMLCanvasElement {
  if (shared === undefined) {
    const element = document.createElement("canvas");
    element.width = element.height = ATLAS_SIZE;
    drawParticleAtlas(element.getContext("2d")!);
    shared = element;
  }
  return shared;
}

/**
 * Draws the atlas ahead of a rig, in a step of its own: the browser rasterizes its glyphs in the
 * next rendering update, a tenth of a second, which then follows this short step rather than
 * the rig's long one. (Reading a pixel back to rasterize at once costs more than both.)
 */
export function prepareParticleAtlas(): void {
  particleAtlasCanvas();
}

export function drawParticleAtlas(ctx: Ctx): void {
  ctx.clearRect(0, 0, ATLAS_SIZE, ATLAS_SIZE);
  PARTICLE_KINDS.forEach((kind, index) => {
    const x = (index % ATLAS_COLUMNS) * ATLAS_CELL + ATLAS_CELL / 2;
    const y = Math.floor(index / ATLAS_COLUMNS) * ATLAS_CELL + ATLAS_CELL / 2;
    ctx.save();
    drawKind(ctx, kind, x, y);
    ctx.restore();
  });
}

function drawKind(ctx: Ctx, kind: ParticleKind, x: number, y: number): void {
  ctx.lineCap = "round";
  ctx.lineJoin = "round";
  const confetti = CONFETTI[kind];
  if (confetti !== undefined) {
    ctx.fillStyle = confetti;
    if (kind === "confettiDot") {
      ctx.beginPath();
      ctx.arc(x, y, 10, 0, Math.PI * 2);
      ctx.fill();
    } else ctx.fillRect(x - 8, y - 14, 16, 28);
    return;
  }
  const glyph = GLYPHS[kind];
  if (glyph !== undefined) {
    text(ctx, glyph[0], x, y, glyph[1], glyph[0].length > 1 ? 24 : 46);
    return;
  }
  if (kind.startsWith("digit")) {
    text(ctx, kind.slice(5), x, y, "#1f8bff", 44);
    return;
  }
  switch (kind) {
    case "heart":
      heart(ctx, x, y, 48, "#ff4f86");
      break;
    case "star":
      star(ctx, x, y, 52, "#ffc83d");
      break;
    case "sparkle":
    case "glint":
      star(ctx, x, y, kind === "glint" ? 56 : 48, kind === "glint" ? "#ffffff" : "#fff3a8", 4);
      break;
    case "sweat":
    case "inkDrop":
      ctx.fillStyle = kind === "sweat" ? "#7fd0ff" : "#1a2040";
      ctx.beginPath();
      ctx.moveTo(x, y - 20);
      ctx.quadraticCurveTo(x + 16, y + 4, x, y + 18);
      ctx.quadraticCurveTo(x - 16, y + 4, x, y - 20);
      ctx.fill();
      break;
    case "inkSplat":
      ctx.fillStyle = "#1a2040";
      for (let k = 0; k < 7; k++) {
        const a = (k / 7) * Math.PI * 2;
        ctx.beginPath();
        ctx.arc(x + Math.cos(a) * 12, y + Math.sin(a) * 12, 6 + (k % 3) * 2, 0, Math.PI * 2);
        ctx.fill();
      }
      break;
    case "anger":
      ctx.strokeStyle = "#ff3b3b";
      ctx.lineWidth = 6;
      for (const [sx, sy] of [
        [-1, -1],
        [1, -1],
        [-1, 1],
        [1, 1],
      ] as const) {
        ctx.beginPath();
        ctx.moveTo(x + sx * 6, y + sy * 20);
        ctx.quadraticCurveTo(x + sx * 6, y + sy * 6, x + sx * 20, y + sy * 6);
        ctx.stroke();
      }
      break;
    case "bulb":
      ctx.fillStyle = "#ffe066";
      ctx.beginPath();
      ctx.arc(x, y - 6, 17, 0, Math.PI * 2);
      ctx.fill();
      ctx.fillStyle = "#8a93a8";
      ctx.fillRect(x - 8, y + 10, 16, 10);
      break;
    case "dots":
      ctx.fillStyle = "#5c6bc0";
      for (const dx of [-16, 0, 16]) {
        ctx.beginPath();
        ctx.arc(x + dx, y, 5, 0, Math.PI * 2);
        ctx.fill();
      }
      break;
    case "puff":
    case "dust": {
      ctx.fillStyle = kind === "puff" ? "rgba(255,255,255,0.9)" : "rgba(190,180,170,0.8)";
      for (const [dx, dy, r] of [
        [-10, 4, 13],
        [10, 4, 13],
        [0, -8, 15],
      ] as const) {
        ctx.beginPath();
        ctx.arc(x + dx, y + dy, r, 0, Math.PI * 2);
        ctx.fill();
      }
      break;
    }
    case "scrap":
    case "scrapFold":
      ctx.fillStyle = "#fdfbf5";
      ctx.strokeStyle = "#c9c3b5";
      ctx.lineWidth = 2;
      ctx.fillRect(x - 14, y - 18, 28, 36);
      ctx.strokeRect(x - 14, y - 18, 28, 36);
      if (kind === "scrapFold") {
        ctx.beginPath();
        ctx.moveTo(x - 14, y);
        ctx.lineTo(x + 14, y - 6);
        ctx.stroke();
      }
      break;
    case "streak": {
      const gradient = ctx.createLinearGradient(x - 28, y, x + 28, y);
      gradient.addColorStop(0, "rgba(255,255,255,0)");
      gradient.addColorStop(1, "rgba(255,255,255,0.9)");
      ctx.fillStyle = gradient;
      ctx.fillRect(x - 28, y - 4, 56, 8);
      break;
    }
    case "shockwave":
      ctx.strokeStyle = "rgba(255,255,255,0.9)";
      ctx.lineWidth = 5;
      ctx.beginPath();
      ctx.arc(x, y, 26, 0, Math.PI * 2);
      ctx.stroke();
      break;
    case "speech":
      ctx.fillStyle = "#ffffff";
      ctx.strokeStyle = "#1a2040";
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.ellipse(x, y - 4, 24, 17, 0, 0, Math.PI * 2);
      ctx.fill();
      ctx.stroke();
      ctx.beginPath();
      ctx.moveTo(x - 8, y + 10);
      ctx.lineTo(x - 14, y + 24);
      ctx.lineTo(x + 2, y + 12);
      ctx.fill();
      break;
    case "check":
      ctx.strokeStyle = "#1c9b5f";
      ctx.lineWidth = 8;
      ctx.beginPath();
      ctx.moveTo(x - 16, y);
      ctx.lineTo(x - 4, y + 12);
      ctx.lineTo(x + 18, y - 14);
      ctx.stroke();
      break;
    case "zap":
      ctx.fillStyle = "#ffd23f";
      ctx.beginPath();
      ctx.moveTo(x + 6, y - 26);
      ctx.lineTo(x - 12, y + 4);
      ctx.lineTo(x, y + 4);
      ctx.lineTo(x - 6, y + 26);
      ctx.lineTo(x + 14, y - 6);
      ctx.lineTo(x + 2, y - 6);
      ctx.closePath();
      ctx.fill();
      break;
    default:
      break;
  }
}

function text(ctx: Ctx, value: string, x: number, y: number, colour: string, size: number): void {
  ctx.fillStyle = colour;
  ctx.font = `bold ${size}px sans-serif`;
  ctx.textAlign = "center";
  ctx.textBaseline = "middle";
  ctx.fillText(value, x, y + 2);
}
