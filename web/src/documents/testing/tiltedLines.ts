// A page of text as its dark marks alone: lines of words (bars of ink with gaps between them),
// turned clockwise by a given angle, as a photo held askew shows them.

export interface TiltedPage {
  width: number;
  height: number;
  /** Clockwise turn of the lines, in degrees. */
  degrees: number;
  /** Lines of words; 0 for an empty page. */
  lines?: number;
  paper?: number;
  ink?: number;
}

/** Brightness per pixel, row by row. */
export function tiltedLines(page: TiltedPage): Uint8Array {
  const { width, height, degrees, lines = 12, paper = 235, ink = 30 } = page;
  const data = new Uint8Array(width * height).fill(paper);
  const radians = (degrees * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const pitch = Math.max(6, Math.round(height / (lines * 2.2)));
  const stroke = Math.max(2, Math.round(pitch * 0.4));
  const top = -(lines * pitch) / 2;
  const halfLine = width * 0.35;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      // The point in the page's own, level frame.
      const dx = x - width / 2;
      const dy = y - height / 2;
      const along = dx * cos + dy * sin;
      const across = dy * cos - dx * sin - top;
      if (across < 0 || across >= lines * pitch || Math.abs(along) > halfLine) continue;
      if (across % pitch >= stroke) continue;
      // Words of about seven strokes' length with a gap of two.
      if ((along + halfLine) % (stroke * 9) >= stroke * 7) continue;
      data[y * width + x] = ink;
    }
  }
  return data;
}

/** The same page as RGBA pixels, as a canvas gives them back. */
export function tiltedLinesRgba(page: TiltedPage): Uint8ClampedArray {
  const grey = tiltedLines(page);
  const rgba = new Uint8ClampedArray(grey.length * 4);
  grey.forEach((value, index) => rgba.set([value, value, value, 255], index * 4));
  return rgba;
}
