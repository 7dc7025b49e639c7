// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import type { TableBlock } from "../../model/schema";
import { testShaper } from "../testing/shaperFixture";
import { balancedLines, layoutLines } from "./lines";
import { runStyle, Shaper, type Run } from "./shaper";
import { tablePlanner } from "./tablePlan";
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

describe("uriLiteral", () => {
  it.each([
    ["https://a.de/über", "https://a.de/%C3%BCber"],
    ["https://a.de/x(1)\\y", "https://a.de/x\\(1\\)\\\\y"],
    ["https://a.de/a b", "https://a.de/a%20b"],
  ])("%j → %j", (address, literal) => {
    expect(uriLiteral(address)).toBe(literal);
  });
});
