// An answer's text as a document for the conversation: citation markers removed, then read as
// Markdown, or split into paragraphs when it cannot be read.
import { createDocument, type TavroDocument } from "../../documents";
import { withoutCitations } from "../../documents/markdown/citationMarkers";

const PIECE_LIMIT = 5_000;
const PARAGRAPH_LIMIT = 200_000;

/** The answer without its citation markers, read as its result document would read them. */
export function stripCitationMarkers(text: string): string {
  return withoutCitations(text);
}

/** The document built straight from paragraphs, for text the Markdown reader refuses. */
export function paragraphDocument(title: string, text: string): TavroDocument {
  const now = new Date().toISOString();
  const pieces = text
    .split(/(?:\r?\n){2,}/)
    .map((piece) => piece.trim())
    .filter((piece) => piece !== "")
    .slice(0, PIECE_LIMIT);
  return {
    id: crypto.randomUUID(),
    title,
    blocks: pieces.map((piece) => ({ type: "paragraph", text: piece.slice(0, PARAGRAPH_LIMIT) })),
    sourceRefs: [],
    createdAt: now,
    updatedAt: now,
  };
}

export function textDocument(title: string, text: string): TavroDocument {
  try {
    return createDocument(title, text);
  } catch {
    return paragraphDocument(title, text);
  }
}

export function chatDocument(text: string): TavroDocument {
  return textDocument("Tavro", stripCitationMarkers(text));
}

/** Documents made from answers, kept per message while its text stays the same. */
export class ChatDocumentCache {
  private readonly entries = new Map<string, { text: string; document: TavroDocument }>();

  get(id: string, text: string): TavroDocument {
    const cached = this.entries.get(id);
    if (cached !== undefined && cached.text === text) return cached.document;
    const document = chatDocument(text);
    this.entries.set(id, { text, document });
    return document;
  }

  /** Forgets messages no longer shown. */
  keep(ids: ReadonlySet<string>): void {
    for (const id of this.entries.keys()) if (!ids.has(id)) this.entries.delete(id);
  }
}
