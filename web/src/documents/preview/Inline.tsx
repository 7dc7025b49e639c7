// Inline Markdown of a block as React text: bold, italic, code and links (shown, not followed).
import type { ReactNode } from "react";
import { parseInline } from "../editor/parseInline";
import type { EditorInlineNode } from "../editor/types";

function withMarks(node: EditorInlineNode, key: number): ReactNode {
  if (node.type === "hardBreak") return <br key={key} />;
  let content: ReactNode = node.text;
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
