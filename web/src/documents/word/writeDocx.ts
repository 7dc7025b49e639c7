// The Word writer: the result in the design of the PDF, built with the docx library and then
// patched where Word needs more than the library writes.
import {
  AlignmentType,
  BorderStyle,
  Document,
  Footer,
  HeadingLevel,
  LevelFormat,
  LineRuleType,
  Packer,
  PageNumber,
  Paragraph,
  Tab,
  TabStopType,
  TextRun,
  type IBorderOptions,
  type Table,
} from "docx";
import { localeTag, type Language } from "../../i18n/language";
import { plainInline } from "../editor/parseInline";
import { sourceReferenceParts, sourcesHeading } from "../markdown/sources";
import { documentLocale } from "../model/locale";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import {
  citationNumbers,
  unknownCitations,
  linkedCitations,
  typedSectionNumbers,
  withoutSectionNumber,
} from "../model/sections";
import { polishDocument } from "../polish/polish";
import { chartWarnings } from "../charts/warnings";
import { isLeadParagraph, isSubtitle } from "../polish/recognise";
import { nonBreakingSpaces } from "../polish/typography";
import { ordinaryBlock, specialBlock, type BlockContext } from "./blocks";
import type { WordFontFiles } from "./fontFiles";
import { linkedCitationWarning, unknownCitationWarning } from "../worker/export/messages";
import { patchDocx } from "./patch";
import { inlineRuns } from "./runs";
import {
  BULLETS,
  CONTENT_WIDTH,
  FONTS,
  MIME_DOCX,
  NUMBERS_STYLE,
  PAGE,
  WORD_COLORS as C,
  twoDigits,
} from "./units";

export type DocxFile = { bytes: Uint8Array; mime: typeof MIME_DOCX; warnings: string[] };

const rule = (space: number): IBorderOptions => ({
  style: BorderStyle.SINGLE,
  color: C.line,
  size: 4,
  space,
});

function facts(document: TavroDocument, language: Language, sections: number) {
  const de = language === "de";
  const date = new Intl.DateTimeFormat(localeTag(language), {
    day: "numeric",
    month: "long",
    year: "numeric",
  }).format(new Date(document.updatedAt));
  const list: { label: string; value: string | undefined }[] = [
    { label: de ? "Stand" : "Date", value: date },
  ];
  if (sections >= 2) list.push({ label: de ? "Abschnitte" : "Sections", value: String(sections) });
  if (document.sourceRefs.length > 0)
    list.push({ label: de ? "Quellen" : "Sources", value: String(document.sourceRefs.length) });
  list.push({ label: de ? "Seiten" : "Pages", value: undefined });
  return list;
}

function titleBlock(
  document: TavroDocument,
  language: Language,
  sections: number,
  medium: string,
): Paragraph[] {
  const shown = facts(document, language, sections);
  const tabStops = shown
    .slice(1)
    .map((_, index) => ({ type: TabStopType.LEFT, position: 2_360 * (index + 1) }));
  const withTabs = (runs: TextRun[]) =>
    runs.flatMap((run, index) =>
      index === 0 ? [run] : [new TextRun({ children: [new Tab()] }), run],
    );
  return [
    new Paragraph({
      children: [new TextRun({ text: "Tavro", bold: true, size: 17, color: C.ink })],
      spacing: { after: 440 },
    }),
    new Paragraph({
      heading: HeadingLevel.TITLE,
      children: [new TextRun(nonBreakingSpaces(document.title))],
      spacing: { after: 440, line: 700, lineRule: LineRuleType.EXACT },
      indent: { right: 900 },
    }),
    new Paragraph({
      tabStops,
      keepNext: true,
      border: { top: rule(8) },
      spacing: { after: 40 },
      children: withTabs(
        shown.map((fact) => new TextRun({ text: fact.label, size: 15, color: C.muted })),
      ),
    }),
    new Paragraph({
      tabStops,
      border: { bottom: { ...rule(9) } },
      spacing: { after: 560 },
      children: withTabs(
        shown.map(
          (fact) =>
            new TextRun({
              font: medium,
              size: 18,
              color: C.ink,
              ...(fact.value === undefined
                ? { children: [PageNumber.TOTAL_PAGES] }
                : { text: fact.value }),
            }),
        ),
      ),
    }),
  ];
}

function sources(document: TavroDocument, language: Language, context: BlockContext): Paragraph[] {
  const paragraphs: Paragraph[] = [
    new Paragraph({
      heading: HeadingLevel.HEADING_2,
      children: [new TextRun(sourcesHeading(language))],
      keepNext: true,
      spacing: { before: 520, after: 240, line: 260 },
      border: { top: rule(26) },
    }),
  ];
  document.sourceRefs.forEach((reference, index) => {
    const { label, details, excerpt } = sourceReferenceParts(reference, language);
    paragraphs.push(
      new Paragraph({
        indent: { left: 480, hanging: 480 },
        tabStops: [{ type: TabStopType.LEFT, position: 480 }],
        spacing: { before: index === 0 ? 0 : 120, after: excerpt === undefined ? 120 : 30 },
        keepNext: excerpt !== undefined,
        ...(index > 0 && { border: { top: { ...rule(6) } } }),
        children: [
          new TextRun({
            text: twoDigits(index + 1),
            font: context.mediumFont,
            color: C.accent,
            size: 17,
          }),
          new TextRun({ children: [new Tab()] }),
          new TextRun({ text: label, bold: true, size: 17, color: C.ink }),
          new TextRun({ text: details, size: 17, color: C.muted }),
        ],
      }),
    );
    if (excerpt !== undefined) {
      const quoted = language === "de" ? `„${excerpt}“` : `“${excerpt}”`;
      paragraphs.push(
        new Paragraph({
          indent: { left: 480 },
          spacing: { after: 120 },
          children: [new TextRun({ text: quoted, size: 16, color: C.muted })],
        }),
      );
    }
  });
  return paragraphs;
}

function footer(title: string): Footer {
  return new Footer({
    children: [
      new Paragraph({
        tabStops: [{ type: TabStopType.RIGHT, position: CONTENT_WIDTH }],
        children: [
          new TextRun({ text: "Tavro", bold: true, size: 15, color: C.ink }),
          new TextRun({ text: `   ${title}`, size: 15, color: C.muted }),
          new TextRun({
            size: 15,
            color: C.muted,
            children: [new Tab(), PageNumber.CURRENT, " / ", PageNumber.TOTAL_PAGES],
          }),
        ],
      }),
    ],
  });
}

function body(
  blocks: readonly DocumentBlock[],
  language: Language,
  context: BlockContext,
  numbering: boolean,
  typed: boolean,
): (Paragraph | Table)[] {
  const sourcesTitle = sourcesHeading(language);
  const out: (Paragraph | Table)[] = [];
  let section = 0;
  let first = true;
  blocks.forEach((block, index) => {
    if (isSubtitle(blocks, index) && block.type === "paragraph") {
      const text = block.text.trim().replace(/^\*([\s\S]*)\*$/, "$1");
      out.push(
        new Paragraph({
          children: inlineRuns(text, { color: C.muted, size: 21 }, context),
          indent: { right: 998 },
          spacing: { after: 300 },
        }),
      );
      return;
    }
    if (isLeadParagraph(blocks, index) && block.type === "paragraph") {
      out.push(
        new Paragraph({
          children: inlineRuns(block.text, { color: C.ink, size: 26 }, context),
          indent: { right: 398 },
          spacing: { after: 320, line: 300 },
        }),
      );
      return;
    }
    if (block.type === "heading" && block.level <= 2) {
      let text = block.text;
      let number: number | undefined;
      if (block.level === 2 && numbering && plainInline(text).trim() !== sourcesTitle) {
        section += 1;
        number = section;
        if (typed) text = withoutSectionNumber(text);
      }
      const before = first ? 120 : 520;
      if (number !== undefined) {
        out.push(
          new Paragraph({
            children: [
              new TextRun({
                text: twoDigits(number),
                font: context.mediumFont,
                size: 16,
                color: C.accent,
              }),
            ],
            keepNext: true,
            keepLines: true,
            spacing: { before, after: 70 },
            ...(!first && { border: { top: rule(26) } }),
          }),
        );
      }
      out.push(
        new Paragraph({
          heading: block.level === 1 ? HeadingLevel.HEADING_1 : HeadingLevel.HEADING_2,
          children: inlineRuns(text, {}, context),
          keepNext: true,
          keepLines: true,
          indent: { right: 198 },
          spacing: { before: number !== undefined ? 0 : before, after: 260, line: 260 },
          ...(number === undefined && !first && { border: { top: rule(26) } }),
        }),
      );
      first = false;
      return;
    }
    if (block.type === "heading") {
      const levels = [
        HeadingLevel.HEADING_3,
        HeadingLevel.HEADING_4,
        HeadingLevel.HEADING_5,
        HeadingLevel.HEADING_6,
      ] as const;
      out.push(
        new Paragraph({
          heading: levels[block.level - 3],
          children: inlineRuns(block.text, {}, context),
          keepNext: true,
          indent: { right: 998 },
          spacing: { before: block.level === 3 ? 300 : 220, after: 100 },
        }),
      );
      first = false;
      return;
    }
    out.push(...(specialBlock(context, block) ?? ordinaryBlock(context, block)));
    if (block.type !== "pageBreak") first = false;
  });
  return out;
}

function styles(mediumLoaded: boolean, medium: string) {
  const display = (size: number, spacing: number) => ({
    run: {
      font: medium,
      size,
      color: C.ink,
      characterSpacing: spacing,
      ...(!mediumLoaded && { bold: true }),
    },
  });
  const plain = (size: number, color: string) => ({
    run: { font: FONTS.regular, size, bold: true, color },
  });
  return {
    default: {
      document: {
        run: { font: FONTS.regular, size: 20, color: C.body },
        paragraph: { spacing: { line: 312 } },
      },
      title: display(60, -14),
      heading1: display(46, -8),
      heading2: display(38, -6),
      heading3: plain(23, C.ink),
      heading4: plain(20, C.ink),
      heading5: plain(18, C.muted),
      heading6: plain(18, C.muted),
    },
    characterStyles: [
      { id: NUMBERS_STYLE, name: "Tavro Numbers", basedOn: "DefaultParagraphFont", run: {} },
    ],
  };
}

function bulletLevels() {
  return ["•", "◦", "–"].map((text, level) => ({
    level,
    format: LevelFormat.BULLET,
    text,
    alignment: AlignmentType.LEFT,
    style: {
      paragraph: { indent: { left: 340 + level * 340, hanging: 340 } },
      run: { font: FONTS.regular, color: level === 0 ? C.ink : C.muted },
    },
  }));
}

function embeddedFonts(fonts: WordFontFiles) {
  // docx types the font data as a Node Buffer; it only reads bytes from it.
  const data = (bytes: Uint8Array) => bytes as unknown as Buffer;
  return [
    ...(fonts.regular ? [{ name: FONTS.regular, data: data(fonts.regular) }] : []),
    ...(fonts.regular && fonts.bold
      ? [{ name: "Inter Bold Embedded", data: data(fonts.bold) }]
      : []),
    ...(fonts.medium ? [{ name: FONTS.medium, data: data(fonts.medium) }] : []),
  ];
}

export async function writeDocx(document: TavroDocument, fonts: WordFontFiles): Promise<DocxFile> {
  const language = documentLocale(document);
  const blocks = polishDocument(document);
  const sourcesTitle = sourcesHeading(language);
  const sections = blocks.filter(
    (block) =>
      block.type === "heading" &&
      block.level === 2 &&
      plainInline(block.text).trim() !== sourcesTitle,
  ).length;
  const mediumLoaded = fonts.medium !== undefined;
  const mediumFont = mediumLoaded ? FONTS.medium : FONTS.regular;
  const context: BlockContext = {
    citations: citationNumbers(document),
    mediumFont,
    mediumLoaded,
    charts: [],
    language,
  };
  const file = new Document({
    creator: "Tavro",
    title: document.title,
    description: language === "de" ? "Lokal in Tavro erstellt" : "Created locally in Tavro",
    styles: styles(mediumLoaded, mediumFont),
    numbering: { config: [{ reference: BULLETS, levels: bulletLevels() }] },
    fonts: embeddedFonts(fonts),
    sections: [
      {
        properties: {
          page: {
            size: { width: PAGE.width, height: PAGE.height },
            margin: {
              top: PAGE.margin,
              bottom: PAGE.margin,
              left: PAGE.margin,
              right: PAGE.margin,
            },
          },
        },
        footers: { default: footer(document.title) },
        children: [
          ...titleBlock(document, language, sections, mediumFont),
          ...body(blocks, language, context, sections >= 2, typedSectionNumbers(blocks)),
          ...(document.sourceRefs.length > 0 ? sources(document, language, context) : []),
        ],
      },
    ],
  });
  const packed = new Uint8Array(await Packer.toArrayBuffer(file));
  const unknown = unknownCitations(document);
  const linked = linkedCitations(document);
  return {
    bytes: patchDocx(packed, NUMBERS_STYLE, context.charts),
    mime: MIME_DOCX,
    warnings: [
      ...(unknown.length > 0 ? [unknownCitationWarning(unknown)] : []),
      ...(linked.length > 0 ? [linkedCitationWarning(linked)] : []),
      ...chartWarnings(document.blocks, language),
    ],
  };
}
