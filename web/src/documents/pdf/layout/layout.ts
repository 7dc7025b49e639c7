// Laying a polished result out on A4 pages: title block, optional contents, numbered sections,
// every block kind in the document design, footers, links and bookmarks.
import type { PDFDocument } from "pdf-lib";
import { localeTag, type Language } from "../../../i18n/language";
import { readCallout, CALLOUT_COLORS } from "../../charts/callout";
import { chartHeight, drawChart } from "../../charts/draw";
import { readChart } from "../../charts/read";
import { chartWarnings } from "../../charts/warnings";
import { plainInline } from "../../editor/parseInline";
import { escapeInline } from "../../markdown/escape";
import { sourceReferenceParts, sourcesHeading } from "../../markdown/sources";
import { listEntries, listNumbers } from "../../model/lists";
import { documentLocale } from "../../model/locale";
import type { DocumentBlock, ListBlock, TableBlock, TavroDocument } from "../../model/schema";
import {
  citationNumbers,
  unknownCitations,
  linkedCitations,
  typedSectionNumbers,
  withoutSectionNumber,
} from "../../model/sections";
import { polishDocument } from "../../polish/polish";
import {
  decimalTails,
  flashCardColumns,
  formulaLine,
  formulaQuote,
  isLeadParagraph,
  isSubtitle,
  isSummaryRow,
  termList,
} from "../../polish/recognise";
import { nonBreakingSpaces } from "../../polish/typography";
import { DOCUMENT_THEME } from "../../theme/theme";
import {
  linkedCitationWarning,
  missingCharactersWarning,
  unknownCitationWarning,
} from "../../worker/export/messages";
import {
  color,
  drawLine,
  drawText,
  measureText,
  truncate,
  type Align,
  type PageTarget,
} from "../shaping/draw";
import { balancedLines, layoutLines, type Line } from "../shaping/lines";
import { runStyle, type RunStyle, type Shaper } from "../shaping/shaper";
import { drawRoundedRect, pdfChartSurface } from "../shaping/surface";
import { pdfNumericColumns, tablePlanner, type TablePlan } from "../shaping/tablePlan";
import { finishDocument, type Bookmark, type ContentsRow } from "./finish";
import { MARGIN, Pages, type Orientation } from "./pages";

const C = DOCUMENT_THEME.colors;
const HEADING_SIZES = [24, 21, 11.8, 10.2, 9.2, 9.2];
const HEADING_GAPS_AFTER = [14, 13, 5, 4, 3, 3];
const HEADING_SPACE = [0, 0, 16, 12, 9, 9];
const DEFAULT_KEEP_AFTER = 39.2;

export type LayoutResult = {
  pages: number;
  lastFill: number;
  lastHeight: number;
  gaps: number;
  warnings: string[];
};

type Context = {
  pages: Pages;
  shaper: Shaper;
  language: Language;
  citations: Map<number, number>;
  numbering: boolean;
  typed: boolean;
  section: number;
  opening: boolean;
  bookmarks: Bookmark[];
  contents: ContentsRow[];
  restore: Orientation | undefined;
  landscapeFrom: Orientation | undefined;
};

function style(colorValue: string, weight: 400 | 500 | 600 = 400, tnum = false): RunStyle {
  return runStyle(colorValue, weight, false, tnum);
}

function hairline(
  context: Context,
  y: number,
  width: number = DOCUMENT_THEME.hairline,
  x = MARGIN.left,
  length?: number,
): void {
  const { page } = context.pages.current;
  page.drawLine({
    start: { x, y },
    end: { x: x + (length ?? context.pages.contentWidth), y },
    thickness: width,
    color: color(C.line),
  });
}

function placeText(
  context: Context,
  lines: readonly Line[],
  options: {
    x?: number;
    lineHeight: number;
    size: number;
    width: number;
    keep?: number;
    align?: Align;
    tracking?: number;
  },
  decorate?: Parameters<Pages["placeLines"]>[4],
): void {
  const { pages, shaper } = context;
  const x = options.x ?? MARGIN.left;
  pages.placeLines(
    lines,
    options.lineHeight,
    options.keep ?? 0,
    (line, top) =>
      drawLine(
        shaper,
        pages.current,
        line,
        x,
        top,
        options.lineHeight,
        options.size,
        options.width,
        options.align,
        options.tracking,
      ),
    decorate,
  );
  context.opening = false;
}

function twoDigits(value: number | string): string {
  return String(value).padStart(2, "0");
}

function lines(
  context: Context,
  text: string,
  runs: RunStyle,
  size: number,
  width: number,
  literal = false,
): Line[] {
  return layoutLines(context.shaper, text, runs, size, width, literal, context.citations);
}

// ---- Title block -------------------------------------------------------------------------

function titleBlock(
  context: Context,
  document: TavroDocument,
  headingCount: number,
  headingTexts: string[],
): { pagesFact?: { x: number; y: number } } {
  const { pages, shaper } = context;
  let target = pages.current;
  const top = pages.height;
  const brandY = top - 54;
  drawText(shaper, target, "Tavro", MARGIN.left, brandY, 8.4, {
    weight: 600,
    color: C.ink,
    tracking: -0.01,
  });

  const title = nonBreakingSpaces(document.title);
  const width = 0.92 * pages.contentWidth;
  let size = 33;
  let titleLines = balancedLines(shaper, title, style(C.ink, 600), size, width, true);
  for (const next of [30, 27, 24, 21, 19]) {
    if (titleLines.length <= 2) break;
    size = next;
    titleLines = balancedLines(shaper, title, style(C.ink, 600), size, width, true);
  }
  titleLines = titleLines.slice(0, 5);
  const lineHeight = size * 1.1;
  let y = brandY - 22;
  for (const line of titleLines) {
    drawLine(shaper, target, line, MARGIN.left, y, lineHeight, size, width, "left", -0.028);
    y -= lineHeight;
  }
  y -= 22;
  hairline(context, y);

  const facts: { label: string; value: string; pages?: boolean }[] = [];
  const de = context.language === "de";
  const date = new Intl.DateTimeFormat(localeTag(context.language), {
    day: "numeric",
    month: "long",
    year: "numeric",
  }).format(new Date(document.updatedAt));
  facts.push({ label: de ? "Stand" : "Date", value: date });
  if (headingCount >= 2)
    facts.push({ label: de ? "Abschnitte" : "Sections", value: String(headingCount) });
  if (document.sourceRefs.length > 0)
    facts.push({ label: de ? "Quellen" : "Sources", value: String(document.sourceRefs.length) });
  facts.push({ label: de ? "Seiten" : "Pages", value: "", pages: true });
  const column = Math.min(118, pages.contentWidth / facts.length);
  let pagesFact: { x: number; y: number } | undefined;
  facts.forEach((fact, index) => {
    const x = MARGIN.left + index * column;
    drawText(shaper, target, fact.label, x, y - 15, 7.4, { color: C.muted });
    if (fact.pages === true) pagesFact = { x, y: y - 29 };
    else
      drawText(shaper, target, fact.value, x, y - 29, 9, { weight: 500, color: C.ink, tnum: true });
  });
  y -= 40;
  hairline(context, y);
  y -= 34;

  if (headingCount >= 5) {
    drawText(shaper, target, de ? "Inhalt" : "Contents", MARGIN.left, y - 4, 7.4, {
      color: C.muted,
    });
    y -= 14;
    headingTexts.forEach((text, index) => {
      // A long contents list goes on over the following pages in the same rows.
      if (y - 19 < MARGIN.bottom) {
        hairline(context, y);
        pages.newPage();
        target = pages.current;
        y = pages.top;
      }
      hairline(context, y, 0.5);
      drawText(shaper, target, twoDigits(index + 1), MARGIN.left, y - 12.6, 8.4, {
        weight: 500,
        color: C.accent,
        tnum: true,
      });
      const shown = truncate(
        shaper,
        plainInline(text).replace(/\s+/g, " "),
        9.4,
        pages.contentWidth - 90,
      );
      drawText(shaper, target, shown, MARGIN.left + 26, y - 12.6, 9.4, { color: C.ink });
      context.contents.push({ page: target.index, top: y, section: index + 1, target: undefined });
      y -= 19;
    });
    hairline(context, y);
    y -= 34;
  }
  pages.y = y;
  context.opening = true;
  return pagesFact === undefined ? {} : { pagesFact };
}

// ---- Keep-after ----------------------------------------------------------------------------

function tableKeep(context: Context, table: TableBlock): number {
  const first = tablePieces(context, table)[0]!;
  const { header, rows } = tableHeights(context, first.table, first.layout.plan);
  const total = header + rows.reduce((sum, value) => sum + value, 0);
  const half = context.pages.contentHeight / 2;
  if (total <= half) return total + 4;
  return Math.min(half, header + rows.slice(0, 3).reduce((sum, value) => sum + value, 0)) + 4;
}

function keepAfter(context: Context, block: DocumentBlock | undefined): number {
  if (block === undefined) return DEFAULT_KEEP_AFTER;
  if (block.type === "table")
    return flashCardColumns(block) !== undefined ? 96 : tableKeep(context, block);
  if (block.type === "code" && block.language === "chart") {
    const chart = readChart(block.text, context.language);
    if (chart !== undefined) return chartHeight(chart, context.pages.contentWidth) + 12;
  }
  if (block.type === "quote") return 70.4;
  return DEFAULT_KEEP_AFTER;
}

// ---- Blocks --------------------------------------------------------------------------------

function heading(
  context: Context,
  text: string,
  level: number,
  next: DocumentBlock | undefined,
  numbered = true,
): void {
  const { pages } = context;
  const size = HEADING_SIZES[level - 1]!;
  const major = level <= 2;
  const lineHeight = size * (major ? 1.18 : 1.34);
  const width = major ? Math.min(pages.contentWidth, pages.textWidth + 40) : pages.textWidth;
  let shown = text;
  let number: number | undefined;
  if (level === 2 && context.numbering && numbered) {
    context.section += 1;
    number = context.section;
    if (context.typed) shown = withoutSectionNumber(shown);
  }
  const runs = style(level >= 5 ? C.muted : C.ink, major ? 500 : 600);
  const headingLines = balancedLines(
    context.shaper,
    shown,
    runs,
    size,
    width,
    false,
    context.citations,
  );
  const kicker = number === undefined ? 0 : 15;
  const needed =
    kicker +
    headingLines.length * lineHeight +
    Math.min(keepAfter(context, next), 0.6 * pages.contentHeight) +
    (major ? 14 : 6);
  if (major) {
    if (pages.atTop || context.opening) pages.ensure(needed);
    else if (pages.room < needed + 46) pages.newPage();
    else {
      pages.gap(22);
      hairline(context, pages.y);
      pages.gap(24);
    }
  } else {
    pages.space(HEADING_SPACE[level - 1]!);
    pages.ensure(needed);
  }
  if (level <= 3) {
    const title = plainInline(shown).replace(/\s+/g, " ").trim().slice(0, 200) || "…";
    context.bookmarks.push({ level, title, page: pages.current.index, y: pages.y + 4 });
  }
  if (number !== undefined) {
    const row = context.contents.find((entry) => entry.section === number);
    if (row !== undefined) row.target = { page: pages.current.index, y: pages.y + 4 };
    drawText(context.shaper, pages.current, twoDigits(number), MARGIN.left, pages.y - 7, 8, {
      weight: 500,
      color: C.accent,
      tnum: true,
    });
    pages.y -= kicker;
  }
  placeText(context, headingLines, { lineHeight, size, width, tracking: major ? -0.018 : -0.006 });
  pages.gap(HEADING_GAPS_AFTER[level - 1]!);
}

function paragraph(
  context: Context,
  text: string,
  options: {
    size?: number;
    lineHeight?: number;
    color?: string;
    width?: number;
    gap?: number;
    tracking?: number;
    keep?: number;
  } = {},
): void {
  const { pages } = context;
  if (plainInline(text).trim() === "") {
    pages.y -= 8;
    return;
  }
  const size = options.size ?? 10;
  const width = options.width ?? pages.textWidth;
  const paragraphLines = lines(context, text, style(options.color ?? C.body), size, width);
  placeText(context, paragraphLines, {
    lineHeight: options.lineHeight ?? 15.6,
    size,
    width,
    keep: options.keep ?? 0,
    tracking: options.tracking ?? 0,
  });
  pages.gap(options.gap ?? 8);
}

function formula(context: Context, text: string): void {
  const { pages, shaper } = context;
  const width = pages.contentWidth - 40;
  const formulaLines = lines(context, text, style(C.ink), 13, width);
  const boxHeight = formulaLines.length * 18.46 + 30;
  pages.space(4);
  pages.ensure(boxHeight + 14);
  drawRoundedRect(
    pages.current.page,
    MARGIN.left,
    pages.y,
    pages.contentWidth,
    Math.min(boxHeight, pages.room),
    8,
    C.panel,
  );
  pages.y -= 15;
  for (const line of formulaLines) {
    drawLine(shaper, pages.current, line, MARGIN.left + 20, pages.y, 18.46, 13, width, "center");
    pages.y -= 18.46;
  }
  pages.y -= 15;
  context.opening = false;
  pages.gap(14);
}

function termListBlock(context: Context, items: { term: string; text: string }[]): void {
  const { pages, shaper } = context;
  const termWidth = Math.min(
    0.3 * pages.contentWidth,
    Math.max(60, ...items.map((item) => measureText(shaper, plainInline(item.term), 9.6, 500) + 4)),
  );
  const textX = MARGIN.left + termWidth + 18;
  const textWidth = pages.contentWidth - termWidth - 18;
  for (const item of items) {
    pages.y -= 8;
    const textLines = lines(context, item.text, style(C.body), 10, textWidth);
    const termLines = lines(context, item.term, style(C.ink, 500), 9.6, termWidth);
    placeText(
      context,
      textLines,
      { x: textX, lineHeight: 15, size: 10, width: textWidth, keep: Math.min(2, textLines.length) },
      (chunk) => {
        if (!chunk.first) return;
        hairline(context, chunk.top + 8, 0.5);
        termLines.forEach((line, index) =>
          drawLine(
            shaper,
            pages.current,
            line,
            MARGIN.left,
            chunk.top - index * 15,
            15,
            9.6,
            termWidth,
          ),
        );
      },
    );
    pages.y -= 7;
  }
  hairline(context, pages.y);
  pages.gap(18);
}

function flashCards(
  context: Context,
  table: TableBlock,
  columns: { front: number; back: number; index?: number },
): boolean {
  const { pages, shaper } = context;
  const cardWidth = (pages.contentWidth - 12) / 2;
  const inner = cardWidth - 30;
  const cards = table.rows.map((row, index) => {
    const indexText =
      columns.index !== undefined ? plainInline(row[columns.index] ?? "").trim() : "";
    const front = lines(context, row[columns.front] ?? "", style(C.ink, 500), 10.4, inner);
    const back = lines(context, row[columns.back] ?? "", style(C.body), 9.4, inner);
    return {
      number: twoDigits(/\d/.test(indexText) ? indexText : index + 1),
      front,
      back,
      height: 31 + front.length * 14.56 + 17 + back.length * 14.1 + 15,
    };
  });
  if (cards.some((card) => card.height > 0.8 * pages.contentHeight)) return false;
  for (let index = 0; index < cards.length; index += 2) {
    const pair = cards.slice(index, index + 2);
    const height = Math.max(...pair.map((card) => card.height));
    pages.ensure(height + 12);
    const top = pages.y;
    pair.forEach((card, at) => {
      const x = MARGIN.left + at * (cardWidth + 12);
      drawRoundedRect(pages.current.page, x, top, cardWidth, height, 8, C.panel);
      drawText(shaper, pages.current, card.number, x + 15, top - 22, 7.6, {
        weight: 500,
        color: C.accent,
        tnum: true,
      });
      let y = top - 31;
      for (const line of card.front) {
        drawLine(shaper, pages.current, line, x + 15, y, 14.56, 10.4, inner);
        y -= 14.56;
      }
      y -= 8;
      pages.current.page.drawLine({
        start: { x: x + 15, y },
        end: { x: x + cardWidth - 15, y },
        thickness: 0.5,
        color: color(C.lineStrong),
      });
      y -= 9;
      for (const line of card.back) {
        drawLine(shaper, pages.current, line, x + 15, y, 14.1, 9.4, inner);
        y -= 14.1;
      }
    });
    pages.y = top - height;
    if (index + 2 < cards.length) pages.y -= 12;
  }
  context.opening = false;
  pages.gap(8);
  return true;
}

function plainQuote(context: Context, text: string): void {
  const { pages } = context;
  const width = pages.textWidth - 18;
  const quoteLines = lines(context, text, style(C.ink), 12.4, width);
  pages.space(8);
  placeText(
    context,
    quoteLines,
    { x: MARGIN.left + 18, lineHeight: 17.608, size: 12.4, width, keep: 2, tracking: -0.008 },
    (chunk) => {
      pages.current.page.drawLine({
        start: { x: MARGIN.left + 0.8, y: chunk.top },
        end: { x: MARGIN.left + 0.8, y: chunk.top - chunk.count * 17.608 },
        thickness: 1.6,
        color: color(C.ink),
      });
    },
  );
  pages.gap(16);
}

function callout(
  context: Context,
  label: string,
  body: string,
  tone: keyof typeof CALLOUT_COLORS,
  whole: string,
): void {
  const { pages, shaper } = context;
  const width = Math.min(pages.contentWidth - 32, pages.textWidth + 20);
  const text = body.trim() === "" ? whole : body;
  const calloutLines = lines(context, text, style(C.body), 9.8, width);
  const colors = CALLOUT_COLORS[tone];
  pages.space(4);
  pages.ensure(41 + Math.min(calloutLines.length, 2) * 14.7);
  pages.y -= 29;
  placeText(
    context,
    calloutLines,
    { x: MARGIN.left + 16, lineHeight: 14.7, size: 9.8, width, keep: 2 },
    (chunk) => {
      const boxTop = chunk.top + 12 + (chunk.first ? 17 : 0);
      const boxBottom = chunk.top - chunk.count * 14.7 - 12;
      drawRoundedRect(
        pages.current.page,
        MARGIN.left,
        boxTop,
        pages.contentWidth,
        boxTop - boxBottom,
        8,
        colors.tint === "#F4F4F5" ? C.panel : colors.tint,
      );
      if (chunk.first) {
        pages.current.page.drawCircle({
          x: MARGIN.left + 16 + 2.7,
          y: chunk.top + 8.5,
          size: 2.7,
          color: color(colors.color),
        });
        drawText(
          shaper,
          pages.current,
          plainInline(label),
          MARGIN.left + 16 + 10,
          chunk.top + 5.6,
          8.4,
          { weight: 600, color: colors.ink },
        );
      }
    },
  );
  pages.y -= 12;
  pages.gap(12);
}

function chart(context: Context, text: string): boolean {
  const read = readChart(text, context.language);
  if (read === undefined) return false;
  const { pages, shaper } = context;
  const height = chartHeight(read, pages.contentWidth);
  pages.space(read.type === "stats" ? 4 : 8);
  pages.ensure(height + 18);
  drawChart(
    pdfChartSurface(shaper, pages.current, MARGIN.left, pages.y),
    read,
    pages.contentWidth,
    height,
    context.language,
  );
  pages.y -= height + (read.type === "stats" ? 26 : 18);
  context.opening = false;
  return true;
}

function codeBlock(context: Context, text: string): void {
  const { pages } = context;
  const width = pages.contentWidth - 26;
  const codeLines = breakCharacters(context, text.replace(/\t/g, "    "), width);
  pages.space(4);
  pages.ensure(Math.min(codeLines.length, 3) * 13.33 + 26);
  pages.y -= 13;
  placeText(
    context,
    codeLines,
    { x: MARGIN.left + 13, lineHeight: 13.33, size: 8.6, width },
    (chunk) => {
      drawRoundedRect(
        pages.current.page,
        MARGIN.left,
        chunk.top + 13,
        pages.contentWidth,
        chunk.count * 13.33 + 26,
        8,
        C.panel,
      );
    },
  );
  pages.y -= 13;
  pages.gap(10);
}

/** Code broken at character boundaries: each literal line split where the next grapheme overflows. */
function breakCharacters(context: Context, text: string, width: number): Line[] {
  return layoutLines(context.shaper, text.replace(/ /g, "\u00a0"), style(C.ink), 8.6, width, true);
}

function rule(context: Context): void {
  const { pages } = context;
  pages.ensure(30);
  if (pages.atTop) return;
  pages.y -= 12;
  hairline(context, pages.y);
  pages.gap(16);
}

function list(context: Context, block: ListBlock): void {
  const { pages, shaper } = context;
  const entries = listEntries(block);
  const numbers = listNumbers(block);
  const widestNumber = Math.max(
    0,
    ...numbers.map((number) =>
      number === undefined ? 0 : measureText(shaper, `${number}.`, 10, 500, true),
    ),
  );
  pages.space(1);
  entries.forEach((entry, index) => {
    const indent = entry.level * 16;
    const number = numbers[index];
    const marker =
      entry.marker === "number"
        ? Math.max(17, widestNumber + 7)
        : entry.marker === "todo" || entry.marker === "done"
          ? 18
          : 14;
    const x = MARGIN.left + indent + marker;
    const width = pages.textWidth - indent - marker;
    const itemLines = lines(
      context,
      entry.text,
      style(entry.marker === "done" ? C.muted : C.body),
      10,
      width,
    );
    placeText(context, itemLines, { x, lineHeight: 15.2, size: 10, width, keep: 2 }, (chunk) => {
      if (!chunk.first) return;
      const middle = chunk.top - 15.2 / 2;
      const page = pages.current.page;
      const left = MARGIN.left + indent;
      if (entry.marker === "number" && number !== undefined) {
        drawText(shaper, pages.current, `${number}.`, x - 7, middle - 3.6, 10, {
          weight: 500,
          color: C.muted,
          tnum: true,
          align: "right",
        });
      } else if (entry.marker === "todo") {
        page.drawSvgPath(roundedSquare(8.8, 2.2), {
          x: left,
          y: middle + 4.4,
          borderColor: color(C.faint),
          borderWidth: 0.8,
        });
      } else if (entry.marker === "done") {
        page.drawSvgPath(roundedSquare(8.8, 2.2), {
          x: left,
          y: middle + 4.4,
          color: color(C.ink),
        });
        page.drawSvgPath("M2 4.6 L3.8 6.4 L7 2.6", {
          x: left,
          y: middle + 4.4,
          borderColor: color("#FFFFFF"),
          borderWidth: 1.1,
          borderLineCap: 1,
        });
      } else if (entry.level === 0) {
        page.drawCircle({ x: left + 2.5, y: middle, size: 1.8, color: color(C.ink) });
      } else if (entry.level === 1) {
        page.drawCircle({
          x: left + 2.5,
          y: middle,
          size: 1.8,
          borderColor: color(C.muted),
          borderWidth: 0.7,
        });
      } else {
        page.drawLine({
          start: { x: left + 0.7, y: middle },
          end: { x: left + 4.3, y: middle },
          thickness: 0.8,
          color: color(C.muted),
        });
      }
    });
    pages.y -= index === entries.length - 1 ? 9 : 3;
  });
}

function roundedSquare(size: number, radius: number): string {
  return `M${radius} 0 H${size - radius} Q${size} 0 ${size} ${radius} V${size - radius} Q${size} ${size} ${size - radius} ${size} H${radius} Q0 ${size} 0 ${size - radius} V${radius} Q0 0 ${radius} 0 Z`;
}

// ---- Tables -------------------------------------------------------------------------------

type TableLayout = { plan: TablePlan; numeric: boolean[] };
/** A table as drawn: the whole table, or one of its column groups. */
type TablePiece = { table: TableBlock; layout: TableLayout; align: Align[] };

function columnAlign(table: TableBlock, numeric: boolean[]): Align[] {
  const multi = table.headers.length > 1;
  return table.headers.map((_, column): Align => {
    const own = table.align?.[column];
    if (own === "right" || own === "center") return own;
    if (own === "left") return "left";
    return numeric[column] && !(multi && column === 0) ? "right" : "left";
  });
}

function tableColumns(table: TableBlock, columns: readonly number[]): TableBlock {
  return {
    type: "table",
    headers: columns.map((column) => table.headers[column] ?? ""),
    rows: table.rows.map((row) => columns.map((column) => row[column] ?? "")),
  };
}

/**
 * The table at the current width: whole when its columns fit, else in column groups that each
 * repeat the first column, so that no number, date or identifier is broken. Only when a single
 * group cannot fit either (a word about as wide as the page) are the widths shared in proportion.
 */
function tablePieces(context: Context, table: TableBlock): TablePiece[] {
  const planner = tablePlanner(context.shaper, table);
  const width = context.pages.contentWidth;
  const numeric = pdfNumericColumns(table);
  const align = columnAlign(table, numeric);
  const plan = planner.plan(width);
  if (plan !== undefined) return [{ table, layout: { plan, numeric }, align }];
  const split = planner.split(width);
  if (split !== undefined) {
    return split.groups.map(({ columns, widths }) => ({
      table: tableColumns(table, columns),
      layout: {
        plan: { size: split.size, widths },
        numeric: columns.map((column) => numeric[column]!),
      },
      align: columns.map((column) => align[column]!),
    }));
  }
  const weights = planner.minimum.map((value) => value + 1);
  const total = weights.reduce((sum, value) => sum + value, 0);
  return [
    {
      table,
      layout: {
        plan: { size: 7, widths: weights.map((value) => (value / total) * width) },
        numeric,
      },
      align,
    },
  ];
}

function needsLandscape(context: Context, table: TableBlock): boolean {
  return (
    context.pages.orientation === "portrait" &&
    table.headers.length > 6 &&
    tablePlanner(context.shaper, table).plan(context.pages.contentWidth) === undefined
  );
}

type CellLines = Line[][];

function cellWeight(table: TableBlock, numeric: boolean[], row: readonly string[], column: number) {
  const labelColumn = table.headers.length > 1 && !numeric[0];
  if (isSummaryRow(row[0] ?? "")) return 600;
  return labelColumn && column === 0 ? 500 : 400;
}

function cellLines(
  context: Context,
  table: TableBlock,
  layout: TableLayout,
): { header: CellLines; rows: CellLines[] } {
  const { plan, numeric } = layout;
  const size = plan.size;
  const multi = table.headers.length > 1;
  const labelColumn = multi && !numeric[0];
  const header = table.headers.map((text, column) =>
    lines(context, text, style(C.muted, 500), size * 0.9, plan.widths[column]! - 14),
  );
  const rows = table.rows.map((row) => {
    const summary = isSummaryRow(row[0] ?? "");
    return row.map((text, column) => {
      const colour = (labelColumn && column === 0) || numeric[column] ? C.ink : C.body;
      return lines(
        context,
        text,
        style(
          summary ? C.ink : colour,
          cellWeight(table, numeric, row, column),
          numeric[column] === true,
        ),
        size,
        plan.widths[column]! - 14,
      );
    });
  });
  return { header, rows };
}

/**
 * How far each body cell moves left so that the decimal separators of a number column line up:
 * the widest tail of the column (decimals, stars, percent sign) less the cell's own. The text
 * stays as written; only its place changes.
 */
function decimalInsets(context: Context, table: TableBlock, layout: TableLayout): number[][] {
  const tails = decimalTails(table);
  const widths = tails.map((row, index) =>
    row.map((tail, column) =>
      tail === undefined
        ? undefined
        : measureText(
            context.shaper,
            tail,
            layout.plan.size,
            cellWeight(table, layout.numeric, table.rows[index]!, column),
            layout.numeric[column] === true,
          ),
    ),
  );
  const widest = table.headers.map((_, column) =>
    Math.max(0, ...widths.map((row) => row[column] ?? 0)),
  );
  return widths.map((row) =>
    row.map((width, column) => (width === undefined ? 0 : widest[column]! - width)),
  );
}

function tableHeights(
  context: Context,
  table: TableBlock,
  plan: TablePlan,
): { header: number; rows: number[] } {
  const layout = { plan, numeric: pdfNumericColumns(table) };
  const cells = cellLines(context, table, layout);
  const lineHeight = plan.size * 1.42;
  const height = (row: CellLines, factor = 1) =>
    Math.max(1, ...row.map((cell) => cell.length)) * lineHeight * factor + 12.8;
  return { header: height(cells.header, 0.9), rows: cells.rows.map((row) => height(row)) };
}

function tableBlock(context: Context, table: TableBlock): void {
  const { pages } = context;
  if (needsLandscape(context, table)) {
    context.landscapeFrom = pages.orientation;
    pages.turn("landscape");
  }
  for (const piece of tablePieces(context, table)) tablePiece(context, piece);
  context.opening = false;
  if (context.landscapeFrom !== undefined) {
    context.restore = context.landscapeFrom;
    context.landscapeFrom = undefined;
  }
}

function tablePiece(context: Context, { table, layout, align }: TablePiece): void {
  const { pages, shaper } = context;
  const { plan } = layout;
  const size = plan.size;
  const lineHeight = size * 1.42;
  const cells = cellLines(context, table, layout);
  const headerHeight =
    Math.max(1, ...cells.header.map((cell) => cell.length)) * lineHeight * 0.9 + 12.8;
  const rowHeights = cells.rows.map(
    (row) => Math.max(1, ...row.map((cell) => cell.length)) * lineHeight + 12.8,
  );
  const repeatable = headerHeight <= pages.contentHeight / 4;
  const total = headerHeight + rowHeights.reduce((sum, value) => sum + value, 0);
  const half = pages.contentHeight / 2;

  pages.space(6);
  if (repeatable) {
    pages.ensure(
      total <= half
        ? total
        : Math.min(
            half,
            headerHeight + rowHeights.slice(0, 3).reduce((sum, value) => sum + value, 0),
          ),
    );
  }
  const drawHeader = () => {
    const top = pages.y;
    let x = MARGIN.left;
    cells.header.forEach((cell, column) => {
      cell.forEach((line, index) =>
        drawLine(
          shaper,
          pages.current,
          line,
          x + 7,
          top - 6.4 - index * lineHeight * 0.9,
          lineHeight * 0.9,
          size * 0.9,
          plan.widths[column]! - 14,
          align[column],
        ),
      );
      x += plan.widths[column]!;
    });
    pages.y -= headerHeight;
    pages.current.page.drawLine({
      start: { x: MARGIN.left, y: pages.y },
      end: { x: MARGIN.left + pages.contentWidth, y: pages.y },
      thickness: 0.7,
      color: color(C.axis),
    });
  };
  drawHeader();
  const tableRows = table.rows;
  const insets = decimalInsets(context, table, layout);
  cells.rows.forEach((row, rowIndex) => {
    const height = rowHeights[rowIndex]!;
    const summary = isSummaryRow(tableRows[rowIndex]?.[0] ?? "");
    let lineStart = 0;
    const rowLines = Math.max(1, ...row.map((cell) => cell.length));
    while (lineStart < rowLines) {
      const freshRoom = pages.contentHeight - (repeatable ? headerHeight : 0);
      if (lineStart === 0 && pages.room < height && height <= freshRoom) {
        pages.newPage();
        if (repeatable) drawHeader();
      }
      const fit = Math.max(1, Math.floor((pages.room - 12.8 + 0.01) / lineHeight));
      const count = Math.min(fit, rowLines - lineStart);
      const chunkHeight = count * lineHeight + 12.8;
      const top = pages.y;
      if (summary) {
        pages.current.page.drawRectangle({
          x: MARGIN.left,
          y: top - chunkHeight,
          width: pages.contentWidth,
          height: chunkHeight,
          color: color(C.panel),
        });
      }
      let x = MARGIN.left;
      row.forEach((cell, column) => {
        const width = plan.widths[column]! - 14;
        cell.slice(lineStart, lineStart + count).forEach((line, index) => {
          // Never moved out of its cell on the left.
          const inset = Math.min(insets[rowIndex]?.[column] ?? 0, Math.max(0, width - line.width));
          drawLine(
            shaper,
            pages.current,
            line,
            x + 7,
            top - 6.4 - index * lineHeight,
            lineHeight,
            size,
            width - inset,
            align[column],
          );
        });
        x += plan.widths[column]!;
      });
      pages.y -= chunkHeight;
      pages.current.page.drawLine({
        start: { x: MARGIN.left, y: pages.y },
        end: { x: MARGIN.left + pages.contentWidth, y: pages.y },
        thickness: 0.5,
        color: color(C.line),
      });
      lineStart += count;
      if (lineStart < rowLines) {
        pages.newPage();
        if (repeatable) drawHeader();
      }
    }
  });
  pages.gap(16);
}

// ---- Sources -------------------------------------------------------------------------------

function sourcesSection(context: Context, document: TavroDocument): void {
  const { pages, shaper } = context;
  heading(context, sourcesHeading(context.language), 2, undefined, false);
  const [open, close] = context.language === "de" ? ["„", "“"] : ["“", "”"];
  document.sourceRefs.forEach((reference, index) => {
    if (index > 0) {
      pages.ensure(40.4);
      pages.y -= 7;
      hairline(context, pages.y);
      pages.y -= 7;
    }
    const parts = sourceReferenceParts(reference, context.language);
    const width = pages.contentWidth - 24;
    const text = `**${escapeInline(parts.label)}**${escapeInline(parts.details)}`;
    const referenceLines = layoutLines(shaper, text, style(C.muted), 8.8, width);
    placeText(
      context,
      referenceLines,
      { x: MARGIN.left + 24, lineHeight: 13.2, size: 8.8, width, keep: 1 },
      (chunk) => {
        if (chunk.first)
          drawText(shaper, pages.current, twoDigits(index + 1), MARGIN.left, chunk.top - 9.4, 8.8, {
            weight: 500,
            color: C.accent,
            tnum: true,
          });
      },
    );
    if (parts.excerpt !== undefined) {
      const excerptLines = layoutLines(
        shaper,
        `${open}${parts.excerpt}${close}`,
        style(C.muted),
        8.2,
        width,
        true,
      );
      placeText(context, excerptLines, { x: MARGIN.left + 24, lineHeight: 12.3, size: 8.2, width });
    }
  });
  pages.gap(8);
}

// ---- The whole document ----------------------------------------------------------------------

export type LayoutFonts = { shaper: Shaper };

export function layoutPdf(
  pdf: PDFDocument,
  shaper: Shaper,
  document: TavroDocument,
  squeeze: number,
): LayoutResult {
  const blocks = polishDocument(document);
  const language = documentLocale(document);
  const headings = blocks.filter(
    (block): block is Extract<DocumentBlock, { type: "heading" }> =>
      block.type === "heading" && block.level === 2,
  );
  const typed = typedSectionNumbers(blocks);
  const pages = new Pages(pdf, squeeze);
  pages.newPage("portrait");
  const context: Context = {
    pages,
    shaper,
    language,
    citations: citationNumbers(document),
    numbering: headings.length >= 2,
    typed,
    section: 0,
    opening: true,
    bookmarks: [],
    contents: [],
    restore: undefined,
    landscapeFrom: undefined,
  };
  const title = titleBlock(
    context,
    document,
    headings.length,
    headings.map((block) => (typed ? withoutSectionNumber(block.text) : block.text)),
  );

  blocks.forEach((block, index) => {
    const next = blocks[index + 1];
    if (context.restore !== undefined) {
      pages.turn(context.restore);
      context.restore = undefined;
    }
    if (
      block.type === "heading" &&
      next?.type === "table" &&
      flashCardColumns(next) === undefined &&
      needsLandscape(context, next)
    ) {
      context.landscapeFrom = pages.orientation;
      pages.turn("landscape");
    }
    layoutBlock(context, blocks, index, next);
  });
  // A landscape table at the end turns back only for the sources after it, not to an empty page.
  if (document.sourceRefs.length > 0) {
    if (context.restore !== undefined) pages.turn(context.restore);
    sourcesSection(context, document);
  }

  const lastHeight = Math.max(0, pages.top - pages.y);
  const result: LayoutResult = {
    pages: pages.targets.length,
    lastFill: Math.min(1, lastHeight / pages.contentHeight),
    lastHeight,
    gaps: pages.gaps,
    warnings: [],
  };
  finishDocument(pdf, shaper, pages.targets, {
    title: document.title,
    pagesFact: title.pagesFact,
    contents: context.contents,
    bookmarks: context.bookmarks,
  });
  if (shaper.missing.size > 0) result.warnings.push(missingCharactersWarning([...shaper.missing]));
  const unknown = unknownCitations(document);
  if (unknown.length > 0) result.warnings.push(unknownCitationWarning(unknown));
  const linked = linkedCitations(document);
  if (linked.length > 0) result.warnings.push(linkedCitationWarning(linked));
  result.warnings.push(...chartWarnings(document.blocks, language));
  return result;
}

function layoutBlock(
  context: Context,
  blocks: readonly DocumentBlock[],
  index: number,
  next: DocumentBlock | undefined,
): void {
  const block = blocks[index]!;
  const { pages } = context;
  switch (block.type) {
    case "heading":
      heading(context, block.text, block.level, next);
      return;
    case "paragraph": {
      if (isSubtitle(blocks, index)) {
        paragraph(context, block.text.trim().slice(1, -1), { size: 10.4, color: C.muted, gap: 14 });
        return;
      }
      if (isLeadParagraph(blocks, index)) {
        paragraph(context, block.text, {
          size: 13.2,
          lineHeight: 19.27,
          color: C.ink,
          width: Math.min(pages.contentWidth, pages.textWidth + 30),
          gap: 16,
          tracking: -0.008,
        });
        return;
      }
      const found = formulaLine(block.text);
      if (found !== undefined) {
        formula(
          context,
          `${escapeInline(found.formula)}${found.cites === "" ? "" : ` ${found.cites}`}`,
        );
        return;
      }
      paragraph(context, block.text);
      return;
    }
    case "quote": {
      const found = formulaQuote(block.text);
      if (found !== undefined) {
        formula(
          context,
          `${escapeInline(found.formula)}${found.cites === "" ? "" : ` ${found.cites}`}`,
        );
        return;
      }
      const read = readCallout(block.text);
      if (read.tone === "quote") plainQuote(context, block.text);
      else callout(context, read.label, read.body, read.tone, block.text);
      return;
    }
    case "list": {
      const terms = termList(block);
      if (terms !== undefined) termListBlock(context, terms);
      else list(context, block);
      return;
    }
    case "table": {
      const cards = flashCardColumns(block);
      if (cards !== undefined && flashCards(context, block, cards)) return;
      tableBlock(context, block);
      return;
    }
    case "code":
      if (block.language === "chart" && chart(context, block.text)) return;
      codeBlock(context, block.text);
      return;
    case "rule":
      rule(context);
      return;
    case "pageBreak":
      if (!pages.atTop) pages.newPage();
      return;
  }
}

export type { PageTarget };
