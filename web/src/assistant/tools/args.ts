// Reading the model's arguments leniently: texts are trimmed and cut, whole numbers may come
// as numbers or digit texts, anything else counts as absent.
import { localized } from "../../i18n/language";
import { sourceId, type AgentSource } from "../sources";
import { cutText } from "../text";
import { ToolError, type ToolArguments, type ToolContext } from "./types";

export const TEXT_ARGUMENT = 400;

export function textArg(args: ToolArguments, key: string, max = TEXT_ARGUMENT): string {
  const value = args[key];
  return typeof value === "string" ? cutText(value.trim(), max) : "";
}

/** A whole number of at least 0, rounded down; undefined when absent or unreadable. */
export function wholeArg(args: ToolArguments, key: string): number | undefined {
  const value = args[key];
  if (typeof value === "number" && Number.isFinite(value)) return Math.max(0, Math.floor(value));
  if (typeof value === "string" && /^\d+$/.test(value.trim())) return Number(value.trim());
  return undefined;
}

/** The source named by an id such as "Q2", or undefined. */
export function findSource(
  context: ToolContext,
  raw: string,
): { source: AgentSource; id: string } | undefined {
  const id = cutText(raw.trim(), 20).toUpperCase();
  const match = /^Q(\d{1,3})$/.exec(id);
  if (match === null) return undefined;
  const index = Number(match[1]) - 1;
  const source = context.sources[index];
  return source === undefined ? undefined : { source, id: sourceId(index) };
}

export function unknownSource(raw: string): ToolError {
  const given = cutText(raw.trim(), 20);
  return new ToolError(
    localized({
      de: `Unbekannte Quelle „${given}“. Nutze eine Kennung aus list_sources (z. B. Q1).`,
      en: `Unknown source “${given}”. Use an id from list_sources (e.g. Q1).`,
    }),
  );
}

export function requireSource(
  context: ToolContext,
  args: ToolArguments,
  key = "source",
): { source: AgentSource; id: string } {
  const raw = textArg(args, key);
  const found = findSource(context, raw);
  if (found === undefined) throw unknownSource(raw);
  return found;
}

/** A function call the model can copy, e.g. read_source(source="Q1", page=3). */
export function callHint(tool: string, args: Record<string, string | number | undefined>): string {
  const parts = Object.entries(args)
    .filter((entry): entry is [string, string | number] => entry[1] !== undefined)
    .map(([key, value]) => `${key}=${typeof value === "string" ? JSON.stringify(value) : value}`);
  return `${tool}(${parts.join(", ")})`;
}
