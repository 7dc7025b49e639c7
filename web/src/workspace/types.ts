// The workspace as the page holds it and stores it: sources, results, the conversation and
// the settings, in one record that both windows load and save.
import type { Citation, SourceReference, TavroDocument, Workbook } from "../documents";
import type { ByteArray } from "../native";
import { defaultSettings, type Settings } from "../settings/settings";
import type { ContextItem } from "../context/contextItem";

/** How a page's text was recognised; a page with an entry is not recognised again. */
export type RecognisedPage = { method: "local-ocr"; confidence: number; reviewedAt: string };

export type StoredSource = {
  context: ContextItem;
  storedAt: string;
  warnings: string[];
  pdf?: ByteArray;
  snapshot?: ByteArray;
  table?: Workbook;
  scanPages?: number[];
  ocr?: Record<string, RecognisedPage>;
  originToken?: string;
};

export type ChatMessage = {
  id: string;
  createdAt: string;
  conversationId?: string;
  role: "user" | "assistant";
  text: string;
  citations?: Citation[];
  sourceRefs?: SourceReference[];
  status?: string;
  documentId?: string;
  /** An answer still being written; a page that ended during it left it so. */
  unfinished?: boolean;
};

/**
 * A question the student sent that is not in the conversation yet: it waits for files still
 * being read (`waitsFor`, their names) or for the run to begin. An end meanwhile leaves it here
 * for the next start to give back.
 */
export type HeldQuestion = { text: string; sentAt: string; waitsFor: string[] };

export type StoredWorkspace = {
  version: 1;
  sources: StoredSource[];
  documents: TavroDocument[];
  messages: ChatMessage[];
  settings: Settings;
  draftPrompt?: string;
  activeSource?: string;
  activeDoc?: string;
  resultIds?: string[];
  sourceDocuments?: Record<string, string>;
  documentOrigins?: Record<string, string>;
  cloudBindings?: Record<string, unknown>;
  pendingReview?: TavroDocument;
  /**
   * Files being read when this was stored, by addition: the names still to come. An end during
   * the reading leaves them here for the next start to name.
   */
  readingFiles?: Record<string, string[]>;
  /** Sent questions not in the conversation yet, by a key of their own. */
  heldQuestions?: Record<string, HeldQuestion>;
  /**
   * Results an earlier version stored among the sources as a revision's text: no source of the
   * student's (not counted, not shown), kept for the citations that name them.
   */
  resultCopies?: StoredSource[];
};

export type SaveStatus = "saved" | "saving" | "conflict" | "error";

export function emptyWorkspace(settings: Settings = defaultSettings()): StoredWorkspace {
  return { version: 1, sources: [], documents: [], messages: [], settings };
}
