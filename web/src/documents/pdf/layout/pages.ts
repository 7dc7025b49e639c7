// The page machinery of one layout attempt: pages, the current y, gaps that the squeeze
// factor tightens, and placing lines so that no widow or orphan is left.
import type { PDFDocument } from "pdf-lib";
import { PDF_MESSAGES, PdfExportError } from "../messages";
import type { Line } from "../shaping/lines";
import type { PageTarget } from "../shaping/draw";

export const A4: [number, number] = [595.28, 841.89];
export const MARGIN = { left: 56, right: 56, top: 60, bottom: 66 };
export const MAXIMUM_PAGES = 500;

export type Orientation = "portrait" | "landscape";

export class Pages {
  readonly targets: PageTarget[] = [];
  y = 0;
  orientation: Orientation = "portrait";
  gaps = 0;

  constructor(
    readonly document: PDFDocument,
    readonly squeeze: number,
  ) {}

  get current(): PageTarget {
    return this.targets[this.targets.length - 1]!;
  }
  get width(): number {
    return this.current.page.getWidth();
  }
  get height(): number {
    return this.current.page.getHeight();
  }
  get top(): number {
    return this.height - MARGIN.top;
  }
  get contentWidth(): number {
    return this.width - MARGIN.left - MARGIN.right;
  }
  get textWidth(): number {
    return Math.min(this.contentWidth, 432);
  }
  get contentHeight(): number {
    return this.height - MARGIN.top - MARGIN.bottom;
  }
  get room(): number {
    return this.y - MARGIN.bottom;
  }
  get atTop(): boolean {
    return Math.abs(this.y - this.top) < 0.001;
  }

  private size(orientation: Orientation): [number, number] {
    return orientation === "portrait" ? A4 : [A4[1], A4[0]];
  }

  newPage(orientation: Orientation = this.orientation): void {
    if (this.targets.length >= MAXIMUM_PAGES) throw new PdfExportError(PDF_MESSAGES.tooManyPages);
    this.orientation = orientation;
    const page = this.document.addPage(this.size(orientation));
    this.targets.push({ page, index: this.targets.length, links: [] });
    this.y = this.top;
  }

  /** Turns to another orientation: a fresh page is resized in place, else a new page starts. */
  turn(orientation: Orientation): void {
    if (orientation === this.orientation) return;
    if (this.atTop) {
      this.orientation = orientation;
      this.current.page.setSize(...this.size(orientation));
      this.y = this.top;
    } else this.newPage(orientation);
  }

  gap(value: number): void {
    this.y -= value * this.squeeze;
    this.gaps += value;
  }

  space(value: number): void {
    if (!this.atTop) this.gap(value);
  }

  ensure(height: number): void {
    if (!this.atTop && this.room < height) this.newPage();
  }

  /**
   * Places lines of height `lineHeight`, chunk by chunk across pages. A block with keep count
   * `keep` starts on a new page when fewer of its first lines fit; a page never ends with one
   * line of a block nor leaves one line for the next.
   */
  placeLines(
    lines: readonly Line[],
    lineHeight: number,
    keep: number,
    drawLine: (line: Line, top: number) => void,
    decorate?: (chunk: { first: boolean; top: number; count: number; last: boolean }) => void,
  ): void {
    let index = 0;
    let first = true;
    while (index < lines.length) {
      const remaining = lines.length - index;
      let fit = Math.floor((this.room + 0.01) / lineHeight);
      if (first && keep > 0 && fit < Math.min(keep, remaining) && !this.atTop) {
        this.newPage();
        continue;
      }
      if (fit < remaining) {
        if (fit < 2 && !this.atTop) {
          this.newPage();
          continue;
        }
        if (remaining - fit === 1) {
          if (fit > 2) fit -= 1;
          else if (!this.atTop) {
            this.newPage();
            continue;
          }
        }
      }
      const count = Math.max(1, Math.min(fit, remaining));
      const top = this.y;
      decorate?.({ first, top, count, last: index + count >= lines.length });
      for (let at = 0; at < count; at += 1) drawLine(lines[index + at]!, top - at * lineHeight);
      this.y -= count * lineHeight;
      index += count;
      first = false;
      if (index < lines.length) this.newPage();
    }
  }
}
