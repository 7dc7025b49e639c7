// Writing result blocks and documents as Markdown (export, copying, showing a result to the AI).
import { listEntries, listNumbers } from "../model/lists";
import { documentLocale } from "../model/locale";
import type { CellAlign, DocumentBlock, TableBlock, TavroDocument } from "../model/schema";
import { blockWithShownCitations, citationNumbers } from "../model/sections";
import { validateDocument } from "../model/validate";
import { escapeInline } from "./escape";
import { sourceReferenceText, sourcesHeading } from "./sources";

export const PAGE_BREAK_MARKDOWN = "<!-- pagebreak -->";

function longestRun(text: string, character: string): number {
  let longest = 0;
  let run = 0;
  for (const current of text) {
    run = current === character ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return longest;
}

// A cell's inline Markdown as written, its pipes escaped as every table reader expects; its
// backslashes stay as they are, so other readers show what the result shows.
function tableCell(text: string): string {
  return text.replace(/\|/g, "\\|").replace(/\n/g, "<br>");
}

function tableRow(cells: readonly string[]): string {
  return `| ${cells.map(tableCell).join(" | ")} |`;
}

const DELIMITERS: Record<CellAlign, string> = { left: ":---", center: ":---:", right: "---:" };

function tableToMarkdown(block: TableBlock): string {
  const delimiter = block.headers.map((_, column) => {
    const align = block.align?.[column];
    return align === undefined ? "---" : DELIMITERS[align];
  });
  return [
    tableRow(block.headers),
    `| ${delimiter.join(" | ")} |`,
    ...block.rows.map(tableRow),
  ].join("\n");
}

export function blockToMarkdown(block: DocumentBlock): string {
  switch (block.type) {
    case "heading":
      return `${"#".repeat(block.level)} ${block.text}`;
    case "paragraph":
      return block.text;
    case "rule":
      return "---";
    case "pageBreak":
      return PAGE_BREAK_MARKDOWN;
    case "list": {
      const numbers = listNumbers(block);
      return listEntries(block)
        .map(({ text, level, marker }, index) => {
          const prefix =
            marker === "number"
              ? `${numbers[index] ?? 1}.`
              : marker === "todo"
                ? "- [ ]"
                : marker === "done"
                  ? "- [x]"
                  : "-";
          return `${"    ".repeat(level)}${prefix} ${text}`;
        })
        .join("\n");
    }
    case "code": {
      const fence = "`".repeat(Math.max(3, longestRun(block.text, "`") + 1));
      return `${fence}${block.language}\n${block.text}\n${fence}`;
    }
    case "quote":
      return block.text
        .split("\n")
        .map((line) => (line === "" ? ">" : `> ${line}`))
        .join("\n");
    case "table":
      return tableToMarkdown(block);
  }
}

export type DocumentMarkdownOptions = {
  /** Start with the title as a level-1 heading. */
  includeTitle?: boolean;
  /** Append the source references; on unless set to false. */
  includeSources?: boolean;
};

export function documentToMarkdown(
  document: TavroDocument,
  options: DocumentMarkdownOptions = {},
): string {
  const valid = validateDocument(document);
  const parts: string[] = [];
  if (options.includeTitle === true) parts.push(`# ${escapeInline(valid.title)}`);
  // The markers carry the numbers of the sources list below, as in the PDF and Word files; one
  // without an entry stays as written, as plain text that names no entry of the list.
  const numbers = citationNumbers(valid);
  const listed = valid.sourceRefs.length > 0;
  for (const block of valid.blocks)
    parts.push(blockToMarkdown(blockWithShownCitations(block, numbers, listed)));
  if (options.includeSources !== false && valid.sourceRefs.length > 0) {
    const language = documentLocale(valid);
    parts.push(`## ${sourcesHeading(language)}`);
    valid.sourceRefs.forEach((reference, index) => {
      parts.push(escapeInline(sourceReferenceText(reference, index, language)));
    });
  }
  return parts.filter((part) => part !== "").join("\n\n");
}
