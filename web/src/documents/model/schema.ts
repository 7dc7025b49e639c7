// The result document and the workbook as every reader of stored or received data checks them.
import { z } from "zod";
import { localized } from "../../i18n/language";
import { DOCUMENT_LIMITS } from "./limits";
import { madeOnFirstUse } from "./madeOnFirstUse";
import { MODEL_MESSAGES } from "./messages";

// Built on first use, not while the module loads: making these schemas is a noticeable part of
// a window's start, and most starts never read a document.
function build() {
  const blockText = z.string().max(DOCUMENT_LIMITS.text);

  const ListMarkerSchema = z.enum(["bullet", "number", "todo", "done"]);
  const CellAlignSchema = z.enum(["left", "center", "right"]);

  const HeadingBlockSchema = z.object({
    type: z.literal("heading"),
    level: z.number().int().min(1).max(6),
    text: blockText,
  });

  const ParagraphBlockSchema = z.object({ type: z.literal("paragraph"), text: blockText });

  const ListBlockSchema = z.object({
    type: z.literal("list"),
    ordered: z.boolean(),
    items: z.array(blockText).max(DOCUMENT_LIMITS.items),
    levels: z.array(z.number().int().min(0).max(5)).max(DOCUMENT_LIMITS.items).optional(),
    markers: z.array(ListMarkerSchema).max(DOCUMENT_LIMITS.items).optional(),
    start: z.number().int().min(0).max(DOCUMENT_LIMITS.listStart).optional(),
  });

  const TableBlockSchema = z.object({
    type: z.literal("table"),
    headers: z.array(blockText).min(1).max(DOCUMENT_LIMITS.columns),
    rows: z.array(z.array(blockText).max(DOCUMENT_LIMITS.columns)).max(DOCUMENT_LIMITS.rows),
    align: z.array(CellAlignSchema).max(DOCUMENT_LIMITS.columns).optional(),
  });

  const CodeBlockSchema = z.object({
    type: z.literal("code"),
    text: blockText,
    language: z.string().max(DOCUMENT_LIMITS.language).default(""),
  });

  const QuoteBlockSchema = z.object({ type: z.literal("quote"), text: blockText });
  const RuleBlockSchema = z.object({ type: z.literal("rule") });
  const PageBreakBlockSchema = z.object({ type: z.literal("pageBreak") });

  const DocumentBlockSchema = z.discriminatedUnion("type", [
    HeadingBlockSchema,
    ParagraphBlockSchema,
    ListBlockSchema,
    TableBlockSchema,
    CodeBlockSchema,
    QuoteBlockSchema,
    RuleBlockSchema,
    PageBreakBlockSchema,
  ]);

  const dateTime = z.iso.datetime();

  const SourceReferenceSchema = z.object({
    contextId: z.uuid(),
    hash: z.string().min(1).max(128),
    label: z.string().min(1).max(240),
    quote: z.string().min(1).max(2_000),
    page: z.number().int().positive().optional(),
    url: z
      .url()
      .max(2_048)
      .regex(/^https?:\/\//i)
      .optional(),
    retrievedAt: dateTime.optional(),
  });

  const TavroDocumentSchema = z
    .object({
      id: z.uuid(),
      title: z.string().min(1).max(DOCUMENT_LIMITS.title),
      blocks: z.array(DocumentBlockSchema).max(DOCUMENT_LIMITS.blocks),
      sourceRefs: z.array(SourceReferenceSchema).max(200),
      createdAt: dateTime,
      updatedAt: dateTime,
      // Set on an answer whose own sources list was taken as it arrived; every line after that is
      // kept as written. Results stored before carry the model's list still (see parse).
      modelListTaken: z.literal(true).optional(),
    })
    .superRefine((document, context) => {
      // The field rules may already have failed; these rules look only at what they can read.
      if (!Array.isArray(document.blocks)) return;
      let jsonLength = 0;
      let sizeReported = false;
      document.blocks.forEach((block: unknown, index) => {
        const path = ["blocks", index];
        const report = (message: string) => context.addIssue({ code: "custom", message, path });
        if (!sizeReported) {
          jsonLength += JSON.stringify(block)?.length ?? 0;
          if (jsonLength > DOCUMENT_LIMITS.json) {
            sizeReported = true;
            report(localized(MODEL_MESSAGES.tooLarge));
          }
        }
        if (typeof block !== "object" || block === null) return;
        const record = block as Record<string, unknown>;
        if (record.type === "table" && Array.isArray(record.headers)) {
          const columns = record.headers.length;
          const rows = Array.isArray(record.rows) ? record.rows : [];
          if (rows.some((row) => !Array.isArray(row) || row.length !== columns)) {
            report(localized(MODEL_MESSAGES.tableColumns));
          }
          if (Array.isArray(record.align) && record.align.length !== columns) {
            report(localized(MODEL_MESSAGES.tableAlign));
          }
        }
        if (record.type === "list" && Array.isArray(record.items)) {
          const count = record.items.length;
          const mismatched = (value: unknown) => Array.isArray(value) && value.length !== count;
          if (mismatched(record.levels) || mismatched(record.markers)) {
            report(localized(MODEL_MESSAGES.listLevels));
          }
        }
      });
    });

  return {
    ListMarkerSchema,
    CellAlignSchema,
    DocumentBlockSchema,
    SourceReferenceSchema,
    TavroDocumentSchema,
  };
}

const schemas = madeOnFirstUse(build);
type Schemas = ReturnType<typeof build>;

export const ListMarkerSchema = z.lazy(() => schemas().ListMarkerSchema);
export const CellAlignSchema = z.lazy(() => schemas().CellAlignSchema);
export const DocumentBlockSchema = z.lazy(() => schemas().DocumentBlockSchema);
export const SourceReferenceSchema = z.lazy(() => schemas().SourceReferenceSchema);
export const TavroDocumentSchema = z.lazy(() => schemas().TavroDocumentSchema);

export type ListMarker = z.infer<Schemas["ListMarkerSchema"]>;
export type CellAlign = z.infer<Schemas["CellAlignSchema"]>;
export type HeadingBlock = Extract<DocumentBlock, { type: "heading" }>;
export type ParagraphBlock = Extract<DocumentBlock, { type: "paragraph" }>;
export type ListBlock = Extract<DocumentBlock, { type: "list" }>;
export type TableBlock = Extract<DocumentBlock, { type: "table" }>;
export type CodeBlock = Extract<DocumentBlock, { type: "code" }>;
export type QuoteBlock = Extract<DocumentBlock, { type: "quote" }>;
export type RuleBlock = Extract<DocumentBlock, { type: "rule" }>;
export type PageBreakBlock = Extract<DocumentBlock, { type: "pageBreak" }>;
export type DocumentBlock = z.infer<Schemas["DocumentBlockSchema"]>;
export type SourceReference = z.infer<Schemas["SourceReferenceSchema"]>;
export type TavroDocument = z.infer<Schemas["TavroDocumentSchema"]>;
