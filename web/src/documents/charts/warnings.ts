// Telling the student which chart a file leaves out and why: no chart vanishes without a word.
import { localized, type Language, type LocalizedText } from "../../i18n/language";
import type { DocumentBlock } from "../model/schema";
import { readChartBlock, type ReadChart } from "./read";

/** The warning for one chart: named by its title, else by its place among the charts. */
export function chartWarning(
  title: string | undefined,
  position: number,
  reason: LocalizedText,
): string {
  return localized({
    de: `Das Diagramm „${title ?? `Diagramm ${position}`}“ fehlt in der Datei: ${reason.de}`,
    en: `The chart “${title ?? `Chart ${position}`}” is left out of the file: ${reason.en}`,
  });
}

/** The chart code blocks of a document, each with its place (1-based) among them. */
export function chartBlocks(
  blocks: readonly DocumentBlock[],
): { text: string; position: number }[] {
  return blocks
    .filter((block) => block.type === "code" && block.language === "chart")
    .map((block, index) => ({ text: (block as { text: string }).text, position: index + 1 }));
}

/** The warning for a chart that shows only the first of its points or series. */
export function leftOutWarning(chart: ReadChart, position: number): string | undefined {
  const { points, series } = chart.left ?? {};
  if (points === undefined && series === undefined) return undefined;
  const name = chart.title ?? `Diagramm ${position}`;
  const nameEn = chart.title ?? `Chart ${position}`;
  const de = [
    points && `die ersten ${points.shown} von ${points.total} Punkten`,
    series && `die ersten ${series.shown} von ${series.total} Reihen`,
  ].filter(Boolean);
  const en = [
    points && `the first ${points.shown} of ${points.total} points`,
    series && `the first ${series.shown} of ${series.total} series`,
  ].filter(Boolean);
  return localized({
    de: `Das Diagramm „${name}“ zeigt nur ${de.join(" und ")}; die übrigen fehlen in der Grafik.`,
    en: `The chart “${nameEn}” shows only ${en.join(" and ")}; the rest are left out of the picture.`,
  });
}

/** A warning for every chart of the document that shows only part of its data. */
export function leftOutChartWarnings(
  blocks: readonly DocumentBlock[],
  language: Language,
): string[] {
  return chartBlocks(blocks).flatMap(({ text, position }) => {
    const reading = readChartBlock(text, language);
    const warning = "chart" in reading ? leftOutWarning(reading.chart, position) : undefined;
    return warning === undefined ? [] : [warning];
  });
}

/** What a document's charts leave out: the charts that give none, then those cut short. */
export function chartWarnings(blocks: readonly DocumentBlock[], language: Language): string[] {
  return [...unreadableChartWarnings(blocks, language), ...leftOutChartWarnings(blocks, language)];
}

/** A warning for every chart block of the document that gives no chart. */
export function unreadableChartWarnings(
  blocks: readonly DocumentBlock[],
  language: Language,
): string[] {
  return chartBlocks(blocks).flatMap(({ text, position }) => {
    const reading = readChartBlock(text, language);
    return "problem" in reading
      ? [chartWarning(reading.problem.title, position, reading.problem.reason)]
      : [];
  });
}
