// A long result (about 50 pages of text, tables and charts) for the export benchmarks, and the
// same result as simple HTML for the LibreOffice counterpart.
import type { DocumentBlock, TavroDocument } from "../../model/schema";

const PROSE =
  "Die Photosynthese wandelt Lichtenergie in chemische Energie um; dabei entstehen Glucose und " +
  "Sauerstoff. In der Lichtreaktion werden **ATP** und *NADPH* gebildet, die der Calvin-Zyklus " +
  "nutzt, um Kohlenstoffdioxid zu binden [S1]. Die Rate hängt von Licht, Temperatur und CO₂ ab.";

export function longResult(sections = 40): TavroDocument {
  const blocks: DocumentBlock[] = [];
  for (let section = 1; section <= sections; section += 1) {
    blocks.push({
      type: "heading",
      level: 2,
      text: `Abschnitt ${section}: Stoffwechsel im Detail`,
    });
    for (let paragraph = 0; paragraph < 4; paragraph += 1)
      blocks.push({ type: "paragraph", text: PROSE });
    blocks.push({
      type: "table",
      headers: ["Messung", "Licht", "Temperatur", "Rate", "Anteil"],
      rows: Array.from({ length: 8 }, (_, row) => [
        `Probe ${section}.${row + 1}`,
        `${200 + row * 50} lx`,
        `${18 + row} °C`,
        `${(12.5 + row * 1.25).toFixed(2).replace(".", ",")}`,
        `${10 + row} %`,
      ]),
    });
    if (section % 2 === 0) {
      blocks.push({
        type: "code",
        language: "chart",
        text: JSON.stringify({
          type: section % 4 === 0 ? "line" : "bar",
          title: `Rate in Abschnitt ${section}`,
          labels: ["A", "B", "C", "D", "E", "F"],
          series: [{ name: "Rate", values: [3, 5, 8, 6, 9, 12] }],
        }),
      });
    }
    blocks.push({
      type: "list",
      ordered: false,
      items: ["Licht steigern", "Temperatur messen", "CO₂ konstant halten"],
    });
  }
  return {
    id: "5f0d2c1e-3a4b-4c5d-8e6f-7a8b9c0d1e2f",
    title: "Langes Ergebnis für den Exportvergleich",
    createdAt: "2026-01-01T00:00:00.000Z",
    updatedAt: "2026-01-01T00:00:00.000Z",
    sourceRefs: [
      {
        contextId: "5f0d2c1e-3a4b-4c5d-8e6f-7a8b9c0d1e30",
        hash: "h",
        label: "Lehrbuch",
        quote: "Zitat",
      },
    ],
    blocks,
  };
}

function escape(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
}

/** The same result as plain HTML; a chart becomes the table of its values. */
export function longResultHtml(document: TavroDocument): string {
  const parts = [`<h1>${escape(document.title)}</h1>`];
  for (const block of document.blocks) {
    if (block.type === "heading")
      parts.push(`<h${block.level}>${escape(block.text)}</h${block.level}>`);
    else if (block.type === "paragraph") parts.push(`<p>${escape(block.text)}</p>`);
    else if (block.type === "list")
      parts.push(`<ul>${block.items.map((item) => `<li>${escape(item)}</li>`).join("")}</ul>`);
    else if (block.type === "table") {
      const head = block.headers.map((cell) => `<th>${escape(cell)}</th>`).join("");
      const rows = block.rows
        .map((row) => `<tr>${row.map((cell) => `<td>${escape(cell)}</td>`).join("")}</tr>`)
        .join("");
      parts.push(`<table border="1"><tr>${head}</tr>${rows}</table>`);
    } else if (block.type === "code") {
      const spec = JSON.parse(block.text) as { labels: string[]; series: { values: number[] }[] };
      parts.push(
        `<table border="1"><tr>${spec.labels.map((label) => `<th>${label}</th>`).join("")}</tr>` +
          `<tr>${spec.series[0]!.values.map((value) => `<td>${value}</td>`).join("")}</tr></table>`,
      );
    }
  }
  return `<!doctype html><html><head><meta charset="utf-8"><title>${escape(document.title)}</title></head><body>${parts.join("\n")}</body></html>`;
}
