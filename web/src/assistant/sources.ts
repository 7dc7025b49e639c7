// The student's materials as the agent works with them: readable content only, in the order
// the page hands them over. Their position gives the ids "Q1", "Q2", … the model uses.
import type { Workbook } from "../documents";
import { localized, type LocalizedText } from "../i18n/language";
import type { ContextKind } from "../context/contextItem";

export type SourceKind = ContextKind;

export type SourcePage = { number: number; text: string };

export type AgentSource = {
  contextId: string;
  name: string;
  kind: SourceKind;
  hash: string;
  text: string;
  /** Present when the material is paged (PDF). */
  pages?: readonly SourcePage[];
  /** Present when the material is a spreadsheet. */
  table?: Workbook;
  /** The https address the material came from, when known. */
  sourceUrl?: string;
  /** When a web material was retrieved, when known. */
  retrievedAt?: string;
  /**
   * A Tavro result given to the run: read, never cited. "revised" is the result a revision
   * revises, whose markers name the run's passages; "earlier" is another, given without markers.
   */
  tavroResult?: "revised" | "earlier";
};

const KIND_WORDS: Readonly<Record<SourceKind, LocalizedText>> = {
  pdf: { de: "PDF", en: "PDF" },
  document: { de: "Word-Dokument", en: "Word document" },
  table: { de: "Tabelle", en: "Table" },
  text: { de: "Text", en: "Text" },
  url: { de: "Link", en: "Link" },
  browser: { de: "Webseite", en: "Web page" },
  snapshot: { de: "Fensteraufnahme", en: "Window capture" },
};

export function kindWord(kind: SourceKind): string {
  return localized(KIND_WORDS[kind]);
}

export function isPaged(source: AgentSource): source is AgentSource & { pages: SourcePage[] } {
  return source.pages !== undefined && source.pages.length > 0;
}

/** "Q1" for the first material. */
export function sourceId(index: number): string {
  return `Q${index + 1}`;
}

/** Characters of the material's text, or of its pages when it has no text of its own. */
export function sourceLength(source: AgentSource): number {
  if (source.text.length > 0 || !isPaged(source)) return source.text.length;
  return source.pages.reduce((sum, page) => sum + page.text.length, 0);
}

const RESERVED_TOP_LEVEL = new Set([
  "localhost",
  "local",
  "internal",
  "test",
  "invalid",
  "example",
]);

/**
 * The address when it may be shown to the student and cited: https on the default port, no
 * credentials, a public-looking host name (not an IP address, not a reserved or local name).
 */
export function publicSourceUrl(address: string | undefined): string | undefined {
  if (address === undefined || address.length > 2_048) return undefined;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return undefined;
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "") return undefined;
  if (url.port !== "" && url.port !== "443") return undefined;
  const host = url.hostname.toLowerCase().replace(/\.$/, "");
  if (!host.includes(".") || host.startsWith("[")) return undefined;
  if (/^[\d.]+$/.test(host)) return undefined;
  const topLevel = host.slice(host.lastIndexOf(".") + 1);
  if (RESERVED_TOP_LEVEL.has(topLevel)) return undefined;
  return address;
}
