// What a run works with: the sources it uses, their form for the agent, pictures, earlier
// results, the conversation so far, and the documents a conversion starts from.
import {
  type Cell,
  createDocument,
  documentToMarkdown,
  type TavroDocument,
  type Workbook,
} from "../../documents";
import { currentLanguage, localized } from "../../i18n/language";
import { shownNumberText } from "../../documents/numbers/cells";
import { shownDateText } from "../../documents/numbers/dates";
import { plainName } from "../../i18n/shownName";
import { bytesToBase64 } from "../../native";
import type { ChatMessage, StoredSource, StoredWorkspace } from "../../workspace/types";
import type { AttachedImage, ConversationMessage } from "../agent/assistantTask";
import type { Persona } from "../persona";
import type { AgentSource } from "../sources";
import type { AgentResult } from "../tools/types";
import { withoutCitations } from "../../documents/markdown/citationMarkers";
import { citableSources } from "../../workspace/resultCopies";
import { isResultSource, type Revision, revisionMaterials } from "./revisionMaterials";
import { ASK_TEXTS } from "./texts";

export type AskOptions = {
  /** Use exactly these sources. */
  sourceIds?: readonly string[];
  /** Use these in addition to the selected ones. */
  extraSourceIds?: readonly string[];
  /** Preferred format for AI work when the request names none. */
  format?: string;
  /** A revision of an earlier result: the passages it cited and what could not be carried. */
  revision?: Revision;
};

const HISTORY_MESSAGES = 16;
const RESULT_LIMIT = 20;
const IMAGE_LIMIT = 4;
const PAGE_BREAK = "<!-- pagebreak -->";

/** The sources a run uses, and last the result a revision revises, which is the run's alone. */
export function pickSources(state: StoredWorkspace, options: AskOptions): StoredSource[] {
  const material = options.revision?.material;
  const own = material === undefined ? [] : [material];
  if (options.sourceIds !== undefined) {
    const wanted = new Set(options.sourceIds);
    return [...state.sources.filter((source) => wanted.has(source.context.id)), ...own];
  }
  const extra = new Set(options.extraSourceIds ?? []);
  return [
    ...state.sources.filter((source) => source.context.selected || extra.has(source.context.id)),
    ...own,
  ];
}

/**
 * The sources as the agent works with them. A Tavro result among them is read, never cited:
 * the one a revision revises (`revised`) keeps its markers, which name the revision's carried
 * passages; any other is given without markers, which name passages of a run long gone.
 */
export function agentSources(
  sources: readonly StoredSource[],
  revised: readonly string[] = [],
): AgentSource[] {
  return sources
    .filter(
      (source) =>
        source.context.text.trim() !== "" ||
        (source.context.pages?.length ?? 0) > 0 ||
        source.table !== undefined,
    )
    .map((source) => {
      const { context } = source;
      const agent: AgentSource = {
        contextId: context.id,
        name: context.name,
        kind: context.kind,
        hash: context.hash,
        text: context.text,
      };
      if (context.pages !== undefined && context.pages.length > 0) agent.pages = context.pages;
      if (source.table !== undefined) agent.table = source.table;
      if (context.source?.startsWith("https://")) agent.sourceUrl = context.source;
      if (revised.includes(context.id)) agent.tavroResult = "revised";
      else if (isResultSource(context)) {
        agent.tavroResult = "earlier";
        agent.text = withoutCitations(context.text);
      }
      return agent;
    });
}

function pictureMime(bytes: ArrayLike<number>): string {
  if (bytes[0] === 0x89 && bytes[1] === 0x50) return "image/png";
  if (bytes[0] === 0xff && bytes[1] === 0xd8) return "image/jpeg";
  return "image/webp";
}

export function attachedImages(sources: readonly StoredSource[]): AttachedImage[] {
  return sources
    .filter((source) => source.context.kind === "snapshot" && source.snapshot !== undefined)
    .slice(0, IMAGE_LIMIT)
    .map((source) => ({
      name: source.context.name,
      mime: pictureMime(source.snapshot!),
      data: bytesToBase64(source.snapshot!),
      recognizedText: source.context.text.trim() !== "",
    }));
}

/**
 * Up to 20 earlier results, most recently updated first, readable as Markdown: the documents a
 * Tavro run made (the workspace's result list), never the document made from a student's own
 * Markdown, Word or text file. Each is read as a revision reads the result it revises: its
 * markers name the passages it cited, registered with the run, never the result itself or a
 * place in its list.
 */
export function earlierResults(
  state: Pick<StoredWorkspace, "documents" | "sources" | "resultIds" | "resultCopies">,
): AgentResult[] {
  const made = new Set(state.resultIds ?? []);
  return state.documents
    .filter((document) => made.has(document.id))
    .sort((a, b) => Date.parse(b.updatedAt) - Date.parse(a.updatedAt))
    .slice(0, RESULT_LIMIT)
    .map((document) => ({
      id: document.id,
      title: document.title,
      updatedAt: document.updatedAt,
      read: (cite) => {
        const materials = revisionMaterials(
          document,
          citableSources(state),
          { title: document.title },
          cite,
        );
        return { markdown: materials.markdown, warnings: materials.warnings };
      },
    }));
}

/** The last 16 messages of the conversation; a produced document stands in as a short note. */
export function conversationHistory(
  messages: readonly ChatMessage[],
  conversationId: string,
  documents: readonly TavroDocument[],
): ConversationMessage[] {
  return messages
    .filter(
      (message) =>
        message.conversationId === conversationId &&
        (message.text.trim() !== "" || message.documentId !== undefined),
    )
    .slice(-HISTORY_MESSAGES)
    .map((message) => {
      if (message.documentId === undefined) return { role: message.role, content: message.text };
      const title =
        documents.find((document) => document.id === message.documentId)?.title ?? "Ergebnis";
      return {
        role: message.role,
        content: `[Tavro hat dazu das Dokument „${title}“ erstellt. Es ist als früheres Ergebnis mit list_results/read_result lesbar.]`,
      };
    });
}

export function personaOf(state: StoredWorkspace): Persona {
  const { aboutMe, memories, learn } = state.settings;
  return { aboutMe, memories, learn };
}

function cellText(given: Cell | undefined): string {
  // A formula shows the result the file stored with it.
  const cell = given?.type === "formula" ? (given.cached ?? given) : given;
  if (cell === undefined || cell.type === "empty") return "";
  // A number as its sheet shows it ("SFr. 12.50", "37:30"), a date as the student's language
  // writes it ("01.12.2026 09:30"), never as a machine stamp.
  const value =
    cell.type === "number"
      ? shownNumberText(cell, currentLanguage())
      : cell.type === "date"
        ? shownDateText(cell, currentLanguage())
        : cell.type === "formula"
          ? `=${cell.formula}`
          : "value" in cell
            ? String(cell.value)
            : "";
  return value.replace(/\|/g, "\\|").replace(/\r?\n/g, " ");
}

/** The workbook as Markdown: each sheet a section with one table. */
export function workbookMarkdown(workbook: Workbook): string {
  return workbook.sheets
    .map((sheet) => {
      const width = Math.max(1, ...sheet.rows.map((row) => row.length));
      const line = (row: readonly Cell[]) =>
        `| ${Array.from({ length: width }, (_, index) => cellText(row[index])).join(" | ")} |`;
      const [head = [], ...body] = sheet.rows;
      const rule = `|${" --- |".repeat(width)}`;
      return [`## ${sheet.name}`, "", line(head), rule, ...body.map(line)].join("\n");
    })
    .join("\n\n");
}

/** The document a source gives for a conversion: its linked result, else one made from it. */
export function sourceDocument(state: StoredWorkspace, source: StoredSource): TavroDocument {
  const linked = state.sourceDocuments?.[source.context.id];
  const existing = state.documents.find((document) => document.id === linked);
  if (existing !== undefined) return existing;
  const { context } = source;
  let markdown: string;
  if (source.table !== undefined) markdown = workbookMarkdown(source.table);
  else if (context.pages !== undefined && context.pages.length > 0)
    markdown = context.pages.map((page) => page.text).join(`\n\n${PAGE_BREAK}\n\n`);
  else markdown = context.text;
  const name = plainName(context.name);
  return createDocument(name.replace(/\.[^.]+$/, "") || name, markdown);
}

/** One document for a conversion: the source's own, or all of them as sections. */
export function conversionDocument(
  state: StoredWorkspace,
  sources: readonly StoredSource[],
): TavroDocument {
  const documents = sources.map((source) => sourceDocument(state, source));
  const now = new Date().toISOString();
  if (documents.length === 1) {
    return {
      ...documents[0]!,
      id: crypto.randomUUID(),
      sourceRefs: [],
      createdAt: now,
      updatedAt: now,
    };
  }
  const markdown = documents
    .map((document) => `# ${document.title}\n\n${documentToMarkdown(document)}`)
    .join(`\n\n${PAGE_BREAK}\n\n`);
  return createDocument(documents[0]?.title ?? localized(ASK_TEXTS.result), markdown);
}
