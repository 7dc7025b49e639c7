// The embroidered face, drawn on a 2-D canvas from the face channels of the pose. The canvas
// becomes the texture of the decal on the front of the body.
import { CH, type Pose } from "../pose";

export const FACE_WIDTH = 512;
export const FACE_HEIGHT = 320;

const THREAD = "#0a0d1c";
const BROW = "#121736";
const CHEEK = "#ff7aa6";

type Ctx = CanvasRenderingContext2D | OffscreenCanvasRenderingContext2D;

export function drawFace(ctx: Ctx, pose: Pose): void {
  const v = (name: keyof typeof CH) => pose[CH[name]]!;
  ctx.clearRect(0, 0, FACE_WIDTH, FACE_HEIGHT);
  ctx.save();
  ctx.globalAlpha = 1 - 0.6 * v("dim");
  ctx.lineCap = "round";
  ctx.lineJoin = "round";

  const lookX = v("lookX") * 16;
  const lookY = -v("lookY") * 12;
  const eyeY = 130 + lookY;
  const scale = v("eyeScale");

  // Blush under the eyes.
  const blush = v("blush");
  if (blush > 0.01) {
    ctx.fillStyle = CHEEK;
    ctx.globalAlpha *= Math.min(1, blush);
    for (const side of [-1, 1]) {
      ctx.beginPath();
      ctx.ellipse(256 + side * 150, 188, 42, 22, 0, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.globalAlpha = 1 - 0.6 * v("dim");
  }
  if (v("blushLines") > 0.2) {
    ctx.strokeStyle = "#e2557f";
    ctx.lineWidth = 4;
    for (const side of [-1, 1]) {
      for (let k = -1; k <= 1; k++) {
        const x = 256 + side * 150 + k * 16;
        ctx.beginPath();
        ctx.moveTo(x + 6, 178);
        ctx.lineTo(x - 4, 198);
        ctx.stroke();
      }
    }
  }

  for (const side of [-1, 1] as const) {
    const open = (side < 0 ? v("openL") : v("openR")) * (1 - Math.max(0, v("blink")));
    const happy = side < 0 ? v("happyL") : v("happyR");
    const x = 256 + side * 92 + lookX;
    drawEye(ctx, x, eyeY, scale, open, happy, v);
    // Brows.
    const brows = v("brows");
    if (brows > 0.02) {
      ctx.save();
      ctx.globalAlpha *= Math.min(1, brows);
      ctx.strokeStyle = BROW;
      ctx.lineWidth = 9;
      const by = 72 - v("browY") * 16 + lookY * 0.4;
      // The inner end rises when worried (tilt) and drops when cross (a negative angle).
      const inner = -v("browTilt") * 10 - v("browAngle") * 12;
      ctx.translate(x, by);
      ctx.beginPath();
      ctx.moveTo(side * 26, 0);
      ctx.quadraticCurveTo(0, -9, -side * 26, inner);
      ctx.stroke();
      ctx.restore();
    }
  }

  drawMouth(ctx, v);

  if (v("tears") > 0.05) {
    ctx.fillStyle = "#7fd0ff";
    ctx.globalAlpha = Math.min(1, v("tears"));
    for (const side of [-1, 1]) {
      ctx.beginPath();
      ctx.ellipse(256 + side * 112, 180, 9, 15, 0, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.globalAlpha = 1;
  }
  if (v("check") > 0.05) {
    ctx.strokeStyle = "#1c9b5f";
    ctx.lineWidth = 10;
    ctx.globalAlpha = Math.min(1, v("check"));
    ctx.beginPath();
    ctx.moveTo(392, 60);
    ctx.lineTo(410, 80);
    ctx.lineTo(446, 36);
    ctx.stroke();
    ctx.globalAlpha = 1;
  }
  if (v("digits") > 0.1) {
    ctx.fillStyle = THREAD;
    ctx.globalAlpha = Math.min(1, v("digits"));
    ctx.font = "bold 34px sans-serif";
    ctx.textAlign = "center";
    ctx.fillText("= 42", 256, 300);
    ctx.globalAlpha = 1;
  }
  if (v("scan") > 0.05) {
    ctx.strokeStyle = "#33d6ff";
    ctx.lineWidth = 5;
    ctx.globalAlpha = Math.min(1, v("scan"));
    ctx.beginPath();
    ctx.moveTo(120, eyeY);
    ctx.lineTo(392, eyeY);
    ctx.stroke();
    ctx.globalAlpha = 1;
  }
  if (v("doodle") > 0.05) {
    ctx.strokeStyle = "#3a5bd9";
    ctx.lineWidth = 4;
    ctx.beginPath();
    const turns = v("doodle") * Math.PI * 4;
    for (let a = 0; a < turns; a += 0.2) {
      const r = 4 + a * 3;
      ctx.lineTo(420 + Math.cos(a) * r, 220 + Math.sin(a) * r);
    }
    ctx.stroke();
  }
  if (v("static") > 0.05) {
    ctx.fillStyle = THREAD;
    ctx.globalAlpha = Math.min(1, v("static")) * 0.5;
    for (let k = 0; k < 60; k++) {
      const sx = (k * 73) % FACE_WIDTH;
      const sy = (k * 151) % FACE_HEIGHT;
      ctx.fillRect(sx, sy, 10, 3);
    }
    ctx.globalAlpha = 1;
  }
  ctx.restore();
}

function drawEye(
  ctx: Ctx,
  x: number,
  y: number,
  scale: number,
  open: number,
  happy: number,
  v: (name: keyof typeof CH) => number,
): void {
  ctx.strokeStyle = THREAD;
  ctx.fillStyle = THREAD;
  ctx.lineWidth = 9;
  const w = 24 * scale;
  const h = 34 * scale;
  if (v("heart") > 0.5) {
    heart(ctx, x, y, 34 * scale, "#ff4f86");
    return;
  }
  if (v("star") > 0.5) {
    star(ctx, x, y, 34 * scale, "#ffc83d");
    return;
  }
  if (v("swirl") > 0.5) {
    ctx.beginPath();
    for (let a = 0; a < Math.PI * 5; a += 0.2)
      ctx.lineTo(x + Math.cos(a) * a * 2.2, y + Math.sin(a) * a * 2.2);
    ctx.stroke();
    return;
  }
  if (v("squeeze") > 0.5) {
    ctx.beginPath();
    ctx.moveTo(x - w, y - 14);
    ctx.lineTo(x + w * 0.6, y);
    ctx.lineTo(x - w, y + 14);
    ctx.stroke();
    return;
  }
  if (happy > 0.5) {
    ctx.beginPath();
    ctx.arc(x, y + 10, w, Math.PI * 1.1, Math.PI * 1.9);
    ctx.stroke();
    return;
  }
  const shown = Math.max(
    0,
    open * (1 - 0.5 * v("squint")) * (1 - 0.45 * v("sleepy")) * (1 - 0.6 * v("lidAmount")),
  );
  if (shown < 0.12) {
    // Closed: an embroidered line, curved down like a sleeping eye.
    ctx.beginPath();
    ctx.arc(x, y - 8, w, Math.PI * 0.15, Math.PI * 0.85);
    ctx.stroke();
    return;
  }
  ctx.beginPath();
  ctx.ellipse(x, y, w, h * shown, 0, 0, Math.PI * 2);
  ctx.fill();
  // The highlight, bigger with the pupil.
  ctx.fillStyle = "#ffffff";
  ctx.beginPath();
  ctx.arc(
    x + w * 0.3,
    y - h * shown * 0.35,
    6 * v("pupil") * Math.min(1, shown + 0.3),
    0,
    Math.PI * 2,
  );
  ctx.fill();
  if (v("sparkle") > 0.3) {
    ctx.beginPath();
    ctx.arc(x - w * 0.35, y + h * shown * 0.3, 3.5, 0, Math.PI * 2);
    ctx.fill();
  }
  if (v("shock") > 0.3) {
    ctx.strokeStyle = THREAD;
    ctx.lineWidth = 4;
    ctx.beginPath();
    ctx.moveTo(x - w - 10, y - h - 4);
    ctx.lineTo(x - w - 2, y - h + 6);
    ctx.moveTo(x + w + 10, y - h - 4);
    ctx.lineTo(x + w + 2, y - h + 6);
    ctx.stroke();
  }
}

function drawMouth(ctx: Ctx, v: (name: keyof typeof CH) => number): void {
  const cx = 256 + v("mouthX") * 400;
  const cy = 222;
  const width = 34 * v("mouthWidth");
  const curve = v("mouthCurve");
  const open = v("mouthOpen");
  const round = v("mouthRound");
  const skew = v("mouthSkew") * 10;
  ctx.strokeStyle = THREAD;
  ctx.fillStyle = THREAD;
  ctx.lineWidth = 8;
  if (v("mouthDots") > 0.5) {
    for (const dx of [-16, 0, 16]) {
      ctx.beginPath();
      ctx.arc(cx + dx, cy, 4, 0, Math.PI * 2);
      ctx.fill();
    }
    return;
  }
  if (v("mouthPout") > 0.5) {
    ctx.beginPath();
    ctx.arc(cx, cy - 6, 8, -Math.PI / 2, Math.PI / 2);
    ctx.arc(cx, cy + 10, 8, -Math.PI / 2, Math.PI / 2);
    ctx.stroke();
    return;
  }
  if (open > 0.08) {
    const w = width * (1 - 0.5 * round);
    const h = 8 + 34 * open;
    ctx.beginPath();
    ctx.moveTo(cx - w, cy - skew);
    ctx.quadraticCurveTo(cx, cy + curve * 10 - 4, cx + w, cy + skew);
    ctx.quadraticCurveTo(cx, cy + h + curve * 8, cx - w, cy - skew);
    ctx.fill();
    if (v("teeth") > 0.3) {
      ctx.fillStyle = "#ffffff";
      ctx.fillRect(cx - w * 0.6, cy - 2, w * 1.2, 6);
    }
    if (v("tongue") > 0.2) {
      ctx.fillStyle = "#ff6f91";
      ctx.beginPath();
      ctx.ellipse(cx + v("tongueX") * 10, cy + h * 0.7, w * 0.45, h * 0.3, 0, 0, Math.PI * 2);
      ctx.fill();
    }
    return;
  }
  ctx.beginPath();
  const cat = v("mouthCat");
  if (cat > 0.5) {
    // The small "w" of a content cat.
    ctx.moveTo(cx - width * 0.8, cy - 4);
    ctx.quadraticCurveTo(cx - width * 0.4, cy + 12 * curve + 4, cx, cy - 2);
    ctx.quadraticCurveTo(cx + width * 0.4, cy + 12 * curve + 4, cx + width * 0.8, cy - 4);
  } else if (v("mouthWavy") > 0.5) {
    ctx.moveTo(cx - width, cy);
    for (let k = 1; k <= 6; k++)
      ctx.lineTo(cx - width + (k * width) / 3, cy + (k % 2 === 0 ? -5 : 5));
  } else {
    ctx.moveTo(cx - width, cy - curve * 6 - skew);
    ctx.quadraticCurveTo(cx, cy + curve * 22, cx + width, cy - curve * 6 + skew);
  }
  ctx.stroke();
  if (v("fang") > 0.5 && cat <= 0.5) {
    ctx.fillStyle = "#ffffff";
    ctx.beginPath();
    ctx.moveTo(cx + width * 0.3, cy + curve * 10);
    ctx.lineTo(cx + width * 0.45, cy + curve * 10 + 10);
    ctx.lineTo(cx + width * 0.6, cy + curve * 8);
    ctx.fill();
  }
}

export function heart(ctx: Ctx, x: number, y: number, size: number, colour: string): void {
  ctx.fillStyle = colour;
  const s = size / 2;
  ctx.beginPath();
  ctx.moveTo(x, y + s * 0.9);
  ctx.bezierCurveTo(x - s * 1.6, y - s * 0.1, x - s * 0.7, y - s * 1.3, x, y - s * 0.45);
  ctx.bezierCurveTo(x + s * 0.7, y - s * 1.3, x + s * 1.6, y - s * 0.1, x, y + s * 0.9);
  ctx.fill();
}

export function star(
  ctx: Ctx,
  x: number,
  y: number,
  size: number,
  colour: string,
  points = 5,
): void {
  ctx.fillStyle = colour;
  ctx.beginPath();
  for (let k = 0; k < points * 2; k++) {
    const r = k % 2 === 0 ? size / 2 : size / 4.6;
    const a = -Math.PI / 2 + (k * Math.PI) / points;
    ctx.lineTo(x + Math.cos(a) * r, y + Math.sin(a) * r);
  }
  ctx.closePath();
  ctx.fill();
}
