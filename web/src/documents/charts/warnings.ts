// Telling the student which chart a file leaves out and why: no chart vanishes without a word.
import { localized, type Language, type LocalizedText } from "../../i18n/language";
import type { DocumentBlock } from "../model/schema";
import { readChartBlock } from "./read";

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
