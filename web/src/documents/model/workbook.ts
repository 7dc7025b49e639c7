// A spreadsheet result or an imported table.
import { z } from "zod";
import { madeOnFirstUse } from "./madeOnFirstUse";

// Built on first use, not while the module loads (see schema.ts).
function build() {
  const SPREADSHEET_TEXT = 32_767;

  const EmptyCellSchema = z.object({ type: z.literal("empty"), value: z.null() });
  const TextCellSchema = z.object({
    type: z.literal("text"),
    value: z.string().max(SPREADSHEET_TEXT),
  });
  // How the number was written, where known: `decimals` its decimal places ("2,0" keeps one; of
  // the mantissa in e-notation; of the percentage in "12,5 %"), `scientific` in e-notation
  // ("1,602E-19"), `grouped` with thousands separators ("1.000"). A number written with more than
  // digits keeps that too: `plus` a leading "+" ("+1,5"), `parentheses` a negative in parentheses
  // ("(1.234)"), `inParentheses` a positive shown in parentheses (a standard error "(0,23)"),
  // `percent` a percentage whose value is the fraction ("12,5 %" is 0.125), `prefix`
  // and `suffix` the currency or percent sign with its spacing ("€ ", " €", " %"), and `written`
  // the whole text as written, which text forms of the cell repeat. A duration or time of day is
  // a number of days with `time` its spreadsheet format ("[h]:mm", "hh:mm:ss"); `written` shows
  // it ("37:30").
  const NumberCellSchema = z.object({
    type: z.literal("number"),
    value: z.number(),
    decimals: z.number().int().min(0).max(15).optional(),
    scientific: z.boolean().optional(),
    grouped: z.boolean().optional(),
    plus: z.boolean().optional(),
    parentheses: z.boolean().optional(),
    inParentheses: z.boolean().optional(),
    percent: z.boolean().optional(),
    prefix: z.string().max(8).optional(),
    suffix: z.string().max(8).optional(),
    written: z.string().max(240).optional(),
    time: z.string().max(40).optional(),
    // A negative amount shows its minus after the currency sign ("€ -12,00"), as its
    // spreadsheet format writes it.
    minusAfterPrefix: z.boolean().optional(),
  });
  const BooleanCellSchema = z.object({ type: z.literal("boolean"), value: z.boolean() });
  // A date is the moment whose UTC fields are the date and clock time as written; `format` is
  // the spreadsheet format that shows it ("dd.mm.yyyy", "d. mmm yyyy", "yyyy-mm-dd hh:mm:ss")
  // and `written` the text it was read from ("01.12.2026").
  const DateCellSchema = z.object({
    type: z.literal("date"),
    value: z.iso.datetime({ offset: true }),
    format: z.string().max(60).optional(),
    written: z.string().max(240).optional(),
  });
  const ErrorCellSchema = z.object({ type: z.literal("error"), value: z.string().max(240) });

  /** A cell that holds a value of its own (also the cached result of a formula). */
  const valueCells = [
    EmptyCellSchema,
    TextCellSchema,
    NumberCellSchema,
    BooleanCellSchema,
    DateCellSchema,
    ErrorCellSchema,
  ] as const;
  const ValueCellSchema = z.discriminatedUnion("type", valueCells);

  const FormulaCellSchema = z.object({
    type: z.literal("formula"),
    formula: z.string().max(SPREADSHEET_TEXT),
    cached: ValueCellSchema.optional(),
    value: z.string().max(SPREADSHEET_TEXT),
  });

  const CellSchema = z.discriminatedUnion("type", [...valueCells, FormulaCellSchema]);

  const SheetNoteSchema = z.object({
    kind: z.enum(["title", "text", "item", "callout"]),
    text: z.string().max(4_000),
    label: z.string().max(60).optional(),
    tone: z.enum(["note", "tip", "important", "warning", "caution", "quote"]).optional(),
  });

  const SheetSchema = z.object({
    name: z.string().min(1).max(31),
    rows: z.array(z.array(CellSchema).max(100)).min(1).max(10_000),
    hidden: z.boolean().optional(),
    notes: z.array(SheetNoteSchema).max(200).optional(),
  });

  /** Chart descriptions keep every further key as written; their readers clamp what they use. */
  const ChartSpecSchema = z.looseObject({
    type: z.enum(["bar", "hbar", "line", "donut", "stats"]),
  });

  const WorkbookSchema = z.object({
    id: z.uuid(),
    name: z.string().min(1).max(240),
    sheets: z.array(SheetSchema).min(1).max(50),
    warnings: z.array(z.string().max(500)).max(200),
    delimiter: z.enum([",", ";", "\t"]).optional(),
    // The notation a CSV source writes its numbers in ("de" "1.234,5", "en" "1,234.5"), which a
    // CSV made from it writes again.
    notation: z.enum(["de", "en"]).optional(),
    design: z.literal("tavro").optional(),
    charts: z
      .array(z.object({ sheet: z.string().min(1).max(31), spec: ChartSpecSchema }))
      .max(20)
      .optional(),
  });

  return {
    ValueCellSchema,
    CellSchema,
    SheetNoteSchema,
    SheetSchema,
    ChartSpecSchema,
    WorkbookSchema,
  };
}

const schemas = madeOnFirstUse(build);
type Schemas = ReturnType<typeof build>;

export const ValueCellSchema = z.lazy(() => schemas().ValueCellSchema);
export const CellSchema = z.lazy(() => schemas().CellSchema);
export const SheetNoteSchema = z.lazy(() => schemas().SheetNoteSchema);
export const SheetSchema = z.lazy(() => schemas().SheetSchema);
export const ChartSpecSchema = z.lazy(() => schemas().ChartSpecSchema);
export const WorkbookSchema = z.lazy(() => schemas().WorkbookSchema);

export type ValueCell = z.infer<Schemas["ValueCellSchema"]>;
export type Cell = z.infer<Schemas["CellSchema"]>;
export type SheetNote = z.infer<Schemas["SheetNoteSchema"]>;
export type Sheet = z.infer<Schemas["SheetSchema"]>;
export type ChartSpec = z.infer<Schemas["ChartSpecSchema"]>;
export type Workbook = z.infer<Schemas["WorkbookSchema"]>;
