// One source as the assistant sees it: the record shared by the workspace, the cloud task and
// the page's own agent. Read strictly: a member nobody knows is an error, not a passenger.
import { z } from "zod";

export const CONTEXT_KINDS = [
  "pdf",
  "document",
  "text",
  "table",
  "url",
  "browser",
  "snapshot",
] as const;
export type ContextKind = (typeof CONTEXT_KINDS)[number];

export const CONTEXT_OPERATIONS = ["preview", "extract", "ask", "export", "calculate"] as const;

export const CONTEXT_LIMITS = {
  name: 240,
  hash: 128,
  scope: 500,
  source: 2_048,
  text: 200_000,
  segments: 20,
  pages: 500,
  pageText: 100_000,
} as const;

// Versions 1 to 8 with the RFC variant, plus the nil and max UUIDs, in either letter case.
const UUID_TEXT =
  /^(?:[0-9a-f]{8}-[0-9a-f]{4}-[1-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}|0{8}-0{4}-0{4}-0{4}-0{12}|f{8}-f{4}-f{4}-f{4}-f{12})$/i;

// UTC only: a stored offset would make ordering by text wrong elsewhere.
const UTC_MOMENT = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?Z$/;

function daysInMonth(year: number, month: number): number {
  if (month === 2) {
    const leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
    return leap ? 29 : 28;
  }
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

/** An ISO 8601 UTC date and time ending in "Z", with a real calendar date. */
export function isUtcMoment(text: string): boolean {
  const match = UTC_MOMENT.exec(text);
  if (match === null) return false;
  const [year, month, day, hour, minute] = match.slice(1, 6).map(Number) as [
    number,
    number,
    number,
    number,
    number,
  ];
  const second = match[6] === undefined ? 0 : Number(match[6]);
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return false;
  return hour <= 23 && minute <= 59 && second <= 59;
}

/** Characters as the native side counts them: Unicode scalar values, not UTF-16 units. */
export function scalarLength(text: string): number {
  let count = 0;
  for (const _character of text) count += 1;
  return count;
}

// Schemas are made on first use (z.lazy), not while a window's modules load.
export const TextSegmentSchema = z.lazy(() =>
  z.strictObject({
    start: z.number().int().min(0).max(CONTEXT_LIMITS.text),
    end: z.number().int().min(1).max(CONTEXT_LIMITS.text),
  }),
);

// Page entries written by older versions may carry extra members; they are dropped on reading.
export const ContextPageSchema = z.lazy(() =>
  z.object({
    number: z.number().int().positive(),
    text: z.string().max(CONTEXT_LIMITS.pageText),
  }),
);

export const CONTEXT_ITEM_RULES = {
  pagesWithSegments: "Page excerpts and text segments cannot be combined",
  segmentOrder: "Text segments must be ordered, non-overlapping ranges within the transmitted text",
} as const;

export const ContextItemSchema = z.lazy(() =>
  z
    .strictObject({
      id: z.string().regex(UUID_TEXT),
      kind: z.enum(CONTEXT_KINDS),
      // Counted like the browser bridge counts a page title, so a title it accepted fits here.
      name: z
        .string()
        .min(1)
        .refine(
          (name) => name.length <= CONTEXT_LIMITS.name || scalarLength(name) <= CONTEXT_LIMITS.name,
          `Too big: expected string to have <=${CONTEXT_LIMITS.name} characters`,
        ),
      capturedAt: z.string().refine(isUtcMoment, "Expected an ISO 8601 UTC date and time"),
      hash: z.string().min(1).max(CONTEXT_LIMITS.hash),
      scope: z.string().min(1).max(CONTEXT_LIMITS.scope),
      source: z.string().max(CONTEXT_LIMITS.source).optional(),
      text: z.string().max(CONTEXT_LIMITS.text),
      selected: z.boolean().default(true),
      textSegments: z.array(TextSegmentSchema).min(1).max(CONTEXT_LIMITS.segments).optional(),
      pages: z.array(ContextPageSchema).max(CONTEXT_LIMITS.pages).optional(),
      operations: z.array(z.enum(CONTEXT_OPERATIONS)),
    })
    .superRefine((item, context) => {
      const segments = item.textSegments;
      if (segments === undefined) return;
      if (item.pages !== undefined && item.pages.length > 0) {
        context.addIssue({
          code: "custom",
          message: CONTEXT_ITEM_RULES.pagesWithSegments,
          path: ["textSegments"],
        });
        return;
      }
      let previousEnd = 0;
      for (const [index, segment] of segments.entries()) {
        if (
          segment.end <= segment.start ||
          segment.end > item.text.length ||
          segment.start < previousEnd
        ) {
          context.addIssue({
            code: "custom",
            message: CONTEXT_ITEM_RULES.segmentOrder,
            path: ["textSegments", index],
          });
          return;
        }
        previousEnd = segment.end;
      }
    }),
);

export type ContextItem = z.infer<typeof ContextItemSchema>;
export type ContextItemInput = z.input<typeof ContextItemSchema>;
export type ContextPage = z.infer<typeof ContextPageSchema>;
export type TextSegment = z.infer<typeof TextSegmentSchema>;
