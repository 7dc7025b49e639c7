// An answer written in Markdown as plain text for the bar's small reply panel, live text and
// ticker: no markup characters, bullets as "•", task items as boxes.
import { withoutCitations } from "../../documents/markdown/citationMarkers";

export function plainReplyText(markdown: string): string {
  // Citation markers go first, read as the result document reads them, code left alone.
  const withoutCode = withoutCitations(markdown)
    .replace(/<!--[\s\S]*?(?:-->|$)/g, "")
    .replace(
      /^[ \t]*(```|~~~)[^\n]*\n[\s\S]*?(?:^[ \t]*\1[^\n]*(?:\n|(?![\s\S]))|(?![\s\S]))/gm,
      "",
    );
  return withoutCode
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
