// The records of a cloud task as the page sends and reads them, strict in both directions.
import { z } from "zod";
import { ContextItemSchema } from "../../context/contextItem";
import { CitationSchema } from "./citation";

const HYPHENATED_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// Schemas are made on first use (z.lazy), not while a window's modules load.
export const TaskInputSchema = z.lazy(() =>
  z
    .strictObject({
      requestId: z.string().regex(HYPHENATED_UUID),
      prompt: z.string().min(1).max(8_000),
      context: z.array(ContextItemSchema).max(12),
      research: z.boolean().default(false),
    })
    .refine(
      (input) =>
        input.context.reduce(
          (sum, item) =>
            sum +
            item.text.length +
            (item.pages ?? []).reduce((pages, page) => pages + page.text.length, 0),
          0,
        ) <= 200_000,
      "Context exceeds 200000 characters including pages",
    ),
);
export type TaskInput = z.infer<typeof TaskInputSchema>;

export const TaskEventSchema = z.lazy(() =>
  z.discriminatedUnion("type", [
    z.strictObject({ type: z.literal("start"), taskId: z.uuid() }),
    z.strictObject({ type: z.literal("progress"), message: z.string().min(1).max(2_000) }),
    z.strictObject({ type: z.literal("text"), text: z.string().min(1).max(200_000) }),
    z.strictObject({ type: z.literal("citation"), citation: CitationSchema }),
    z.strictObject({
      type: z.literal("result"),
      title: z.string().min(1).max(240),
      markdown: z.string().min(1).max(200_000),
    }),
    z.strictObject({ type: z.literal("done"), taskId: z.uuid() }),
    z.strictObject({
      type: z.literal("error"),
      code: z.string().min(1).max(128),
      message: z.string().min(1).max(2_000),
    }),
  ]),
);
export type TaskEvent = z.infer<typeof TaskEventSchema>;

export class TaskStreamError extends Error {
  override name = "TaskStreamError";
  constructor(
    message: string,
    readonly retryable = false,
    /** The native or service code behind it, when there is one. */
    readonly code?: string,
  ) {
    super(message);
  }
}
