// One button per cited passage; the quote is its tooltip, a click shows the passage.
import type { Citation } from "../../documents";
import { localized } from "../../i18n/language";
import { plainName } from "../../i18n/shownName";
import { CHAT_TEXTS as T } from "./texts";

/** The label, and the page when the label does not already end with it. */
export function citationLabel(citation: Pick<Citation, "label" | "page">): string {
  if (citation.page === undefined) return citation.label;
  const page = ` · ${localized(T.page)} ${citation.page}`;
  return citation.label.endsWith(page) ? citation.label : `${citation.label}${page}`;
}

export function CitationButtons({
  citations,
  onOpen,
  labelOf = citationLabel,
}: {
  citations: readonly Citation[];
  onOpen: (citation: Citation) => void;
  /** The button's text; the citation's label and page unless given. */
  labelOf?: (citation: Citation) => string;
}) {
  if (citations.length === 0) return null;
  return (
    <ul className="citations" aria-label={localized(T.citations)}>
      {citations.map((citation, index) => (
        <li key={index}>
          <button
            type="button"
            className="citation"
            title={citation.quote}
            onClick={() => onOpen(citation)}
          >
            <bdi>{plainName(labelOf(citation))}</bdi>
          </button>
        </li>
      ))}
    </ul>
  );
}
