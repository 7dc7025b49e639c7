// One grapheme segmenter for the page, made on first use: the first one made loads the break
// rules, which costs the start of a window tens of milliseconds when done while modules load.
let segmenter: Intl.Segmenter | undefined;

/** The user-perceived characters of `text`, in order. */
export function graphemes(text: string): Iterable<Intl.SegmentData> {
  segmenter ??= new Intl.Segmenter(undefined, { granularity: "grapheme" });
  return segmenter.segment(text);
}
