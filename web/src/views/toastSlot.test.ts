import { describe, expect, it } from "vitest";
import { type Span, toastSlot } from "./toastSlot";

// A window 760 high; the toast keeps 16 from the edges and 8 from what it leaves clear.
const slot = (height: number, ...clear: Span[]) =>
  toastSlot({ viewportHeight: 760, margin: 16, gap: 8, height, minHeight: 48, clear });

/** The toast's stretch for a slot, to check it against what it must leave clear. */
const stretch = (height: number, found: ReturnType<typeof slot>): Span => {
  const bottom = 760 - found.bottom;
  return { top: bottom - Math.min(height, found.maxHeight ?? height), bottom };
};

describe("toastSlot", () => {
  it.each([
    { what: "nothing to leave clear: the bottom", height: 80, clear: [], bottom: 16 },
    {
      what: "chips far above: the bottom",
      height: 80,
      clear: [{ top: 300, bottom: 400 }],
      bottom: 16,
    },
    {
      what: "chips at the bottom: just above them",
      height: 80,
      clear: [{ top: 600, bottom: 740 }],
      bottom: 168,
    },
    {
      what: "the lowest gap that holds it, between two rows of chips",
      height: 80,
      clear: [
        { top: 0, bottom: 48 },
        { top: 420, bottom: 480 },
        { top: 600, bottom: 760 },
      ],
      bottom: 168,
    },
    {
      what: "a gap too small is passed over for one higher up",
      height: 120,
      clear: [
        { top: 0, bottom: 48 },
        { top: 420, bottom: 480 },
        { top: 600, bottom: 760 },
      ],
      bottom: 348,
    },
    {
      what: "chips half scrolled out of the window count for what is in it",
      height: 80,
      clear: [{ top: 700, bottom: 1200 }],
      bottom: 68,
    },
  ])("$what", ({ height, clear, bottom }) => {
    const found = slot(height, ...clear);
    expect(found).toEqual({ bottom });
    const toast = stretch(height, found);
    for (const span of clear)
      expect(toast.bottom <= span.top || toast.top >= span.bottom).toBe(true);
  });

  it("a toast taller than every gap takes the tallest one and scrolls in it", () => {
    const clear = [
      { top: 0, bottom: 48 },
      { top: 200, bottom: 300 },
      { top: 420, bottom: 760 },
    ];
    const found = slot(400, ...clear);
    expect(found).toEqual({ bottom: 568, maxHeight: 136 });
    const toast = stretch(400, found);
    for (const span of clear)
      expect(toast.bottom <= span.top || toast.top >= span.bottom).toBe(true);
  });

  it("leaves the rest of the ask field clear too when a gap beside it holds the toast", () => {
    const bar = { top: 0, bottom: 57 };
    const chips = [
      { top: 390, bottom: 460 },
      { top: 610, bottom: 685 },
    ];
    const field = { top: 380, bottom: 696 };
    const prefer = (height: number) =>
      toastSlot({
        viewportHeight: 760,
        margin: 16,
        gap: 8,
        height,
        minHeight: 48,
        clear: [bar, ...chips],
        prefer: [field],
      });
    // Above the ask field rather than over its text field and buttons.
    expect(prefer(96)).toEqual({ bottom: 388 });
    // Taller than every gap: the tallest one, where its text scrolls.
    expect(prefer(320)).toEqual({ bottom: 378, maxHeight: 317 });
  });

  it("keeps its usual place when no gap is worth showing it in", () => {
    expect(slot(80, { top: 0, bottom: 380 }, { top: 400, bottom: 760 })).toEqual({ bottom: 16 });
  });
});
