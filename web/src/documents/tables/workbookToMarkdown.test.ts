import { describe, expect, it } from "vitest";
import type { Cell, Workbook } from "../model/workbook";
import { workbookToMarkdown } from "./workbookToMarkdown";

const text = (value: string): Cell => ({ type: "text", value });
const plain = (cell: Cell) => (cell.type === "empty" ? "" : String(cell.value));

describe("workbookToMarkdown", () => {
  it("writes visible sheets as padded tables with escaped cells and a row limit", () => {
    const workbook = {
      id: "6a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d",
      name: "Daten.xlsx",
      warnings: [],
      sheets: [
        {
          name: "A",
          rows: [
            [text("x"), text("y")],
            [text("a|b")],
            [text("zwei\nZeilen"), { type: "empty", value: null }],
            [text("weg")],
          ],
        },
        { name: "Versteckt", hidden: true, rows: [[text("nie")]] },
        { name: "B", rows: [[text("k")]] },
      ],
    } as Workbook;
    expect(workbookToMarkdown(workbook, plain, 2)).toBe(
      [
        "## A",
        "| x | y |",
        "| --- | --- |",
        "| a\\|b |   |",
        "| zwei Zeilen |   |",
        "",
        "## B",
        "| k |",
        "| --- |",
      ].join("\n"),
    );
  });
});
