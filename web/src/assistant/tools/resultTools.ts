// Earlier results the student may refer to ("the summary from yesterday").
import { formatNumber } from "../../i18n/format";
import { localized } from "../../i18n/language";
import { registerEvidence } from "../evidence";
import { cutText } from "../text";
import { callHint, textArg, wholeArg } from "./args";
import {
  ToolError,
  type AgentResult,
  type AgentTool,
  type ToolArguments,
  type ToolContext,
} from "./types";

export const RESULTS_SHOWN = 20;
const READ_RESULT_LIMIT = 8_000;
const DAY = 86_400_000;

function age(updatedAt: string, now: Date): string {
  const days = Math.floor((now.getTime() - new Date(updatedAt).getTime()) / DAY);
  if (!Number.isFinite(days) || days <= 0) return localized({ de: "heute", en: "today" });
  if (days === 1) return localized({ de: "gestern", en: "yesterday" });
  const shown = formatNumber(days);
  return localized({ de: `vor ${shown} Tagen`, en: `${shown} days ago` });
}

function findResult(
  context: ToolContext,
  args: ToolArguments,
): { result: AgentResult; id: string } {
  const raw = textArg(args, "result", 20).toUpperCase();
  const match = /^R(\d{1,2})$/.exec(raw);
  const index = match === null ? -1 : Number(match[1]) - 1;
  const result = index >= 0 && index < RESULTS_SHOWN ? context.results[index] : undefined;
  if (result === undefined) {
    throw new ToolError(
      localized({
        de: "Unbekanntes Ergebnis. Nutze eine Kennung aus list_results.",
        en: "Unknown result. Use an id from list_results.",
      }),
    );
  }
  return { result, id: `R${index + 1}` };
}

export function listResultsTool(context: ToolContext): AgentTool {
  return {
    name: "list_results",
    description: localized({
      de: "Listet frühere Tavro-Ergebnisse (R1, R2 …) – für Anfragen, die sich auf etwas Früheres beziehen.",
      en: "Lists earlier Tavro results (R1, R2 …) – for requests that refer to something earlier.",
    }),
    parameters: { type: "object", properties: {}, additionalProperties: false },
    label: () =>
      localized({ de: "Schaut in frühere Ergebnisse", en: "Looking at earlier results" }),
    run: () => {
      const results = context.results.slice(0, RESULTS_SHOWN);
      if (results.length === 0) {
        return localized({
          de: "Es gibt noch keine früheren Ergebnisse.",
          en: "There are no earlier results yet.",
        });
      }
      const now = context.now?.() ?? new Date();
      return results
        .map((result, index) =>
          [`R${index + 1}`, result.title, age(result.updatedAt, now)].join(" · "),
        )
        .join("\n");
    },
  };
}

export function readResultTool(context: ToolContext): AgentTool {
  return {
    name: "read_result",
    description: localized({
      de: "Liest ein früheres Ergebnis als Markdown, bis zu 8000 Zeichen ab der Position offset. Zitiere nie das Ergebnis selbst, sondern die Quellenkennungen darin: Sie nennen die Unterlagen, auf die es sich stützt.",
      en: "Reads an earlier result as Markdown, up to 8000 characters from the position offset. Never cite the result itself, but the citation markers in it: they name the materials it relies on.",
    }),
    parameters: {
      type: "object",
      properties: {
        result: {
          type: "string",
          description: localized({
            de: "Kennung aus list_results, z. B. R1",
            en: "Id from list_results, e.g. R1",
          }),
        },
        offset: { type: "integer", minimum: 0 },
      },
      required: ["result"],
      additionalProperties: false,
    },
    label: (args) => {
      try {
        const title = cutText(findResult(context, args).result.title, 40);
        return localized({ de: `Liest „${title}“`, en: `Reading “${title}”` });
      } catch {
        return localized({ de: "Liest ein früheres Ergebnis", en: "Reading an earlier result" });
      }
    },
    run: (args) => {
      const { result, id } = findResult(context, args);
      // The result is read, never cited: its markers name the passages it cited, as this run
      // numbers them, so that a copied marker cites the student's source again.
      const { markdown, warnings } = result.read((passage) =>
        Number(registerEvidence(context.evidence, passage, passage.page, passage.quote).slice(1)),
      );
      if (warnings.length > 0) context.onWarnings?.(warnings);
      const start = Math.min(wholeArg(args, "offset") ?? 0, markdown.length);
      const end = Math.min(markdown.length, start + READ_RESULT_LIMIT);
      const range = localized({
        de: `Zeichen ${start}–${end} von ${markdown.length}`,
        en: `characters ${start}–${end} of ${markdown.length}`,
      });
      let output = `${result.title} · ${range}\n\n${markdown.slice(start, end)}`;
      if (end < markdown.length) {
        const hint = callHint("read_result", { result: id, offset: end });
        output += `\n\n${localized({ de: `Weiter mit ${hint}.`, en: `Continue with ${hint}.` })}`;
      }
      return output;
    },
  };
}
