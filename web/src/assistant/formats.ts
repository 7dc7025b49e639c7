// The formats a result can be delivered in, and how the student sees them named.
export const RESULT_FORMATS = ["pdf", "docx", "xlsx", "csv", "md"] as const;
export type ResultFormat = (typeof RESULT_FORMATS)[number];

const FORMAT_LABELS: Readonly<Record<ResultFormat, string>> = {
  pdf: "PDF",
  docx: "Word",
  xlsx: "Excel",
  csv: "CSV",
  md: "Markdown",
};

export function formatLabel(format: ResultFormat): string {
  return FORMAT_LABELS[format];
}

export function isResultFormat(value: unknown): value is ResultFormat {
  return typeof value === "string" && (RESULT_FORMATS as readonly string[]).includes(value);
}

/** Formats whose results are tables: their documents are written as Markdown tables. */
export function isTableFormat(format: ResultFormat): boolean {
  return format === "xlsx" || format === "csv";
}
