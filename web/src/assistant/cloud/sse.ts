// Server-sent events of a task stream read by the page itself (the browser preview): blocks
// split at blank lines, each with at most one identifier and JSON data, within size limits.
import { localized } from "../../i18n/language";
import { TaskStreamError } from "./taskSchemas";

export type StreamBlock = { eventId: string | null; data: unknown };

const BLOCK_LIMIT = 262_144;
const BLOCK_END = /\r?\n\r?\n/;

const tooLarge = () =>
  new TaskStreamError(
    localized({
      de: "Ein Aufgabenereignis überschreitet das Größenlimit.",
      en: "A task event exceeds the size limit.",
    }),
  );

/** One block's event, or undefined when it carries no data. */
export function parseBlock(block: string): StreamBlock | undefined {
  const ids: string[] = [];
  const data: string[] = [];
  for (const line of block.split(/\r?\n/)) {
    if (line.startsWith("id:")) ids.push(line.slice(3).trim());
    else if (line.startsWith("data:")) data.push(line.slice(5).replace(/^\s+/, ""));
  }
  if (data.length === 0) return undefined;
  if (ids.length > 1) {
    throw new TaskStreamError(
      localized({
        de: "Das Aufgabenereignis hat mehrere Ereignis-IDs.",
        en: "The task event has more than one event ID.",
      }),
    );
  }
  try {
    return { eventId: ids[0] ?? null, data: JSON.parse(data.join("\n")) };
  } catch {
    throw new TaskStreamError(
      localized({
        de: "Das Aufgabenereignis enthält ungültiges JSON.",
        en: "The task event contains invalid JSON.",
      }),
    );
  }
}

/** Splits decoded text into finished blocks, keeping the unfinished rest. */
export class SseSplitter {
  private rest = "";

  push(text: string): StreamBlock[] {
    this.rest += text;
    const events: StreamBlock[] = [];
    for (let match = BLOCK_END.exec(this.rest); match !== null; match = BLOCK_END.exec(this.rest)) {
      const block = this.rest.slice(0, match.index);
      this.rest = this.rest.slice(match.index + match[0].length);
      if (block.length > BLOCK_LIMIT) throw tooLarge();
      const event = parseBlock(block);
      if (event !== undefined) events.push(event);
    }
    if (this.rest.length > BLOCK_LIMIT) throw tooLarge();
    return events;
  }
}
