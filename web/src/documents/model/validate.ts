// Validation failures of documents, carrying the message and the offending block.
import type { z } from "zod";
import { TavroDocumentSchema, type TavroDocument } from "./schema";

export class DocumentValidationError extends Error {
  override readonly name = "DocumentValidationError";
  /** Index of the block the failure was found at, when it concerns one block. */
  readonly blockIndex: number | undefined;

  constructor(message: string, blockIndex?: number) {
    super(message);
    this.blockIndex = blockIndex;
  }
}

/** Turns the first issue of a failed validation into a `DocumentValidationError`. */
export function validationError(error: z.ZodError): DocumentValidationError {
  const issue = error.issues[0];
  if (issue === undefined) return new DocumentValidationError(error.message);
  const [first, second] = issue.path;
  const blockIndex = first === "blocks" && typeof second === "number" ? second : undefined;
  return new DocumentValidationError(issue.message, blockIndex);
}

/** The document as the schema reads it, or a `DocumentValidationError`. */
export function validateDocument(value: unknown): TavroDocument {
  const result = TavroDocumentSchema.safeParse(value);
  if (!result.success) throw validationError(result.error);
  return result.data;
}
