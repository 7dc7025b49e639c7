// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import type { TableBlock } from "../../model/schema";
import { testShaper } from "../testing/shaperFixture";
import { balancedLines, layoutLines } from "./lines";
import { runStyle, Shaper, type Run } from "./shaper";
import { pdfNumericColumns, tablePlanner } from "./tablePlan";
import { uriLiteral } from "./uri";

let shaper: Shaper;
beforeAll(async () => {
  ({ shaper } = await testShaper());
}, 60_000);

const plainStyle = runStyle("#3F3F46");
const describeRuns = (runs: Run[]) =>
  runs.map((run) =>
    run.kind === "text"
      ? run.text
      : `<${run.symbol.toString(16)}${run.tone ? `:${run.tone}` : ""}>`,
  );

describe("shape", { timeout: 30_000 }, () => {
  it.each<[string, string[]]>([
    ["ok ✅ bad ❌", ["ok ", "<2713:ok>", " bad ", "<2717:bad>"]],
    ["gut 👍", ["gut "]],
    ["e\u0301", ["é"]],
    ["x\u0304", ["x", "<-1>"]],
    ["a\u00ad\u200bb", ["ab"]],
    ["1\u202f000", ["1\u00a0000"]],
  ])("%j", (text, expected) => {
    expect(describeRuns(shaper.shape(text, plainStyle))).toEqual(expected);
  });

  it("draws a character the fonts lack as a box and records it", () => {
    const runs = shaper.shape("中", plainStyle);
    expect(describeRuns(runs)).toEqual(["<25af>"]);
    expect(shaper.missing.has("中")).toBe(true);
  });

  it("records symbols written as text that the fonts lack, but drops emoji pictures silently", () => {
    const fresh = new Shaper(shaper.fonts);
    expect(describeRuns(fresh.shape("♀ ♂", plainStyle))).toEqual(["<25af>", " ", "<25af>"]);
    expect(describeRuns(fresh.shape("a♀\ufe0f👩\u200d🔬🚀b", plainStyle))).toEqual(["ab"]);
    expect([...fresh.missing]).toEqual(["♀", "♂"]);
  });

  it("uses tabular digits only when asked", () => {
    const tabular = shaper.shape("12", runStyle("#000", 400, false, true));
    expect(describeRuns(tabular)).toEqual(["\ue031\ue032"]);
    expect(describeRuns(shaper.shape("12", plainStyle))).toEqual(["12"]);
  });
});

describe("lines", () => {
  it("never splits a grapheme over lines, even in a word wider than the line", () => {
    const text = "Familie👨‍👩‍👧‍👦Wortungetüm\u00e9\u0301Schluss";
    const lines = layoutLines(shaper, text, plainStyle, 10, 30);
    const pieces = lines.flatMap((line) =>
      line.runs.map((run) => (run.kind === "text" ? run.text : "")),
    );
    for (const piece of pieces) expect(piece).not.toMatch(/^[\u0300-\u036f\u200d]/);
    expect(lines.length).toBeGreaterThan(2);
  });

  it("shows adjacent citations as superscripts with a comma", () => {
    const citations = new Map([
      [3, 1],
      [1, 2],
    ]);
    const lines = layoutLines(shaper, "Wasser [S3] [S1].", plainStyle, 10, 400, false, citations);
    const cites = lines[0]!.runs
      .filter((run) => run.style.cite)
      .map((run) => (run.kind === "text" ? run.text : ""));
    expect(cites).toEqual(["1", ",", "2"]);
  });

  it("balances a two-line heading to similar lengths", () => {
    const text = "Die Lichtreaktion und der Calvin-Zyklus im Vergleich miteinander";
    const greedy = layoutLines(shaper, text, plainStyle, 21, 460);
    const balanced = balancedLines(shaper, text, plainStyle, 21, 460);
    expect(balanced).toHaveLength(greedy.length);
    expect(greedy).toHaveLength(2);
    const spread = (lines: typeof greedy) => Math.abs(lines[0]!.width - lines[1]!.width);
    expect(spread(balanced)).toBeLessThan(spread(greedy));
  });
});

describe("table plan", () => {
  const table = (columns: number, cell: (column: number) => string): TableBlock => ({
    type: "table",
    headers: Array.from({ length: columns }, (_, column) => `H${column}`),
    rows: [0, 1, 2].map(() => Array.from({ length: columns }, (_, column) => cell(column))),
  });

  it("fits seven columns of short numbers at size 8", () => {
    expect(
      tablePlanner(
        shaper,
        table(7, (column) => `${column * 11}`),
      ).plan(483)?.size,
    ).toBe(8);
  });

  it("has no plan when the shortest columns exceed the width at size 7", () => {
    const long = table(9, () => "Donaudampfschifffahrtsgesellschaftskapitän");
    expect(tablePlanner(shaper, long).plan(483)).toBeUndefined();
  });

  it("gives widths that add up to the width", () => {
    const plan = tablePlanner(
      shaper,
      table(3, (column) => "x".repeat(column * 10 + 1)),
    ).plan(483)!;
    expect(plan.widths.reduce((sum, width) => sum + width, 0)).toBeCloseTo(483, 6);
  });
});

describe("table plan of wide real-world tables", () => {
  const bank: TableBlock = {
    type: "table",
    headers: [
      "Buchungstag",
      "Valuta",
      "Auftraggeber/Empfänger",
      "Verwendungszweck",
      "IBAN",
      "Soll",
      "Haben",
      "Saldo",
      "Währung",
    ],
    rows: [
      [
        "02.01.2019",
        "02.01.2019",
        "Stadtwerke Dresden GmbH",
        "Abschlag Strom Kundennr. 4711-0815 Januar",
        "DE02120300000000202051",
        "-1.234,56",
        "",
        "12.345,67",
        "EUR",
      ],
      [
        "15.01.2019",
        "16.01.2019",
        "Technische Universität Dresden",
        "Gehalt Januar",
        "DE89370400440532013000",
        "",
        "2.500,00",
        "14.845,67",
        "EUR",
      ],
      ["**Summe**", "", "", "", "", "**-1.234,56**", "**2.500,00**", "**14.845,67**", ""],
    ],
  };
  const payments: TableBlock = {
    type: "table",
    headers: [
      "Date",
      "Time",
      "Name",
      "Type",
      "Status",
      "Currency",
      "Gross",
      "Fee",
      "Net",
      "Transaction ID",
      "Postal code",
    ],
    rows: [
      [
        "2019-03-14",
        "14:03:22",
        "Anna Müller",
        "Express Checkout Payment",
        "Completed",
        "USD",
        "1,234.56",
        "-0.35",
        "1,234.21",
        "7XK48213LM5590412",
        "01067",
      ],
      [
        "2019-03-15",
        "09:12:05",
        "Ben Okafor",
        "Mobile Payment",
        "Completed",
        "USD",
        "12.00",
        "-0.35",
        "11.65",
        "3HB90127TQ8843365",
        "10115",
      ],
      ["Total", "", "", "", "", "", "1,246.56", "-0.70", "1,245.86", "", ""],
    ],
  };
  const grouped: TableBlock = {
    type: "table",
    headers: ["Konto", "Q1", "Q2", "Q3", "Q4", "Jahr", "Vorjahr", "Differenz", "PLZ", "Ort"],
    rows: [
      [
        "Miete",
        "1\u00a0234,56",
        "1 234,56",
        "12.345,67",
        "123.456,78",
        "1.234.567,89",
        "1.234.000,00",
        "-567,89",
        "01067",
        "Dresden",
      ],
      [
        "Nebenkosten",
        "234,50",
        "210,00",
        "198,75",
        "260,10",
        "903,35",
        "880,00",
        "23,35",
        "09111",
        "Chemnitz",
      ],
    ],
  };
  // Real content widths: A4 portrait and landscape less the margins.
  const widths = [483.28, 729.89];

  /** The words of a cell that hold a digit, or the whole cell when it is a number. */
  const unbreakable = (table: TableBlock, column: number, cell: string): string[] => {
    const plain = cell.replace(/\*/g, "").trim();
    if (plain === "") return [];
    if (pdfNumericColumns(table)[column] && /^[-+\d.,' \u00a0]+$/.test(plain)) return [plain];
    return plain.split(/ +/).filter((word) => /\d/.test(word));
  };
  const shownLines = (
    text: string,
    size: number,
    width: number,
    weight: 400 | 600,
    tabular: boolean,
  ) =>
    layoutLines(shaper, text, runStyle("#18181B", weight, false, tabular), size, width).map(
      (line) =>
        line.runs
          .map((run) => (run.kind === "text" ? run.text : ""))
          .join("")
          .replace(/[\uE030-\uE039]/g, (digit) =>
            String.fromCharCode(digit.charCodeAt(0) - 0xe000),
          ),
    );

  it.each([
    ["bank statement", bank],
    ["payment export", payments],
    ["grouped amounts and postal codes", grouped],
  ])("%s: every number, date and identifier stays on one line", (_, table) => {
    const planner = tablePlanner(shaper, table);
    for (const width of widths) {
      const plan = planner.plan(width);
      const pieces = plan
        ? [
            {
              columns: table.headers.map((__, column) => column),
              widths: plan.widths,
              size: plan.size,
            },
          ]
        : planner
            .split(width)!
            .groups.map((group) => ({ ...group, size: planner.split(width)!.size }));
      for (const piece of pieces) {
        expect(piece.columns[0]).toBe(0);
        expect(piece.widths.reduce((sum, value) => sum + value, 0)).toBeCloseTo(width, 6);
        piece.columns.forEach((column, index) => {
          for (const row of table.rows) {
            const cell = row[column] ?? "";
            const bold = cell.startsWith("**") || /^(Summe|Total)/.test(row[0] ?? "") ? 600 : 400;
            const shown = shownLines(
              cell,
              piece.size,
              piece.widths[index]! - 14,
              bold,
              pdfNumericColumns(table)[column]!,
            );
            for (const word of unbreakable(table, column, cell))
              expect(
                shown.some((line) => line.includes(word)),
                `${word} at ${width}`,
              ).toBe(true);
          }
        });
      }
      const shown = pieces.flatMap((piece) => piece.columns);
      expect(new Set(shown).size).toBe(table.headers.length);
    }
  });

  it("sets a table too wide for the page in column groups that repeat the first column", () => {
    const split = tablePlanner(shaper, payments).split(483.28);
    expect(tablePlanner(shaper, payments).plan(483.28)).toBeUndefined();
    expect(split?.groups.length).toBeGreaterThan(1);
    for (const group of split!.groups) expect(group.columns[0]).toBe(0);
  });
});

describe("uriLiteral", () => {
  it.each([
    ["https://a.de/über", "https://a.de/%C3%BCber"],
    ["https://a.de/x(1)\\y", "https://a.de/x\\(1\\)\\\\y"],
    ["https://a.de/a b", "https://a.de/a%20b"],
  ])("%j → %j", (address, literal) => {
    expect(uriLiteral(address)).toBe(literal);
  });
});
