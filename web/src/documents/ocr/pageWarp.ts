// Drawing a found page straight: the four corners of the sheet in the photo are mapped onto a
// rectangle (a perspective transform), so that a page photographed askew or from an angle
// reaches the engine upright, with its lines level and nothing of the desk around it.
import type { GreyImage } from "./deskew";
import type { PageCorners } from "./pageFinder";

const PAPER = 255;

/** The rectangle a page is drawn into: its longer edges' lengths, within the given bounds. */
export function straightSize(
  corners: PageCorners,
  fit: (width: number, height: number) => { width: number; height: number },
): { width: number; height: number } {
  const [tl, tr, br, bl] = corners;
  const length = (a: { x: number; y: number }, b: { x: number; y: number }) =>
    Math.hypot(b.x - a.x, b.y - a.y);
  const width = Math.max(1, Math.round(Math.max(length(tl, tr), length(bl, br))));
  const height = Math.max(1, Math.round(Math.max(length(tl, bl), length(tr, br))));
  return fit(width, height);
}

/** The transform from the unit square (u right, v down) onto the corners. */
function squareToCorners(corners: PageCorners): (u: number, v: number) => [number, number] {
  const [p0, p1, p2, p3] = corners;
  const sx = p0.x - p1.x + p2.x - p3.x;
  const sy = p0.y - p1.y + p2.y - p3.y;
  let g = 0;
  let h = 0;
  if (Math.abs(sx) > 1e-9 || Math.abs(sy) > 1e-9) {
    const dx1 = p1.x - p2.x;
    const dx2 = p3.x - p2.x;
    const dy1 = p1.y - p2.y;
    const dy2 = p3.y - p2.y;
    const den = dx1 * dy2 - dx2 * dy1;
    if (Math.abs(den) > 1e-9) {
      g = (sx * dy2 - dx2 * sy) / den;
      h = (dx1 * sy - sx * dy1) / den;
    }
  }
  const a = p1.x - p0.x + g * p1.x;
  const b = p3.x - p0.x + h * p3.x;
  const d = p1.y - p0.y + g * p1.y;
  const e = p3.y - p0.y + h * p3.y;
  return (u, v) => {
    const w = g * u + h * v + 1;
    return [(a * u + b * v + p0.x) / w, (d * u + e * v + p0.y) / w];
  };
}

/**
 * The page between the corners drawn upright into a rectangle of the given size (turned over
 * when asked), sampled between pixels; a strip of `edge` output pixels along the border, where
 * the desk may still show, is left white.
 */
export function straightPage(
  image: GreyImage,
  corners: PageCorners,
  size: { width: number; height: number },
  options: { edge?: number; upsideDown?: boolean } = {},
): GreyImage {
  const { data, width, height } = image;
  const out = new Uint8Array(size.width * size.height).fill(PAPER);
  const map = squareToCorners(corners);
  const edge = Math.max(0, Math.round(options.edge ?? 0));
  for (let oy = edge; oy < size.height - edge; oy += 1) {
    for (let ox = edge; ox < size.width - edge; ox += 1) {
      const [sx, sy] = map((ox + 0.5) / size.width, (oy + 0.5) / size.height);
      const fx = sx - 0.5;
      const fy = sy - 0.5;
      const x0 = Math.floor(fx);
      const y0 = Math.floor(fy);
      if (x0 < 0 || y0 < 0 || x0 + 1 >= width || y0 + 1 >= height) continue;
      const tx = fx - x0;
      const ty = fy - y0;
      const at = y0 * width + x0;
      const top = data[at]! * (1 - tx) + data[at + 1]! * tx;
      const bottom = data[at + width]! * (1 - tx) + data[at + width + 1]! * tx;
      const target = options.upsideDown
        ? (size.height - 1 - oy) * size.width + (size.width - 1 - ox)
        : oy * size.width + ox;
      out[target] = Math.round(top * (1 - ty) + bottom * ty);
    }
  }
  return { data: out, width: size.width, height: size.height };
}
