import { describe, expect, it } from "vitest";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { WorkbookSchema } from "../model/workbook";
import { tableWorkbookFromDocument } from "./fromDocument";

function result(blocks: DocumentBlock[], title = "Umsatzbericht der Firma"): TavroDocument {
  return {
    id: "3f0d2c1b-9a8e-4d7c-8b6a-5f4e3d2c1b0a",
    title,
    blocks,
    sourceRefs: [],
    createdAt: "2026-03-02T09:00:00.000Z",
    updatedAt: "2026-03-02T09:00:00.000Z",
  };
}

const table = (rows: string[][]): DocumentBlock => ({
  type: "table",
  headers: ["Monat", "**Umsatz**"],
  rows,
});

describe("tableWorkbookFromDocument", () => {
  it("makes a sheet per table, named after its heading, with the text around it as notes", () => {
    const workbook = tableWorkbookFromDocument(
      result([
        { type: "paragraph", text: "Die Zahlen stammen aus dem Quartalsbericht der Firma [S1]." },
        { type: "heading", level: 2, text: "Umsatz" },
        table([
          ["Januar", "1.234,5"],
          ["Februar", "`980`"],
        ]),
        { type: "heading", level: 2, text: "Umsatz" },
        table([
          ["März", "12,5"],
          ["April", "n. v."],
        ]),
        {
          type: "code",
          language: "chart",
          text: JSON.stringify({
            type: "stats",
            items: [{ label: "Wachstum", value: "12 %", note: "zum Vorjahr" }],
          }),
        },
      ]),
    )!;
    expect(WorkbookSchema.safeParse(workbook).success).toBe(true);
    expect(workbook.name).toBe("Umsatzbericht der Firma.xlsx");
    expect(workbook.sheets.map((sheet) => sheet.name)).toEqual(["Umsatz", "Umsatz 2"]);
    const [first, second] = workbook.sheets;
    expect(first!.rows[0]).toEqual([
      { type: "text", value: "Monat" },
      { type: "text", value: "Umsatz" },
    ]);
    expect(first!.rows.slice(1).map((row) => row[1])).toEqual([
      { type: "number", value: 1234.5 },
      { type: "number", value: 980 },
    ]);
    expect(second!.rows[2]![1]).toEqual({ type: "text", value: "n. v." });
    expect(first!.notes).toEqual([
      { kind: "text", text: "Die Zahlen stammen aus dem Quartalsbericht der Firma." },
    ]);
    expect(second!.notes).toEqual([
      { kind: "title", text: "Kennzahlen" },
      { kind: "item", label: "•", text: "**Wachstum:** 12 % – zum Vorjahr" },
    ]);
  });

  it("gives no workbook without tables and cuts a long title to the name limit", () => {
    expect(
      tableWorkbookFromDocument(result([{ type: "heading", level: 2, text: "Nur Text" }])),
    ).toBeUndefined();
    const long = tableWorkbookFromDocument(result([table([["Januar", "1"]])], "x".repeat(238)))!;
    expect(long.name.length).toBeLessThanOrEqual(240);
    expect(long.name.endsWith(".xlsx")).toBe(true);
    expect(WorkbookSchema.safeParse(long).success).toBe(true);
  });
});
