import { describe, expect, it } from "vitest";
import type { TavroDocument } from "../../documents";
import { setLanguage } from "../../i18n/language";
import { shownWarnings } from "./shownWarnings";

function documentWith(chart: object): TavroDocument {
  return {
    id: "d1",
    title: "Umsatz der Quartale",
    language: "de",
    blocks: [
      { type: "paragraph", text: "Die Zahlen der Quartale stehen unten in der Tabelle." },
      { type: "code", language: "chart", text: JSON.stringify(chart) },
    ],
  } as unknown as TavroDocument;
}

describe("the warnings above a result", () => {
  it("names a chart the files leave out beside the run's warnings, each once", () => {
    setLanguage("de");
    const unreadable = documentWith({ type: "bar", title: "Verlauf", labels: ["Q1"], series: [] });
    const shown = shownWarnings(["Eine Quelle fehlt.", "Eine Quelle fehlt."], unreadable);
    expect(shown[0]).toBe("Eine Quelle fehlt.");
    expect(shown).toHaveLength(2);
    expect(shown[1]).toContain("„Verlauf“");
  });

  it("adds nothing for a chart that draws", () => {
    const readable = documentWith({
      type: "bar",
      title: "Verlauf",
      labels: ["Q1", "Q2"],
      series: [{ name: "Umsatz", values: ["12.345", "8.200"] }],
    });
    expect(shownWarnings([], readable)).toEqual([]);
  });
});
