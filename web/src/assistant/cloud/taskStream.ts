// The strict reader of one task's event stream across all its attempts: every event in order,
// exactly once, for one task, within the output limit. Events the service repeats after a
// resumption are dropped by number, provided they did not change.
import { localized } from "../../i18n/language";
import { type TaskEvent, TaskEventSchema, TaskStreamError } from "./taskSchemas";

const OUTPUT_LIMIT = 200_000;
const LOST_CONNECTION_CODES = ["stream_failed", "NETWORK_ERROR", "STREAM_INCOMPLETE"];
const EVENT_ID = /^([0-9a-f-]{36}):(\d{1,4})$/i;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

const fail = (de: string, en: string, retryable = false): never => {
  throw new TaskStreamError(localized({ de, en }), retryable);
};

/** Task id (lower case) and sequence of an event identifier. */
export function parseEventId(eventId: string): { taskId: string; sequence: number } {
  const match = EVENT_ID.exec(eventId);
  const sequence = match === null ? 0 : Number(match[2]);
  if (match === null || !UUID.test(match[1]!) || sequence < 1 || sequence > 2_049) {
    return fail(
      "Der Aufgaben-Stream enthält eine ungültige Ereignis-ID.",
      "The task stream contains an invalid event ID.",
    );
  }
  return { taskId: match[1]!.toLowerCase(), sequence };
}

export class TaskStream {
  taskId: string | undefined;
  cursor: string | undefined;
  complete = false;
  sequence = 0;
  readonly seen = new Map<number, string>();
  outputCharacters = 0;

  /** The event to show, or undefined for a repeat; throws `TaskStreamError`. */
  accept(event: unknown, eventId: string | null | undefined): TaskEvent | undefined {
    const parsed = TaskEventSchema.safeParse(event);
    if (!parsed.success) {
      return fail(
        "Der Aufgaben-Stream enthält ungültige Inhalte.",
        "The task stream contains invalid content.",
      );
    }
    const checked = parsed.data;
    if (eventId === null || eventId === undefined) {
      if (checked.type === "error")
        throw new TaskStreamError(
          checked.message,
          LOST_CONNECTION_CODES.includes(checked.code),
          checked.code,
        );
      return fail(
        "Die Ereignis-ID fehlt im Aufgaben-Stream.",
        "The task stream is missing an event ID.",
      );
    }
    const { taskId, sequence } = parseEventId(eventId);
    if (this.taskId !== undefined && taskId !== this.taskId) {
      fail(
        "Der Ereigniszeiger gehört zu einer anderen Aufgabe.",
        "The event cursor belongs to a different task.",
      );
    }
    if (
      (checked.type === "start" || checked.type === "done") &&
      checked.taskId.toLowerCase() !== taskId
    ) {
      fail(
        "Die Aufgaben-ID im Stream ist inkonsistent.",
        "The task ID in the stream is inconsistent.",
      );
    }
    const text = JSON.stringify(event);
    if (sequence <= this.sequence) {
      if (this.seen.get(sequence) !== text) {
        fail(
          "Ein wiederholtes Aufgabenereignis hat seinen Inhalt geändert.",
          "A repeated task event changed its content.",
        );
      }
      return undefined;
    }
    if (this.complete) {
      fail(
        "Nach dem Abschluss wurde weiterer Aufgabeninhalt geliefert.",
        "More task content arrived after the task had finished.",
      );
    }
    if (sequence !== this.sequence + 1) {
      fail("Im Aufgaben-Stream fehlen Ereignisse.", "Events are missing from the task stream.");
    }
    if (checked.type === "text") {
      const total = this.outputCharacters + checked.text.length;
      if (total > OUTPUT_LIMIT) {
        fail(
          "Der Aufgaben-Stream überschreitet das Ausgabelimit.",
          "The task stream exceeds the output limit.",
        );
      }
      this.outputCharacters = total;
    }
    this.taskId = taskId;
    this.sequence = sequence;
    this.cursor = `${taskId}:${sequence}`;
    this.seen.set(sequence, text);
    if (checked.type === "done" || checked.type === "error") this.complete = true;
    return checked;
  }
}
