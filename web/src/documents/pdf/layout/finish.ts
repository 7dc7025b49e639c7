// What is written once the blocks are placed: footers, the page count, contents page numbers
// with their links, link annotations and the bookmark outline.
import {
  PDFArray,
  PDFHexString,
  PDFName,
  PDFNull,
  PDFNumber,
  PDFString,
  type PDFDict,
  type PDFDocument,
  type PDFRef,
} from "pdf-lib";
import { DOCUMENT_THEME } from "../../theme/theme";
import { drawText, measureText, truncate, type PageTarget } from "../shaping/draw";
import type { Shaper } from "../shaping/shaper";
import { uriLiteral } from "../shaping/uri";
import { MARGIN } from "./pages";

const C = DOCUMENT_THEME.colors;

export type Bookmark = { level: number; title: string; page: number; y: number };
export type ContentsRow = {
  page: number;
  top: number;
  section: number;
  target: { page: number; y: number } | undefined;
};

type Finish = {
  title: string;
  pagesFact: { x: number; y: number } | undefined;
  contents: ContentsRow[];
  bookmarks: Bookmark[];
};

function destination(pdf: PDFDocument, targets: PageTarget[], page: number, y: number): PDFArray {
  return pdf.context.obj([
    targets[page]!.page.ref,
    PDFName.of("XYZ"),
    PDFNull,
    PDFNumber.of(y),
    PDFNull,
  ]);
}

function addAnnotation(pdf: PDFDocument, target: PageTarget, dict: PDFDict): void {
  target.page.node.addAnnot(pdf.context.register(dict));
}

function footers(shaper: Shaper, targets: PageTarget[], title: string): void {
  const count = targets.length;
  for (const target of targets) {
    const width = target.page.getWidth();
    const contentWidth = width - MARGIN.left - MARGIN.right;
    const y = 34;
    const brand = drawText(shaper, target, "Tavro", MARGIN.left, y, 7.4, {
      weight: 600,
      color: C.ink,
    });
    const label = count >= 2 ? `${target.index + 1} / ${count}` : "";
    const labelWidth = label === "" ? 0 : measureText(shaper, label, 7.4, 400, true);
    const offset = brand + 9;
    const shown = truncate(
      shaper,
      title.replace(/\s+/g, " "),
      7.4,
      contentWidth - offset - labelWidth - 24,
    );
    drawText(shaper, target, shown, MARGIN.left + offset, y, 7.4, { color: C.muted });
    if (label !== "")
      drawText(shaper, target, label, width - MARGIN.right, y, 7.4, {
        color: C.muted,
        align: "right",
        tnum: true,
      });
  }
}

function outline(pdf: PDFDocument, targets: PageTarget[], bookmarks: Bookmark[]): void {
  if (bookmarks.length < 2) return;
  const context = pdf.context;
  const base = Math.min(...bookmarks.map((bookmark) => bookmark.level));
  type Node = {
    bookmark: Bookmark | undefined;
    ref: PDFRef;
    children: Node[];
    parent: Node | undefined;
    depth: number;
  };
  const root: Node = {
    bookmark: undefined,
    ref: context.nextRef(),
    children: [],
    parent: undefined,
    depth: -1,
  };
  let last: Node = root;
  for (const bookmark of bookmarks) {
    const depth = bookmark.level - base;
    let parent: Node = last;
    while (parent !== root && parent.depth >= depth) parent = parent.parent!;
    const node: Node = {
      bookmark,
      ref: context.nextRef(),
      children: [],
      parent,
      depth: parent === root ? 0 : parent.depth + 1,
    };
    parent.children.push(node);
    last = node;
  }
  const descendants = (node: Node): number =>
    node.children.reduce((sum, child) => sum + 1 + descendants(child), 0);
  const write = (node: Node) => {
    node.children.forEach((child, index) => {
      const dict = context.obj({}) as PDFDict;
      dict.set(PDFName.of("Title"), PDFHexString.fromText(child.bookmark!.title));
      dict.set(PDFName.of("Parent"), node.ref);
      if (index > 0) dict.set(PDFName.of("Prev"), node.children[index - 1]!.ref);
      if (index < node.children.length - 1)
        dict.set(PDFName.of("Next"), node.children[index + 1]!.ref);
      if (child.children.length > 0) {
        dict.set(PDFName.of("First"), child.children[0]!.ref);
        dict.set(PDFName.of("Last"), child.children[child.children.length - 1]!.ref);
        dict.set(PDFName.of("Count"), PDFNumber.of(descendants(child)));
      }
      dict.set(
        PDFName.of("Dest"),
        destination(pdf, targets, child.bookmark!.page, child.bookmark!.y),
      );
      context.assign(child.ref, dict);
      write(child);
    });
  };
  write(root);
  const rootDict = context.obj({ Type: "Outlines" }) as PDFDict;
  rootDict.set(PDFName.of("First"), root.children[0]!.ref);
  rootDict.set(PDFName.of("Last"), root.children[root.children.length - 1]!.ref);
  rootDict.set(PDFName.of("Count"), PDFNumber.of(descendants(root)));
  context.assign(root.ref, rootDict);
  pdf.catalog.set(PDFName.of("Outlines"), root.ref);
}

export function finishDocument(
  pdf: PDFDocument,
  shaper: Shaper,
  targets: PageTarget[],
  finish: Finish,
): void {
  footers(shaper, targets, finish.title);
  if (finish.pagesFact !== undefined) {
    drawText(
      shaper,
      targets[0]!,
      String(targets.length),
      finish.pagesFact.x,
      finish.pagesFact.y,
      9,
      {
        weight: 500,
        color: C.ink,
        tnum: true,
      },
    );
  }
  const right = (target: PageTarget) => target.page.getWidth() - MARGIN.right;
  for (const row of finish.contents) {
    if (row.target === undefined) continue;
    const target = targets[row.page]!;
    drawText(shaper, target, String(row.target.page + 1), right(target), row.top - 12.6, 8.4, {
      color: C.muted,
      align: "right",
      tnum: true,
    });
    const link = pdf.context.obj({
      Type: "Annot",
      Subtype: "Link",
      Rect: [MARGIN.left, row.top - 19, right(target), row.top],
      Border: [0, 0, 0],
    }) as PDFDict;
    link.set(PDFName.of("Dest"), destination(pdf, targets, row.target.page, row.target.y));
    addAnnotation(pdf, target, link);
  }
  for (const target of targets) {
    for (const rect of target.links) {
      const link = pdf.context.obj({
        Type: "Annot",
        Subtype: "Link",
        Rect: [rect.x1, rect.y1, rect.x2, rect.y2],
        Border: [0, 0, 0],
      }) as PDFDict;
      link.set(
        PDFName.of("A"),
        pdf.context.obj({ Type: "Action", S: "URI", URI: PDFString.of(uriLiteral(rect.href)) }),
      );
      addAnnotation(pdf, target, link);
    }
  }
  outline(pdf, targets, finish.bookmarks);
}
