import { readFileSync } from "node:fs";
import { join } from "node:path";
import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { DocumentPreview } from "./DocumentPreview";
import { roundedRectPath } from "./svgSurface";

function doc(title: string, blocks: DocumentBlock[]): TavroDocument {
  return {
    id: "00000000-0000-4000-8000-000000000001",
    title,
    blocks,
    sourceRefs: [],
    createdAt: "2027-03-01T10:00:00Z",
    updatedAt: "2027-03-01T10:00:00Z",
  };
}

describe("DocumentPreview", () => {
  it("shows markup in a title and in the text as text", () => {
    const hostile = '<img src=x onerror="window.__hit=1">';
    const { container } = render(
      <DocumentPreview
        document={doc(hostile, [{ type: "paragraph", text: `Vorher ${hostile} **fett**` }])}
      />,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(hostile);
    expect(container.querySelector(".doc-p")!.textContent).toBe(`Vorher ${hostile} fett`);
  });

  it("numbers sections, marks summary rows and aligns number columns", () => {
    const { container } = render(
      <DocumentPreview
        document={doc("Noten", [
          { type: "heading", level: 2, text: "Erstens" },
          { type: "paragraph", text: "Text." },
          { type: "heading", level: 2, text: "Zweitens" },
          {
            type: "table",
            headers: ["Fach", "Note"],
            rows: [
              ["Mathe", "1,5"],
              ["Bio", "2,25"],
              ["Gesamt", "1,75"],
            ],
          },
        ])}
      />,
    );
    expect([...container.querySelectorAll(".doc-kicker")].map((k) => k.textContent)).toEqual([
      "01",
      "02",
    ]);
    const rows = container.querySelectorAll("tbody tr");
    expect(rows[2]!.className).toBe("doc-table__summary");
    expect(rows[0]!.className).toBe("");
    const cells = container.querySelectorAll<HTMLElement>("tbody td:nth-child(2)");
    expect([...cells].map((cell) => cell.style.textAlign)).toEqual(["right", "right", "right"]);
    // Decimal places padded with figure spaces so the commas line up.
    expect(cells[0]!.textContent).toBe("1,5\u2007");
  });

  it("shows a chat answer's heading without title, kicker or special forms", () => {
    const { container } = render(
      <DocumentPreview
        chat
        document={doc("Tavro", [
          { type: "heading", level: 1, text: "Überblick" },
          { type: "heading", level: 2, text: "A" },
          { type: "heading", level: 2, text: "B" },
        ])}
      />,
    );
    expect(container.firstElementChild!.className).toBe("doc-preview doc-preview--chat");
    expect(screen.queryByText("Tavro")).toBeNull();
    expect(container.querySelector(".doc-kicker")).toBeNull();
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Überblick");
  });

  it("draws a chart as SVG elements in theme colours, named by its title", () => {
    setLanguage("de");
    const chart = JSON.stringify({
      type: "bar",
      title: '<script>alert("x")</script> Umsatz',
      labels: ["Q1", "Q2"],
      series: [{ name: "2026", values: [3, 5] }],
    });
    const { container } = render(
      <DocumentPreview
        document={doc("Zahlen", [{ type: "code", language: "chart", text: chart }])}
      />,
    );
    const figure = screen.getByRole("img", { name: '<script>alert("x")</script> Umsatz' });
    expect(container.querySelector("script")).toBeNull();
    const svg = figure.querySelector("svg")!;
    expect(svg.getAttribute("viewBox")).toMatch(/^0 0 520 \d+$/);
    const fills = [...svg.querySelectorAll("[fill]")].map((node) => node.getAttribute("fill"));
    expect(fills).toContain("var(--doc-panel)");
    expect(fills.some((fill) => /^#/.test(fill ?? "") && fill!.toLowerCase() === "#f4f4f5")).toBe(
      false,
    );
  });

  it("labels a chart of small lab values and its axis as the values", () => {
    setLanguage("de");
    const chart = JSON.stringify({
      type: "bar",
      title: "Aktivität",
      labels: ["A", "B", "C", "D"],
      values: ["1,2E-3", "3,4E-4", "2,05E-3", "1E-3"],
    });
    render(
      <DocumentPreview
        document={doc("Labor", [{ type: "code", language: "chart", text: chart }])}
      />,
    );
    const texts = [...screen.getByRole("img", { name: "Aktivität" }).querySelectorAll("text")].map(
      (node) => node.textContent,
    );
    expect(texts).toEqual(
      expect.arrayContaining(["0,00120", "0,00034", "0,00205", "0,00100", "0,0005", "0,0025"]),
    );
    expect(texts).not.toContain("0,00");
  });

  it("clamps corner radii to half the shorter side", () => {
    expect(roundedRectPath(0, 0, 10, 4, 8)).toBe(
      "M2 0H8A2 2 0 0 1 10 2V2A2 2 0 0 1 8 4H2A2 2 0 0 1 0 2V2A2 2 0 0 1 2 0Z",
    );
    expect(roundedRectPath(0, 0, 10, 4)).toBe("M0 0H10V4H0V0Z");
  });
});

describe("DocumentPreview citations", () => {
  // A paragraph with citation markers, beside the sources of S2 and S1 in that order (the order
  // the text first cites them); with the raised numbers it shows.
  const renderCited = (text: string) => {
    const reference = (marker: number) => ({
      contextId: `0b0b7c39-5a9a-4d57-8d3c-4a1f6c6f1c1${marker}`,
      hash: "h",
      label: `S${marker} · Quelle ${marker}`,
      quote: "Zitat",
    });
    const { container } = render(
      <DocumentPreview
        document={{
          ...doc("Zitate", [{ type: "paragraph", text }]),
          sourceRefs: [reference(2), reference(1)],
        }}
      />,
    );
    const raised = [...container.querySelectorAll(".doc-cite")].map((sup) => sup.textContent);
    return { container, raised };
  };

  it("raises the numbers the exports print, in order of first use", () => {
    // A range a block still holds as written (the reader writes one marker per bracket) is not
    // raised: the PDF and Word files print it inline too.
    const { container, raised } = renderCited("Erst dies [S2][S1], dann das [S2–3].");
    expect(raised).toEqual(["1", ",2"]);
    expect(container.textContent).toContain("dann das [S2–3].");
  });

  it("leaves a marker the sources list has no entry for in the text as written", () => {
    const { container, raised } = renderCited("Erst [S2], dann [S9][S1].");
    expect(raised).toEqual(["1", "2"]);
    expect(container.querySelector(".doc-p, p")?.textContent).toContain("dann [S9]2.");
  });

  it.each([
    [
      "a variable in parentheses",
      "Die Strecke (s1) ist lang [S1].",
      "Die Strecke (s1) ist lang 2.",
    ],
    ["an escaped marker", "Das Zeichen \\[S1\\] steht da [S1].", "Das Zeichen [S1] steht da 2."],
    [
      "a marker in a code span",
      "Der Ausdruck `[S1]` steht da [S1].",
      "Der Ausdruck [S1] steht da 2.",
    ],
    // A web page's link is printed as the link, never raised as a citation.
    [
      "a marker as a link's text",
      "Die Seite [S3](https://example.org/a) nennt es [S1].",
      "Die Seite S3 nennt es 2.",
    ],
  ])("shows %s as written, as the files print it", (_name, text, shown) => {
    const { container, raised } = renderCited(text);
    expect(raised).toHaveLength(1);
    expect(container.querySelector(".doc-p, p")?.textContent).toBe(shown);
  });
});

describe("DocumentPreview styles", () => {
  it("sets a summary row's first cell as heavy as the rest of the row", () => {
    const style = document.createElement("style");
    style.textContent = readFileSync(join(__dirname, "preview.css"), "utf8");
    document.head.append(style);
    try {
      const { container } = render(
        <DocumentPreview
          document={doc("Noten", [
            {
              type: "table",
              headers: ["Fach", "Note"],
              rows: [
                ["Mathe", "2"],
                ["Summe", "2"],
              ],
            },
          ])}
        />,
      );
      const [label, value] = container.querySelectorAll(".doc-table__summary td");
      expect(getComputedStyle(label!).fontWeight).toBe("600");
      expect(getComputedStyle(value!).fontWeight).toBe("600");
      const ordinary = container.querySelector("tbody tr:first-child td")!;
      expect(getComputedStyle(ordinary).fontWeight).toBe("500");
    } finally {
      style.remove();
    }
  });
});
