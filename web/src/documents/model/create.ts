// A new result document from a title and Markdown text.
import { localized } from "../../i18n/language";
import { parseMarkdown } from "../markdown/parse";
import { DOCUMENT_LIMITS } from "./limits";
import { MODEL_MESSAGES } from "./messages";
import type { TavroDocument } from "./schema";
import { validateDocument } from "./validate";

/** The trimmed title, a default when empty, shortened with "…" when too long. */
export function documentTitle(title: string): string {
  const trimmed = title.trim();
  if (trimmed === "") return localized(MODEL_MESSAGES.newDocument);
  if (trimmed.length <= DOCUMENT_LIMITS.title) return trimmed;
  let cut = DOCUMENT_LIMITS.title - 1;
  const last = trimmed.charCodeAt(cut - 1);
  if (last >= 0xd800 && last <= 0xdbff) cut -= 1;
  return `${trimmed.slice(0, cut).trimEnd()}…`;
}

export function createDocument(title: string, markdown = ""): TavroDocument {
  const now = new Date().toISOString();
  return validateDocument({
    id: crypto.randomUUID(),
    title: documentTitle(title),
    blocks: parseMarkdown(markdown),
    sourceRefs: [],
    createdAt: now,
    updatedAt: now,
  });
}
