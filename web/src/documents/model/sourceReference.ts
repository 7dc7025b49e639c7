// Turning a passage the assistant cites into a source reference, once it is proven to exist.
import { z } from "zod";
import { localized } from "../../i18n/language";
import { MODEL_MESSAGES } from "./messages";
import { SourceReferenceSchema, type SourceReference } from "./schema";
import { DocumentValidationError, validationError } from "./validate";

// Schemas are made on first use (z.lazy), not while a window's modules load.
/** A passage the assistant cites from one of the student's sources. */
export const CitationSchema = z.lazy(() =>
  z.strictObject({
    contextId: z.uuid(),
    page: z.number().int().positive().optional(),
    quote: z.string().min(1).max(2_000),
    label: z.string().max(240),
    sourceUrl: z
      .url()
      .regex(/^https:\/\//)
      .optional(),
    retrievedAt: z.iso.datetime().optional(),
    sourceHash: z.string().max(128).optional(),
  }),
);

export type Citation = z.infer<typeof CitationSchema>;

/** What a citation is checked against: a source as the assistant was given it. */
export type CitedSource = {
  id: string;
  hash: string;
  text: string;
  name?: string;
  source?: string;
  pages?: readonly { number: number; text: string }[];
  textSegments?: readonly { start: number; end: number }[];
};

function normalise(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/** The page cited, else the transmitted text segments, else the whole text. */
function citedTexts(source: CitedSource, page: number | undefined): string[] {
  const cited = page === undefined ? undefined : source.pages?.find((p) => p.number === page);
  if (cited !== undefined) return [cited.text];
  if (source.textSegments !== undefined && source.textSegments.length > 0) {
    return source.textSegments.map(({ start, end }) => source.text.slice(start, end));
  }
  return [source.text];
}

export function validateSourceReference(
  citation: unknown,
  sources: readonly CitedSource[],
): SourceReference {
  const parsed = CitationSchema.safeParse(citation);
  if (!parsed.success) throw validationError(parsed.error);
  const cited = parsed.data;
  const id = cited.contextId.toLowerCase();
  const source = sources.find((candidate) => candidate.id.toLowerCase() === id);
  if (source === undefined) {
    throw new DocumentValidationError(localized(MODEL_MESSAGES.sourceMissing));
  }
  if (cited.sourceHash !== undefined && cited.sourceHash !== source.hash) {
    throw new DocumentValidationError(localized(MODEL_MESSAGES.sourceVersion));
  }
  const quote = normalise(cited.quote);
  const found =
    quote !== "" && citedTexts(source, cited.page).some((text) => normalise(text).includes(quote));
  if (!found) throw new DocumentValidationError(localized(MODEL_MESSAGES.quoteNotFound));

  // A citation may come without a label; the reference then carries the source's name.
  const label = cited.label.trim() === "" ? (source.name ?? "") : cited.label;
  const reference: SourceReference = {
    contextId: cited.contextId,
    hash: source.hash,
    label,
    quote: cited.quote,
  };
  if (cited.page !== undefined) reference.page = cited.page;
  if (source.source !== undefined && /^https?:\/\//i.test(source.source)) {
    reference.url = source.source;
  }
  if (cited.retrievedAt !== undefined) reference.retrievedAt = cited.retrievedAt;
  const result = SourceReferenceSchema.safeParse(reference);
  if (!result.success) throw validationError(result.error);
  return result.data;
}
