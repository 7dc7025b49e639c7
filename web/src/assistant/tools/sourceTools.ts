// Reading and searching the student's materials. Every passage handed to the model is
// registered as evidence and carries the marker its answer may cite.
import { formatNumber } from "../../i18n/format";
import { localized } from "../../i18n/language";
import { isolatedName } from "../../i18n/shownName";
import { windows } from "../agent/excerpts";
import { markerNumbers } from "../../documents/markdown/citationMarkers";
import { type Evidence, registerEvidence, type EvidenceSource } from "../evidence";
import {
  isPaged,
  kindWord,
  publicSourceUrl,
  sourceId,
  sourceLength,
  type AgentSource,
  type SourcePage,
} from "../sources";
import { countOccurrences, cutText, lowerDe, wordRuns } from "../text";
import { callHint, findSource, requireSource, textArg, wholeArg } from "./args";
import { ToolError, type AgentTool, type ToolContext } from "./types";

export const READ_LIMIT = 6_000;
const PASSAGE = 1_200;
const MIN_PAGE_COST = 200;
const SEARCH_QUERY = 300;
const SEARCH_TERMS = 20;
const SEARCH_WINDOW = 1_000;
const SEARCH_STEP = 800;
const SEARCH_HITS = 6;

function evidenceSource(source: AgentSource): EvidenceSource {
  const entry: EvidenceSource = {
    contextId: source.contextId,
    name: source.name,
    hash: source.hash,
  };
  const url = publicSourceUrl(source.sourceUrl);
  if (url !== undefined) entry.sourceUrl = url;
  if (source.retrievedAt !== undefined) entry.retrievedAt = source.retrievedAt;
  return entry;
}

function pageMark(page: number): string {
  return localized({ de: `(S. ${page})`, en: `(p. ${page})` });
}

const RESULT_NOTE = {
  de: "Früheres Tavro-Ergebnis: zum Lesen, nicht zum Zitieren. Zitiere die Quellenkennungen darin, sie nennen die Unterlagen.",
  en: "Earlier Tavro result: to read, not to cite. Cite the citation markers in it; they name the materials.",
};

/** The text in 1,200-character passages, each behind its marker; a Tavro result's without. */
function passages(
  context: ToolContext,
  source: AgentSource,
  page: number | undefined,
  text: string,
): string[] {
  if (source.tavroResult !== undefined) return [localized(RESULT_NOTE), text.trim()];
  const blocks: string[] = [];
  for (let start = 0; start < text.length; start += PASSAGE) {
    const piece = text.slice(start, start + PASSAGE).trim();
    if (piece === "") continue;
    const marker = registerEvidence(context.evidence, evidenceSource(source), page, piece);
    blocks.push(
      page === undefined ? `[${marker}] ${piece}` : `[${marker}] ${pageMark(page)} ${piece}`,
    );
  }
  return blocks;
}

function continueWith(hint: string): string {
  return localized({ de: `Weiter mit ${hint}.`, en: `Continue with ${hint}.` });
}

const END_OF_MATERIAL = { de: "Ende der Unterlage.", en: "End of the material." };

// ---------------------------------------------------------------------------------------------

export function listSourcesTool(context: ToolContext): AgentTool {
  return {
    name: "list_sources",
    description: localized({
      de: "Listet alle Unterlagen, die die Person Tavro gegeben hat: Kennung (Q1, Q2 …), Name, Art, Seiten und Länge.",
      en: "Lists all materials the student gave Tavro: id (Q1, Q2 …), name, kind, pages and length.",
    }),
    parameters: { type: "object", properties: {}, additionalProperties: false },
    label: () => localized({ de: "Schaut sich die Unterlagen an", en: "Looking at the materials" }),
    run: () => {
      if (context.sources.length === 0) {
        return localized({
          de: "Keine Unterlagen. Arbeite mit dem Auftrag und allgemeinem Wissen.",
          en: "No materials. Work with the request and general knowledge.",
        });
      }
      return context.sources
        .map((source, index) => {
          const parts = [sourceId(index), source.name, kindWord(source.kind)];
          if (isPaged(source)) {
            const pages = formatNumber(source.pages.length);
            parts.push(localized({ de: `${pages} Seiten`, en: `${pages} pages` }));
          }
          if (source.table !== undefined) {
            const sheets = formatNumber(
              source.table.sheets.filter((sheet) => !sheet.hidden).length,
            );
            parts.push(
              localized({
                de: `${sheets} Tabellenblätter (analyze_table)`,
                en: `${sheets} sheets (analyze_table)`,
              }),
            );
          }
          const length = formatNumber(sourceLength(source));
          parts.push(localized({ de: `${length} Zeichen`, en: `${length} characters` }));
          return parts.join(" · ");
        })
        .join("\n");
    },
  };
}

// ---------------------------------------------------------------------------------------------

function readPaged(
  context: ToolContext,
  source: AgentSource,
  id: string,
  pages: readonly SourcePage[],
  page: number | undefined,
  offset: number | undefined,
): string {
  const first = Math.max(1, page ?? 1);
  const startIndex = pages.findIndex((candidate) => candidate.number >= first);
  if (startIndex === -1) {
    const count = formatNumber(pages.length);
    return localized({
      de: `${id} hat nur ${count} Seiten.`,
      en: `${id} has only ${count} pages.`,
    });
  }

  const blocks: string[] = [];
  let taken = 0;
  let next: { page: number; offset?: number } | undefined;
  let lastRead = pages[startIndex]!.number;
  for (let index = startIndex; index < pages.length; index += 1) {
    const current = pages[index]!;
    const start = index === startIndex ? Math.min(offset ?? 0, current.text.length) : 0;
    const rest = current.text.length - start;
    if (blocks.length > 0 && taken + rest > READ_LIMIT) {
      next = { page: current.number };
      break;
    }
    const text = current.text.slice(start, start + READ_LIMIT);
    const from =
      start > 0
        ? localized({ de: ` · ab Zeichen ${start}`, en: ` · from character ${start}` })
        : "";
    const header = `--- ${localized({ de: "Seite", en: "Page" })} ${current.number}${from} ---`;
    const body =
      text.trim() === ""
        ? [
            localized({
              de: "(keine Textschicht auf dieser Seite)",
              en: "(no text layer on this page)",
            }),
          ]
        : passages(context, source, current.number, text);
    blocks.push([header, ...body].join("\n"));
    lastRead = current.number;
    taken += Math.max(MIN_PAGE_COST, text.length);
    if (start + text.length < current.text.length) {
      next = { page: current.number, offset: start + text.length };
      break;
    }
  }

  const lastNumber = pages[pages.length - 1]!.number;
  const range = localized({
    de: `Seiten ${pages[startIndex]!.number}–${lastRead} von ${lastNumber}`,
    en: `pages ${pages[startIndex]!.number}–${lastRead} of ${lastNumber}`,
  });
  const tail =
    next === undefined
      ? localized(END_OF_MATERIAL)
      : continueWith(callHint("read_source", { source: id, page: next.page, offset: next.offset }));
  return `${[id, source.name, range].join(" · ")}\n${blocks.join("\n\n")}\n\n${tail}`;
}

function readUnpaged(
  context: ToolContext,
  source: AgentSource,
  id: string,
  offset: number | undefined,
): string {
  const start = Math.min(offset ?? 0, source.text.length);
  if (start >= source.text.length) {
    return localized({
      de: `${id} enthält ab Position ${start} keinen Text mehr.`,
      en: `${id} has no more text from position ${start}.`,
    });
  }
  const end = Math.min(source.text.length, start + READ_LIMIT);
  const range = localized({
    de: `Zeichen ${start}–${end} von ${source.text.length}`,
    en: `characters ${start}–${end} of ${source.text.length}`,
  });
  const body = passages(context, source, undefined, source.text.slice(start, end));
  const tail =
    end < source.text.length
      ? continueWith(callHint("read_source", { source: id, offset: end }))
      : localized(END_OF_MATERIAL);
  return `${[id, source.name, range].join(" · ")}\n${body.join("\n\n")}\n\n${tail}`;
}

export function readSourceTool(context: ToolContext): AgentTool {
  return {
    name: "read_source",
    description: localized({
      de: "Liest eine Unterlage weiter: bis zu 6000 Zeichen ab einer Seite (PDF) oder einer Zeichenposition, jede Passage mit ihrer Quellenkennung zum Zitieren.",
      en: "Reads on in a material: up to 6000 characters from a page (PDF) or a character position, every passage with its citation marker.",
    }),
    parameters: {
      type: "object",
      properties: {
        source: {
          type: "string",
          description: localized({
            de: "Kennung aus list_sources, z. B. Q1",
            en: "Id from list_sources, e.g. Q1",
          }),
        },
        page: {
          type: "integer",
          minimum: 1,
          description: localized({
            de: "Startseite bei PDFs (Standard 1)",
            en: "Start page for PDFs (default 1)",
          }),
        },
        offset: {
          type: "integer",
          minimum: 0,
          description: localized({
            de: "Zeichenposition in Texten ohne Seiten oder innerhalb der Startseite (Standard 0)",
            en: "Character position in texts without pages, or within the start page (default 0)",
          }),
        },
      },
      required: ["source"],
      additionalProperties: false,
    },
    label: (args) => {
      const found = findSource(context, textArg(args, "source"));
      if (found === undefined)
        return localized({ de: "Liest eine Unterlage", en: "Reading a material" });
      const page = wholeArg(args, "page");
      const where =
        page === undefined ? "" : localized({ de: ` · Seite ${page}`, en: ` · page ${page}` });
      return (
        localized({
          de: `Liest ${isolatedName(found.source.name)}`,
          en: `Reading ${isolatedName(found.source.name)}`,
        }) + where
      );
    },
    run: (args) => {
      const { source, id } = requireSource(context, args);
      const offset = wholeArg(args, "offset");
      if (isPaged(source))
        return readPaged(context, source, id, source.pages, wholeArg(args, "page"), offset);
      return readUnpaged(context, source, id, offset);
    },
  };
}

// ---------------------------------------------------------------------------------------------

type Hit = {
  source: AgentSource;
  page: number | undefined;
  text: string;
  score: number;
  order: number;
};

/**
 * The run's passages that the markers in a hit of a Tavro result name: those of the line or
 * cited sentence that matches the terms best first, so that a search for a sentence of the
 * result finds the passage that sentence cited.
 */
function citedPassages(context: ToolContext, hit: Hit, terms: readonly string[]): Evidence[] {
  if (hit.source.tavroResult !== "revised") return [];
  const byId = new Map(context.evidence.map((item) => [item.id, item]));
  const paragraphs = hit.text
    .split(/\n+|(?<=\][.!?;])[ \t]+/)
    .map((text, order) => {
      const lower = lowerDe(text);
      return { text, order, score: terms.filter((term) => lower.includes(term)).length };
    })
    .filter((paragraph) => paragraph.score > 0)
    .sort((a, b) => b.score - a.score || a.order - b.order);
  const cited: Evidence[] = [];
  for (const paragraph of paragraphs) {
    for (const number of markerNumbers(paragraph.text)) {
      const item = byId.get(`S${number}`);
      if (item !== undefined && !cited.includes(item)) cited.push(item);
    }
  }
  return cited;
}

export function searchSourcesTool(context: ToolContext): AgentTool {
  return {
    name: "search_sources",
    description: localized({
      de: "Durchsucht die Unterlagen nach Begriffen und liefert die besten Passagen mit Quellenkennung – für Fakten, Definitionen oder Zahlen.",
      en: "Searches the materials for terms and returns the best passages with citation markers – for facts, definitions or numbers.",
    }),
    parameters: {
      type: "object",
      properties: {
        query: {
          type: "string",
          description: localized({
            de: "Suchbegriffe oder eine Frage",
            en: "Search terms or a question",
          }),
        },
        source: {
          type: "string",
          description: localized({
            de: "Optional: nur in dieser Unterlage suchen (z. B. Q2)",
            en: "Optional: search only this material (e.g. Q2)",
          }),
        },
      },
      required: ["query"],
      additionalProperties: false,
    },
    label: (args) => {
      const query = cutText(textArg(args, "query", SEARCH_QUERY), 60);
      return localized({ de: `Sucht „${query}“`, en: `Searching “${query}”` });
    },
    run: (args) => {
      const query = textArg(args, "query", SEARCH_QUERY);
      const whole = lowerDe(query);
      const terms = wordRuns(whole, SEARCH_TERMS);
      if (terms.length === 0) {
        throw new ToolError(
          localized({
            de: "Bitte mindestens einen Suchbegriff mit drei Zeichen angeben.",
            en: "Please give at least one search term of three characters.",
          }),
        );
      }
      const scope =
        textArg(args, "source") === "" ? context.sources : [requireSource(context, args).source];

      const hits: Hit[] = [];
      for (const source of scope) {
        const pieces = isPaged(source)
          ? source.pages.map((page) => ({
              page: page.number as number | undefined,
              text: page.text,
            }))
          : [{ page: undefined, text: source.text }];
        for (const piece of pieces) {
          for (const window of windows(piece.text, SEARCH_WINDOW, SEARCH_STEP)) {
            const lower = lowerDe(window.text);
            let score = 0;
            for (const term of terms) {
              const count = countOccurrences(lower, term);
              if (count > 0) score += 10 + Math.min(5, count);
            }
            if (score === 0) continue;
            if (lower.includes(whole)) score += 25;
            hits.push({ source, page: piece.page, text: window.text, score, order: hits.length });
          }
        }
      }
      // A hit in a Tavro result is never a passage to cite: it stands for the passages it cited.
      const found: { marker: string; name: string; page: number | undefined; quote: string }[] = [];
      for (const hit of hits.sort((a, b) => b.score - a.score || a.order - b.order)) {
        if (found.length >= SEARCH_HITS) break;
        if (hit.source.tavroResult !== undefined) {
          for (const cited of citedPassages(context, hit, terms)) {
            if (found.length < SEARCH_HITS && !found.some((entry) => entry.marker === cited.id))
              found.push({
                marker: cited.id,
                name: cited.name,
                page: cited.page,
                quote: cited.quote,
              });
          }
          continue;
        }
        const quote = hit.text.trim();
        const marker = registerEvidence(
          context.evidence,
          evidenceSource(hit.source),
          hit.page,
          quote,
        );
        if (!found.some((entry) => entry.marker === marker))
          found.push({ marker, name: hit.source.name, page: hit.page, quote });
      }
      if (found.length === 0) {
        return localized({
          de: `Keine Treffer für „${query}“. Versuche andere Begriffe oder lies die Unterlage mit read_source.`,
          en: `No results for “${query}”. Try other terms or read the material with read_source.`,
        });
      }
      return found
        .map((entry) => {
          const where =
            entry.page === undefined ? "" : ` · ${localized({ de: "S.", en: "p." })} ${entry.page}`;
          return `[${entry.marker}] ${entry.name}${where}\n${entry.quote}`;
        })
        .join("\n\n");
    },
  };
}
