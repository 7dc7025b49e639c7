// An answer written in Markdown as plain text for the bar's small reply panel, live text and
// ticker: no markup characters, bullets as "•", task items as boxes.
import { removeMarkers } from "../../assistant/text";

// Citation markers: [S1], [S2–S4], [S1, S3].
const CITATION = /\[S\d+(?:\s*[-–—,]\s*S?\d+)*\]/g;

export function plainReplyText(markdown: string): string {
  const withoutCode = markdown
    .replace(/<!--[\s\S]*?(?:-->|$)/g, "")
    .replace(
      /^[ \t]*(```|~~~)[^\n]*\n[\s\S]*?(?:^[ \t]*\1[^\n]*(?:\n|(?![\s\S]))|(?![\s\S]))/gm,
      "",
    );
  return removeMarkers(withoutCode, CITATION)
    .replace(/^[ \t]*#{1,6}[ \t]+/gm, "\n")
    .replace(/^([ \t]*)[-*+][ \t]+\[ \][ \t]*/gm, "$1☐ ")
    .replace(/^([ \t]*)[-*+][ \t]+\[[xX]\][ \t]*/gm, "$1☑ ")
    .replace(/^([ \t]*)(?!(?:[-*_][ \t]*){3,}$)[-*+][ \t]+/gm, "$1• ")
    .replace(/^[ \t]*(?:>[ \t]?)+/gm, "")
    .replace(/^[ \t]*(?:(?:-[ \t]*){3,}|(?:\*[ \t]*){3,}|(?:_[ \t]*){3,})$/gm, "")
    .replace(
      /^(?=[^\n]*\|)[ \t]*\|?[ \t]*:?-{1,}:?[ \t]*(?:\|[ \t]*:?-{1,}:?[ \t]*)*\|?[ \t]*$\n?/gm,
      "",
    )
    .replace(/^([ \t]*)\|[ \t]*/gm, "$1")
    .replace(/[ \t]*\|[ \t]*$/gm, "")
    .replace(/[ \t]*\|[ \t]*/g, " · ")
    .replace(/[*_`]/g, "")
    .replace(/\n{3,}/g, "\n\n")
    .replace(/^\s+/, "");
}
