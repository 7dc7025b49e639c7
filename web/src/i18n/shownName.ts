// A name as the page shows it and a file prints it. A file name may carry invisible direction
// controls: "Bericht", a right-to-left override (U+202E) and "fdp.txt" read as "Berichttxt.pdf".
// Every name of a source is shown without them, and set apart from the text around it, so that
// a name in a right-to-left script keeps its own order and leaves the sentence's alone.

/** Embeddings, overrides, isolates and the invisible direction marks (LRM, RLM, ALM). */
const DIRECTION_CONTROLS = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;

/**
 * The name without direction controls: what files print (a reader shows the characters in the
 * order the name has them, with no mark that could turn them around).
 */
export function plainName(name: string): string {
  return name.replace(DIRECTION_CONTROLS, "");
}

/**
 * The name for a sentence of plain text (a notice, a warning): without direction controls and
 * isolated (U+2068 … U+2069). In markup the name is put in a `<bdi>` instead.
 */
export function isolatedName(name: string): string {
  return `\u2068${plainName(name)}\u2069`;
}
