// The result's blocks as Word paragraphs and tables, in the design of the PDF.
import type { Language } from "../../i18n/language";
import {
  AlignmentType,
  BorderStyle,
  HeadingLevel,
  LineRuleType,
  Paragraph,
  ShadingType,
  Tab,
  Table,
  TableCell,
  TableLayoutType,
  TableRow,
  TabStopType,
  TextRun,
  VerticalAlign,
  WidthType,
  type IBorderOptions,
  type ParagraphChild,
} from "docx";
import { CALLOUT_COLORS, readCallout } from "../charts/callout";
import { readChart, type ReadChart } from "../charts/read";
import { plainInline } from "../editor/parseInline";
import { escapeInline } from "../markdown/escape";
import { listEntries, listNumbers } from "../model/lists";
import type { CodeBlock, DocumentBlock, ListBlock, QuoteBlock, TableBlock } from "../model/schema";
import {
  flashCardColumns,
  formulaLine,
  formulaQuote,
  isSummaryRow,
  numericColumns,
  termList,
  type FlashCardColumns,
  type Formula,
  type TermItem,
} from "../polish/recognise";
import { chartMarker, isWordChart } from "./charts";
import { inlineRuns, type RunContext, type RunOptions } from "./runs";
import { BULLETS, CONTENT_WIDTH, FONTS, WORD_COLORS, twoDigits, wordColor } from "./units";

type Block = Paragraph | Table;

const C = WORD_COLORS;
const NONE: IBorderOptions = { style: BorderStyle.NONE, size: 0, color: "auto" };
const NO_BORDERS = {
  top: NONE,
  bottom: NONE,
  left: NONE,
  right: NONE,
  insideHorizontal: NONE,
  insideVertical: NONE,
};
const line = (color: string, size: number, space = 0): IBorderOptions => ({
  style: BorderStyle.SINGLE,
  color,
  size,
  space,
});
const shade = (fill: string) => ({ type: ShadingType.CLEAR, fill, color: "auto" });
const panelBox = (space: number) => ({
  top: line(C.panel, 4, space),
  bottom: line(C.panel, 4, space),
  left: line(C.panel, 4, space),
  right: line(C.panel, 4, space),
});
const spacer = (after: number) => new Paragraph({ spacing: { after } });

export type BlockContext = RunContext & {
  mediumLoaded: boolean;
  /** The Word charts in order; each leaves a marker run for the package patch. */
  charts: ReadChart[];
  /** The document's language, which its chart values are written in. */
  language: Language;
};

function runs(context: BlockContext, text: string, options: RunOptions = {}): ParagraphChild[] {
  return inlineRuns(text, options, context);
}

function formula(context: BlockContext, found: Formula): Paragraph {
  const text =
    found.cites === ""
      ? escapeInline(found.formula)
      : `${escapeInline(found.formula)} ${found.cites}`;
  return new Paragraph({
    alignment: AlignmentType.CENTER,
    children: runs(context, text, { color: C.ink, size: 26 }),
    shading: shade(C.panel),
    border: panelBox(14),
    indent: { left: 300, right: 300 },
    spacing: { before: 280, after: 380 },
    keepLines: true,
  });
}

function termTable(context: BlockContext, items: readonly TermItem[]): Block[] {
  const longest = Math.max(...items.map((item) => [...plainInline(item.term)].length));
  const termWidth = Math.round(Math.min(CONTENT_WIDTH * 0.3, Math.max(1_300, longest * 115 + 200)));
  const cell = (children: ParagraphChild[], width: number, right: number) =>
    new TableCell({
      width: { size: width, type: WidthType.DXA },
      margins: { top: 130, bottom: 130, left: 0, right },
      children: [new Paragraph({ children, spacing: { after: 0, line: 280 } })],
    });
  return [
    new Table({
      width: { size: CONTENT_WIDTH, type: WidthType.DXA },
      columnWidths: [termWidth, CONTENT_WIDTH - termWidth],
      layout: TableLayoutType.FIXED,
      borders: {
        ...NO_BORDERS,
        top: line(C.line, 4),
        bottom: line(C.line, 4),
        insideHorizontal: line(C.line, 4),
      },
      rows: items.map(
        (item) =>
          new TableRow({
            cantSplit: true,
            children: [
              cell(
                runs(context, item.term, { font: context.mediumFont, color: C.ink, size: 19 }),
                termWidth,
                240,
              ),
              cell(runs(context, item.text), CONTENT_WIDTH - termWidth, 0),
            ],
          }),
      ),
    }),
    spacer(200),
  ];
}

function flashCards(context: BlockContext, table: TableBlock, columns: FlashCardColumns): Block[] {
  const half = CONTENT_WIDTH / 2;
  const white = line(C.white, 48);
  const card = (row: readonly string[] | undefined, index: number) => {
    const children: Paragraph[] = [];
    if (row !== undefined) {
      const written = columns.index === undefined ? "" : plainInline(row[columns.index] ?? "");
      const number = /\d/.test(written) ? Number(written.replace(/\D/g, "")) : index + 1;
      children.push(
        new Paragraph({
          children: [
            new TextRun({
              text: twoDigits(number),
              font: context.mediumFont,
              size: 15,
              color: C.accent,
            }),
          ],
          spacing: { after: 60 },
        }),
        new Paragraph({
          children: runs(context, row[columns.front] ?? "", {
            font: context.mediumFont,
            color: C.ink,
            size: 21,
          }),
          border: { bottom: line(C.lineStrong, 4, 6) },
          spacing: { after: 120, line: 276 },
        }),
        new Paragraph({
          children: runs(context, row[columns.back] ?? "", { size: 19 }),
          spacing: { before: 60, after: 0, line: 280 },
        }),
      );
    } else {
      children.push(new Paragraph({}));
    }
    return new TableCell({
      width: { size: half, type: WidthType.DXA },
      borders: { top: white, bottom: white, left: white, right: white },
      shading: shade(C.panel),
      margins: { top: 220, bottom: 240, left: 280, right: 280 },
      children,
    });
  };
  const rows: TableRow[] = [];
  for (let index = 0; index < table.rows.length; index += 2) {
    rows.push(
      new TableRow({
        cantSplit: true,
        children: [card(table.rows[index], index), card(table.rows[index + 1], index + 1)],
      }),
    );
  }
  return [
    new Table({
      width: { size: CONTENT_WIDTH, type: WidthType.DXA },
      columnWidths: [half, half],
      layout: TableLayoutType.FIXED,
      borders: NO_BORDERS,
      rows,
    }),
    spacer(200),
  ];
}

function tableSize(columns: number): number {
  if (columns <= 4) return 18;
  return columns <= 6 ? 17 : 15;
}

function dataTable(context: BlockContext, table: TableBlock): Block[] {
  const columns = table.headers.length;
  const numeric = numericColumns(table);
  const multi = columns > 1;
  const labelColumn = multi && !numeric[0];
  // Numbers line up by the column's right alignment and tabular digits, never by characters
  // put into the cell: a number copied out of the table stays a number.
  const rows = table.rows;
  const weights = table.headers.map((header, column) =>
    Math.min(
      40,
      Math.max(
        6,
        ...[header, ...rows.map((row) => row[column] ?? "")].map(
          (text) => [...plainInline(text)].length,
        ),
      ),
    ),
  );
  const sum = weights.reduce((total, weight) => total + weight, 0);
  const widths = weights.map((weight) => Math.floor((weight / sum) * CONTENT_WIDTH));
  const alignment = (column: number) => {
    const own = table.align?.[column];
    if (own === "right") return AlignmentType.RIGHT;
    if (own === "center") return AlignmentType.CENTER;
    return numeric[column] && !(multi && column === 0) ? AlignmentType.RIGHT : AlignmentType.LEFT;
  };
  const size = tableSize(columns);
  const header = new TableRow({
    tableHeader: true,
    cantSplit: true,
    children: table.headers.map(
      (text, column) =>
        new TableCell({
          width: { size: widths[column]!, type: WidthType.DXA },
          margins: { top: 60, bottom: 110, left: 120, right: 120 },
          verticalAlign: VerticalAlign.BOTTOM,
          borders: { bottom: line(C.axis, 6) },
          children: [
            new Paragraph({
              alignment: alignment(column),
              spacing: { after: 0, line: 260 },
              children: runs(context, text, {
                font: context.mediumFont,
                color: C.muted,
                size: size - 2,
              }),
            }),
          ],
        }),
    ),
  });
  const body = rows.map((row) => {
    const summary = isSummaryRow(plainInline(row[0] ?? ""));
    return new TableRow({
      cantSplit: true,
      children: row.map((text, column) => {
        const label = labelColumn && column === 0;
        const number = numeric[column] === true;
        const options: RunOptions = {
          size,
          ...((summary || label || number) && { color: C.ink }),
          ...(summary && { bold: true }),
          ...(label && { font: context.mediumFont }),
          ...(number && !label && { numbers: true }),
        };
        return new TableCell({
          width: { size: widths[column]!, type: WidthType.DXA },
          margins: { top: 130, bottom: 130, left: 120, right: 120 },
          verticalAlign: VerticalAlign.CENTER,
          borders: { bottom: line(C.line, 4) },
          ...(summary && { shading: shade(C.panel) }),
          children: [
            new Paragraph({
              alignment: alignment(column),
              spacing: { after: 0, line: 260 },
              children: runs(context, text, options),
            }),
          ],
        });
      }),
    });
  });
  return [
    new Table({
      width: { size: CONTENT_WIDTH, type: WidthType.DXA },
      columnWidths: widths,
      layout: TableLayoutType.FIXED,
      borders: NO_BORDERS,
      rows: [header, ...body],
    }),
    spacer(200),
  ];
}

function statsTable(context: BlockContext, chart: ReadChart): Block[] {
  const items = chart.items;
  const n = items.length <= 4 ? items.length : 3;
  const width = Math.floor(CONTENT_WIDTH / n);
  const longest = Math.max(1, ...items.map((item) => [...item.value].length));
  const valueSize = Math.max(
    24,
    Math.min(50, Math.floor((2 * ((width - 400) / 20)) / (0.58 * longest))),
  );
  const rows: TableRow[] = [];
  for (let start = 0, row = 0; start < items.length; start += n, row += 1) {
    const cells = Array.from({ length: n }, (_, column) => {
      const item = items[start + column];
      const children =
        item === undefined
          ? [new Paragraph({})]
          : [
              new Paragraph({
                children: [
                  new TextRun({
                    text: item.value,
                    font: context.mediumFont,
                    size: valueSize,
                    color: C.ink,
                  }),
                ],
                spacing: { after: 60 },
              }),
              new Paragraph({
                children: [new TextRun({ text: item.label, size: 16, color: C.body })],
                spacing: { after: 20 },
              }),
              ...(item.note === undefined
                ? []
                : [
                    new Paragraph({
                      children: [new TextRun({ text: item.note, size: 15, color: C.muted })],
                    }),
                  ]),
            ];
      return new TableCell({
        width: { size: width, type: WidthType.DXA },
        margins: {
          top: row === 0 ? 40 : 300,
          bottom: 60,
          left: column === 0 ? 0 : 300,
          right: 160,
        },
        borders: {
          top: NONE,
          bottom: NONE,
          right: NONE,
          left: column > 0 && item !== undefined ? line(C.line, 4) : NONE,
        },
        children,
      });
    });
    rows.push(new TableRow({ cantSplit: true, children: cells }));
  }
  return [
    new Table({
      width: { size: width * n, type: WidthType.DXA },
      columnWidths: Array.from({ length: n }, () => width),
      layout: TableLayoutType.FIXED,
      borders: NO_BORDERS,
      rows,
    }),
    spacer(280),
  ];
}

function codeBlock(block: CodeBlock): Paragraph {
  const children: TextRun[] = block.text.split("\n").map(
    (text, index) =>
      new TextRun({
        text,
        font: FONTS.code,
        size: 17,
        color: C.ink,
        ...(index > 0 && { break: 1 }),
      }),
  );
  return new Paragraph({
    children,
    shading: shade(C.panel),
    border: panelBox(10),
    indent: { left: 200, right: 200 },
    spacing: { before: 200, after: 280, line: 276 },
  });
}

function quote(context: BlockContext, block: QuoteBlock): Block[] {
  const callout = readCallout(block.text);
  if (callout.label === "") {
    return [
      new Paragraph({
        children: runs(context, block.text, { color: C.ink, size: 25 }),
        border: { left: line(C.ink, 12, 14) },
        indent: { left: 300, right: 998 },
        spacing: { before: 200, after: 260, line: 290 },
      }),
    ];
  }
  const box = {
    top: line(C.panel, 4, 11),
    bottom: line(C.panel, 4, 11),
    left: line(C.panel, 4, 14),
    right: line(C.panel, 4, 14),
  };
  const body = callout.body.trim() === "" ? block.text : callout.body;
  return [
    new Paragraph({
      children: [
        new TextRun({
          text: "●  ",
          size: 14,
          color: wordColor(CALLOUT_COLORS[callout.tone].color),
        }),
        new TextRun({ text: plainInline(callout.label), bold: true, size: 17, color: C.ink }),
      ],
      shading: shade(C.panel),
      border: box,
      indent: { left: 300, right: 300 },
      spacing: { before: 260, after: 0 },
      keepNext: true,
      keepLines: true,
    }),
    new Paragraph({
      children: runs(context, body),
      shading: shade(C.panel),
      border: box,
      indent: { left: 300, right: 300 },
      spacing: { before: 60, after: 360, line: 300 },
    }),
  ];
}

function list(context: BlockContext, block: ListBlock): Block[] {
  const entries = listEntries(block);
  const numbers = listNumbers(block);
  return entries.map((entry, index) => {
    const spacing = { line: 300, after: index === entries.length - 1 ? 200 : 70 };
    if (entry.marker === "bullet") {
      return new Paragraph({
        children: runs(context, entry.text),
        numbering: { reference: BULLETS, level: Math.min(entry.level, 2) },
        indent: { right: 998 },
        spacing,
      });
    }
    const indent = 340 + entry.level * 340;
    const done = entry.marker === "done";
    const marker =
      entry.marker === "number"
        ? new TextRun({ text: `${numbers[index] ?? 1}.`, font: context.mediumFont, color: C.muted })
        : new TextRun({ text: done ? "☑" : "☐", color: done ? C.ink : C.muted });
    return new Paragraph({
      children: [
        marker,
        new TextRun({ text: " " }),
        new TextRun({ children: [new Tab()] }),
        ...runs(context, entry.text, done ? { color: C.muted } : {}),
      ],
      tabStops: [{ type: TabStopType.LEFT, position: indent }],
      indent: { left: indent, hanging: 340, right: 998 },
      spacing,
    });
  });
}

/** Blocks of the special forms, or undefined for an ordinary block. */
export function specialBlock(context: BlockContext, block: DocumentBlock): Block[] | undefined {
  if (block.type === "paragraph") {
    const found = formulaLine(block.text);
    return found && [formula(context, found)];
  }
  if (block.type === "quote") {
    const found = formulaQuote(block.text);
    return found && [formula(context, found)];
  }
  if (block.type === "list") {
    const items = termList(block);
    return items && termTable(context, items);
  }
  if (block.type === "table") {
    const columns = flashCardColumns(block);
    return columns && flashCards(context, block, columns);
  }
  return undefined;
}

/** An ordinary block other than a heading. */
export function ordinaryBlock(context: BlockContext, block: DocumentBlock): Block[] {
  switch (block.type) {
    case "paragraph":
      return [
        new Paragraph({
          children: runs(context, block.text),
          indent: { right: 998 },
          spacing: { after: 170 },
        }),
      ];
    case "code": {
      const chart =
        block.language === "chart" ? readChart(block.text, context.language) : undefined;
      if (chart?.type === "stats" && chart.items.length > 0) return statsTable(context, chart);
      if (isWordChart(chart)) {
        context.charts.push(chart);
        return [
          new Paragraph({
            alignment: AlignmentType.LEFT,
            keepLines: true,
            // Single line spacing: proportional spacing would clip the inline chart.
            spacing: { before: 120, after: 280, line: 240, lineRule: LineRuleType.AUTO },
            children: [new TextRun(chartMarker(context.charts.length - 1))],
          }),
        ];
      }
      return [codeBlock(block)];
    }
    case "pageBreak":
      return [new Paragraph({ pageBreakBefore: true })];
    case "quote":
      return quote(context, block);
    case "rule":
      return [
        new Paragraph({
          border: { bottom: line(C.line, 4, 1) },
          spacing: { before: 120, after: 280 },
        }),
      ];
    case "list":
      return list(context, block);
    case "table":
      return dataTable(context, block);
    case "heading":
      return [
        new Paragraph({ heading: HeadingLevel.HEADING_3, children: runs(context, block.text) }),
      ];
  }
}
