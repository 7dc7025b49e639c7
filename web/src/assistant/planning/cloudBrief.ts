// The short brief appended to a request that goes to the cloud service.
import { localized } from "../../i18n/language";
import { formatLabel, isTableFormat, type ResultFormat } from "../formats";
import { cutText } from "../text";
import type { PlanSource } from "./planTask";

export const PROMPT_LIMIT = 7_400;
const SOURCE_NAMES_LIMIT = 300;

/** The request as the local agent receives it: the student's text, cut, without a brief. */
export function agentPrompt(prompt: string): string {
  return cutText(prompt, PROMPT_LIMIT);
}

export function buildCloudBrief(
  prompt: string,
  format: ResultFormat,
  sources: readonly PlanSource[],
): string {
  const parts = [
    localized({
      de: "Tavro-Auftrag: Erledige die Aufgabe vollständig und selbstständig, ohne Rückfragen und ohne Einleitungssatz wie „Hier ist“.",
      en: "Tavro task: Complete the task fully and on your own, without follow-up questions and without an opening line like “Here is”. Answer in the language of the request.",
    }),
  ];
  if (sources.length > 0) {
    const names = cutText(
      sources.map((source) => source.name ?? "").join(", "),
      SOURCE_NAMES_LIMIT,
    );
    parts.push(
      localized({
        de: ` Arbeite mit den mitgegebenen Unterlagen (${names}).`,
        en: ` Work with the attached materials (${names}).`,
      }),
    );
  }
  parts.push(
    " ",
    isTableFormat(format)
      ? localized({
          de: "Liefere die Daten als eine oder mehrere saubere Markdown-Tabellen (erste Zeile Spaltennamen, keine leeren Spalten). Jede Tabelle wird ein Tabellenblatt; setze vor jede Tabelle eine kurze ##-Überschrift als Blattname.",
          en: "Deliver the data as one or more clean Markdown tables (first row column names, no empty columns). Each table becomes a sheet; put a short ## heading before each table as the sheet name.",
        })
      : localized({
          de: "Liefere das fertige Ergebnis direkt als vollständiges, gut gegliedertes Markdown-Dokument mit einer #-Überschrift als Titel.",
          en: "Deliver the finished result directly as a complete, well-structured Markdown document with a # heading as its title.",
        }),
    localized({ de: " Zielformat: ", en: " Target format: " }),
    formatLabel(format),
    ".",
  );
  return `${cutText(prompt.trim(), PROMPT_LIMIT)}\n\n[${parts.join("")}]`;
}
