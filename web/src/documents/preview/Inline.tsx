// Inline Markdown of a block as React text: bold, italic, code and links (shown, not followed).
import type { ReactNode } from "react";
import { parseInline } from "../editor/parseInline";
import type { EditorInlineNode } from "../editor/types";

// Citation markers ("[S1]", "[S2–4]") in running text, shown small and raised.
const MARKER = /\[S\d+(?:[ \t]*[–,-][ \t]*S?\d+)*\]/g;

function withCitations(text: string): ReactNode {
  const parts: ReactNode[] = [];
  let at = 0;
  for (const match of text.matchAll(MARKER)) {
    if (match.index > at) parts.push(text.slice(at, match.index));
    parts.push(
      <sup key={match.index} className="doc-cite">
        {match[0]}
      </sup>,
    );
    at = match.index + match[0].length;
  }
  if (parts.length === 0) return text;
  if (at < text.length) parts.push(text.slice(at));
  return parts;
}

function withMarks(node: EditorInlineNode, key: number): ReactNode {
  if (node.type === "hardBreak") return <br key={key} />;
  const code = node.marks?.some((mark) => mark.type === "code") ?? false;
  let content: ReactNode = code ? node.text : withCitations(node.text);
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
  let nodes: EditorInlineNode[];
  try {
    nodes = parseInline(text);
  } catch {
    return <>{text}</>;
  }
  return <>{nodes.map(withMarks)}</>;
}
