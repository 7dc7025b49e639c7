// The rich-text editor's content: a JSON tree of nodes carrying marks.

export type EditorMark =
  | { type: "bold" }
  | { type: "italic" }
  | { type: "code" }
  | { type: "link"; attrs: { href: string } };

export type EditorNode = {
  type: string;
  attrs?: Record<string, unknown>;
  content?: EditorNode[];
  marks?: EditorMark[];
  text?: string;
};

export type EditorTextNode = { type: "text"; text: string; marks?: EditorMark[] };
export type EditorHardBreak = { type: "hardBreak" };
export type EditorInlineNode = EditorTextNode | EditorHardBreak;
