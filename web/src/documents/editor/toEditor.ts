// A result document shown in the rich-text editor.
import { listEntries, type ListEntry } from "../model/lists";
import { editorCitations } from "./citations";
import type { DocumentBlock, ListBlock, TableBlock, TavroDocument } from "../model/schema";
import { validateDocument } from "../model/validate";
import { parseInline } from "./parseInline";
import type { EditorNode } from "./types";

export const TODO_PREFIX = "☐ ";
export const DONE_PREFIX = "☑ ";

function inlineContent(text: string): Pick<EditorNode, "content"> {
  const content = parseInline(text);
  return content.length === 0 ? {} : { content };
}

function paragraph(text: string): EditorNode {
  return { type: "paragraph", ...inlineContent(text) };
}

function itemText(entry: ListEntry): string {
  if (entry.marker === "todo") return TODO_PREFIX + entry.text;
  if (entry.marker === "done") return DONE_PREFIX + entry.text;
  return entry.text;
}

/**
 * Nested editor lists from the flat entries. A list takes its kind from the first entry it
 * receives; deeper entries open a list inside the last item, creating an empty item if needed.
 */
function listNodes(block: ListBlock): EditorNode {
  const entries = listEntries(block);
  const open: { node: EditorNode; level: number }[] = [];
  const newList = (entry: ListEntry, outermost: boolean): EditorNode => {
    if (entry.marker !== "number") return { type: "bulletList", content: [] };
    const node: EditorNode = { type: "orderedList", content: [] };
    if (outermost && block.start !== undefined && block.start !== 1) {
      node.attrs = { start: block.start };
    }
    return node;
  };
  let root: EditorNode | undefined;
  for (const entry of entries) {
    while (open.length > 0 && open[open.length - 1]!.level > entry.level) open.pop();
    if (root === undefined) {
      root = newList(entry, true);
      open.push({ node: root, level: 0 });
    }
    while (open[open.length - 1]!.level < entry.level) {
      const parent = open[open.length - 1]!;
      const items = parent.node.content!;
      let item = items[items.length - 1];
      if (item === undefined) {
        item = { type: "listItem", content: [{ type: "paragraph" }] };
        items.push(item);
      }
      const nested = newList(entry, false);
      item.content!.push(nested);
      open.push({ node: nested, level: parent.level + 1 });
    }
    open[open.length - 1]!.node.content!.push({
      type: "listItem",
      content: [paragraph(itemText(entry))],
    });
  }
  return root ?? { type: block.ordered ? "orderedList" : "bulletList", content: [] };
}

function cell(type: "tableHeader" | "tableCell", text: string): EditorNode {
  return { type, attrs: { colspan: 1, rowspan: 1 }, content: [paragraph(text)] };
}

function tableNode(block: TableBlock): EditorNode {
  return {
    type: "table",
    content: [
      { type: "tableRow", content: block.headers.map((text) => cell("tableHeader", text)) },
      ...block.rows.map((row): EditorNode => ({
        type: "tableRow",
        content: row.map((text) => cell("tableCell", text)),
      })),
    ],
  };
}

function blockNode(block: DocumentBlock): EditorNode {
  switch (block.type) {
    case "heading":
      return { type: "heading", attrs: { level: block.level }, ...inlineContent(block.text) };
    case "paragraph":
      return paragraph(block.text);
    case "code":
      return {
        type: "codeBlock",
        attrs: { language: block.language },
        ...(block.text === "" ? {} : { content: [{ type: "text", text: block.text }] }),
      };
    case "quote":
      return { type: "blockquote", content: [paragraph(block.text)] };
    case "rule":
      return { type: "horizontalRule" };
    case "pageBreak":
      return { type: "horizontalRule", attrs: { pageBreak: true } };
    case "list":
      return listNodes(block);
    case "table":
      return tableNode(block);
  }
}

/**
 * The editor tree of a (validated) document, its citations numbered as the sources list prints
 * them.
 */
export function documentToEditorJson(document: TavroDocument): EditorNode {
  const valid = validateDocument(document);
  return { type: "doc", content: editorCitations(valid).map(blockNode) };
}
