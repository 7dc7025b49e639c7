// Inline Markdown of a block as React text: bold, italic, code and links (shown, not followed).
import { createContext, type ReactNode, useContext } from "react";
import { parseInline } from "../editor/parseInline";
import type { EditorInlineNode } from "../editor/types";
import {
  citationTokenPattern,
  withCitationTokens,
  writtenTokens,
} from "../markdown/citationMarkers";

// Citation markers in running text, shown small and raised: one per bracket, as the Markdown
// reader writes every list and range.
const SINGLE = /^\[S(\d{1,3})\]$/;

/** The number each written source number is shown as; the exports number their lists alike. */
export const CitationNumbers = createContext<ReadonlyMap<number, number>>(new Map());

/**
 * A marker as shown: a single source as its number, a range or a source the document does not
 * list as written.
 */
export function shownMarker(marker: string, numbers: ReadonlyMap<number, number>): string {
  const single = SINGLE.exec(marker);
  const shown = single === null ? undefined : numbers.get(Number(single[1]));
  return shown === undefined ? marker : String(shown);
}

function withCitations(tokens: string, numbers: ReadonlyMap<number, number>): ReactNode {
  // A marker the sources list has no entry for stays in the text as written.
  const text = writtenTokens(tokens, (number) => numbers.has(number));
  const parts: ReactNode[] = [];
  let at = 0;
  let previousEnd = -1;
  for (const match of text.matchAll(citationTokenPattern())) {
    if (match.index > at) parts.push(text.slice(at, match.index));
    const follows = previousEnd === match.index;
    parts.push(
      <sup key={match.index} className="doc-cite">
        {`${follows ? "," : ""}${numbers.get(Number(match[1]))!}`}
      </sup>,
    );
    at = match.index + match[0].length;
    previousEnd = at;
  }
  if (parts.length === 0) return text;
  if (at < text.length) parts.push(text.slice(at));
  return parts;
}

function withMarks(
  node: EditorInlineNode,
  key: number,
  numbers: ReadonlyMap<number, number>,
): ReactNode {
  if (node.type === "hardBreak") return <br key={key} />;
  const code = node.marks?.some((mark) => mark.type === "code") ?? false;
  let content: ReactNode = code ? writtenTokens(node.text) : withCitations(node.text, numbers);
  // The innermost mark is applied first: bold, then italic, code and the link around them.
  const marks = node.marks ?? [];
  if (marks.some((mark) => mark.type === "bold")) content = <strong>{content}</strong>;
  if (marks.some((mark) => mark.type === "italic")) content = <em>{content}</em>;
  if (marks.some((mark) => mark.type === "code")) content = <code>{content}</code>;
  const link = marks.find((mark) => mark.type === "link");
  if (link !== undefined && link.type === "link")
    content = (
      <span className="doc-link" title={link.attrs.href}>
        {content}
      </span>
    );
  return <span key={key}>{content}</span>;
}

export function Inline({ text }: { text: string }) {
  const numbers = useContext(CitationNumbers);
  let nodes: EditorInlineNode[];
  try {
    // Markers are told from escaped ones and code before the inline reading resolves them.
    nodes = parseInline(withCitationTokens(text));
  } catch {
    return <>{text}</>;
  }
  return <>{nodes.map((node, key) => withMarks(node, key, numbers))}</>;
}
