// A result document in the page, in the design of the exported files: the full form, a
// compact form for lists and a chat form for answers in the conversation. Everything is
// rendered as React elements, so no text of the document is ever read as markup.
import { type ReactNode, useContext, useMemo } from "react";
import { localized, type Language } from "../../i18n/language";
import { readCallout } from "../charts/callout";
import { readChart } from "../charts/read";
import { plainInline } from "../editor/parseInline";
import { listEntries, listNumbers, type ListEntry } from "../model/lists";
import { documentLocale } from "../model/locale";
import type { DocumentBlock, ListBlock, TableBlock, TavroDocument } from "../model/schema";
import { citationNumbers } from "../model/sections";
import { polishDocument } from "../polish/polish";
import {
  alignedRows,
  flashCardColumns,
  formulaLine,
  formulaQuote,
  type Formula,
  isLeadParagraph,
  isSubtitle,
  isSummaryRow,
  numericColumns,
  termList,
} from "../polish/recognise";
import { nonBreakingSpaces } from "../polish/typography";
import { ChartFigure } from "./ChartFigure";
import { shownMarkerPattern } from "../markdown/citationMarkers";
import { CitationNumbers, Inline, shownMarker } from "./Inline";
import { PREVIEW_TEXTS as T } from "./texts";
import "./preview.css";

export type DocumentPreviewProps = {
  document: Pick<TavroDocument, "title" | "blocks" | "sourceRefs">;
  compact?: boolean;
  chat?: boolean;
};

const EMPTY: DocumentBlock[] = [{ type: "paragraph", text: "" }];

const twoDigits = (value: number) => String(value).padStart(2, "0");

function FormulaLine({ formula }: { formula: Formula }) {
  const numbers = useContext(CitationNumbers);
  const cites = formula.cites.replace(shownMarkerPattern(), (mark) => shownMarker(mark, numbers));
  return (
    <p className="doc-formula">
      <span className="doc-formula__text">{formula.formula}</span>
      {cites !== "" && <sup className="doc-formula__cites">{cites}</sup>}
    </p>
  );
}

type ListNode = { entry: ListEntry; number: number | undefined; children: ListNode[] };

function listTree(block: ListBlock): ListNode[] {
  const numbers = listNumbers(block);
  const root: ListNode[] = [];
  const path: ListNode[] = [];
  listEntries(block).forEach((entry, index) => {
    const node: ListNode = { entry, number: numbers[index], children: [] };
    const level = Math.min(entry.level, path.length);
    path.length = level;
    (level === 0 ? root : path[level - 1]!.children).push(node);
    path.push(node);
  });
  return root;
}

function ListItems({ nodes }: { nodes: ListNode[] }): ReactNode {
  // Neighbours of one kind share a list; numbered and other items alternate between lists.
  const runs: ListNode[][] = [];
  for (const node of nodes) {
    const last = runs[runs.length - 1];
    const numbered = node.entry.marker === "number";
    if (last !== undefined && (last[0]!.entry.marker === "number") === numbered) last.push(node);
    else runs.push([node]);
  }
  return runs.map((run, index) => {
    const items = run.map((node, item) => {
      const { marker, text } = node.entry;
      const box = marker === "todo" || marker === "done";
      return (
        <li key={item} className={marker === "done" ? "doc-list__done" : undefined}>
          {box && (
            <span
              className="doc-list__box"
              role="img"
              aria-label={localized(marker === "done" ? T.done : T.todo)}
            >
              {marker === "done" ? "☑" : "☐"}{" "}
            </span>
          )}
          <Inline text={text} />
          {node.children.length > 0 && <ListItems nodes={node.children} />}
        </li>
      );
    });
    if (run[0]!.entry.marker !== "number")
      return (
        <ul
          key={index}
          className={
            run.some((n) => n.entry.marker === "todo" || n.entry.marker === "done")
              ? "doc-list doc-list--tasks"
              : "doc-list"
          }
        >
          {items}
        </ul>
      );
    const start = run[0]!.number ?? 1;
    return (
      <ol key={index} className="doc-list" start={start === 1 ? undefined : start}>
        {items}
      </ol>
    );
  });
}

function Table({ table }: { table: TableBlock }) {
  const numeric = numericColumns(table);
  const several = table.headers.length > 1;
  const align = (column: number) =>
    table.align?.[column] ?? (numeric[column] && !(several && column === 0) ? "right" : undefined);
  const rows = alignedRows(table);
  return (
    <div className="doc-table-wrap">
      <table className="doc-table">
        <thead>
          <tr>
            {table.headers.map((header, column) => (
              <th key={column} scope="col" style={{ textAlign: align(column) }}>
                <Inline text={header} />
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr
              key={index}
              className={isSummaryRow(row[0] ?? "") ? "doc-table__summary" : undefined}
            >
              {row.map((cell, column) => (
                <td key={column} style={{ textAlign: align(column) }}>
                  <Inline text={cell} />
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function FlashCards({ table }: { table: TableBlock }) {
  const columns = flashCardColumns(table)!;
  return (
    <ol className="doc-cards">
      {table.rows.map((row, index) => {
        const own = columns.index === undefined ? "" : plainInline(row[columns.index] ?? "");
        const number = /\d/.test(own) ? Number.parseInt(own.trim(), 10) : index + 1;
        return (
          <li key={index} className="doc-card">
            <span className="doc-card__number">{twoDigits(number)}</span>
            <p className="doc-card__front">
              <Inline text={row[columns.front] ?? ""} />
            </p>
            <p className="doc-card__back">
              <Inline text={row[columns.back] ?? ""} />
            </p>
          </li>
        );
      })}
    </ol>
  );
}

function Heading({ level, text, kicker }: { level: number; text: string; kicker?: number }) {
  const shown = Math.min(Math.max(level, 1), 4);
  const Tag = `h${shown}` as "h1" | "h2" | "h3" | "h4";
  return (
    <Tag className={`doc-h${shown}`}>
      {kicker !== undefined && <span className="doc-kicker">{twoDigits(kicker)}</span>}
      <Inline text={text} />
    </Tag>
  );
}

function Block({
  block,
  blocks,
  index,
  chat,
  kicker,
  language,
}: {
  block: DocumentBlock;
  blocks: readonly DocumentBlock[];
  index: number;
  chat: boolean;
  kicker: number | undefined;
  language: Language;
}) {
  const special = !chat;
  switch (block.type) {
    case "heading":
      return (
        <Heading
          level={block.level}
          text={block.text}
          {...(kicker === undefined ? {} : { kicker })}
        />
      );
    case "paragraph": {
      if (special && isSubtitle(blocks, index))
        return (
          <p className="doc-subtitle">
            <Inline text={block.text.trim().slice(1, -1)} />
          </p>
        );
      if (special && isLeadParagraph(blocks, index))
        return (
          <p className="doc-lead">
            <Inline text={block.text} />
          </p>
        );
      const formula = special ? formulaLine(block.text) : undefined;
      if (formula !== undefined) return <FormulaLine formula={formula} />;
      return (
        <p className="doc-p">
          <Inline text={block.text} />
        </p>
      );
    }
    case "list": {
      const terms = special ? termList(block) : undefined;
      if (terms !== undefined)
        return (
          <dl className="doc-terms">
            {terms.map((term, item) => (
              <div key={item} className="doc-terms__row">
                <dt>{term.term === "" ? "" : <Inline text={term.term} />}</dt>
                <dd>
                  <Inline text={term.text} />
                </dd>
              </div>
            ))}
          </dl>
        );
      return <ListItems nodes={listTree(block)} />;
    }
    case "table":
      if (special && flashCardColumns(block) !== undefined) return <FlashCards table={block} />;
      return <Table table={block} />;
    case "code": {
      const chart = block.language === "chart" ? readChart(block.text, language) : undefined;
      if (chart !== undefined) return <ChartFigure chart={chart} />;
      return (
        <pre className="doc-code">
          <code>{block.text}</code>
        </pre>
      );
    }
    case "quote": {
      const formula = special ? formulaQuote(block.text) : undefined;
      if (formula !== undefined) return <FormulaLine formula={formula} />;
      const callout = readCallout(block.text);
      if (callout.tone !== "quote")
        return (
          <aside className="doc-callout" data-tone={callout.tone}>
            <p className="doc-callout__label">{callout.label}</p>
            <p className="doc-callout__body">
              <Inline text={callout.body} />
            </p>
          </aside>
        );
      return (
        <blockquote className="doc-quote">
          <Inline text={block.text} />
        </blockquote>
      );
    }
    case "rule":
      return <hr className="doc-rule" />;
    case "pageBreak":
      return <hr className="doc-page-break" title={localized(T.pageBreak)} />;
  }
}

/** The running number above each level-2 heading, when there are at least two of them. */
function sectionKickers(blocks: readonly DocumentBlock[], chat: boolean): (number | undefined)[] {
  const isSection = (block: DocumentBlock) => block.type === "heading" && block.level === 2;
  const kickers: (number | undefined)[] = [];
  const many = !chat && blocks.filter(isSection).length >= 2;
  let section = 0;
  for (const block of blocks) {
    if (many && isSection(block)) {
      section += 1;
      kickers.push(section);
    } else kickers.push(undefined);
  }
  return kickers;
}

export function DocumentPreview({ document, compact = false, chat = false }: DocumentPreviewProps) {
  const blocks = useMemo(() => {
    const shown = chat ? document.blocks : polishDocument(document);
    return shown.length === 0 ? EMPTY : shown;
  }, [document, chat]);
  const kickers = useMemo(() => sectionKickers(blocks, chat), [blocks, chat]);
  const numbers = useMemo(() => citationNumbers(document), [document]);
  const language = useMemo(() => documentLocale(document), [document]);
  const form = chat ? "chat" : compact ? "compact" : "full";
  return (
    <CitationNumbers.Provider value={numbers}>
      <div className={`doc-preview doc-preview--${form}`}>
        {!chat && <h1 className="doc-h1 doc-title">{nonBreakingSpaces(document.title)}</h1>}
        {blocks.map((block, index) => (
          <Block
            key={index}
            block={block}
            blocks={blocks}
            index={index}
            chat={chat}
            kicker={kickers[index]}
            language={language}
          />
        ))}
      </div>
    </CitationNumbers.Provider>
  );
}
