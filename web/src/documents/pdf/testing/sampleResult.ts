// A rich sample result (headings, lists, table, charts, callouts, citations, formula, emoji):
// the fixture for looking at the typeset pages and for the read-back tests.
import type { TavroDocument } from "../../model/schema";

const chart = (spec: unknown) => ({
  type: "code" as const,
  language: "chart",
  text: JSON.stringify(spec),
});

export function sampleResult(): TavroDocument {
  return {
    id: "7f3f8a52-8a1e-4c43-9f6e-1c7a1d9d3a10",
    title: "Photosynthese und Zellatmung – Zusammenfassung für die Klausur",
    createdAt: "2026-03-02T09:00:00.000Z",
    updatedAt: "2026-03-04T10:30:00.000Z",
    sourceRefs: [
      {
        contextId: "0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f01",
        hash: "a1",
        label: "Biologie Oberstufe, Kapitel 4",
        quote:
          "Die Photosynthese wandelt Lichtenergie in chemische Energie um. Sie findet in den Chloroplasten statt.",
        page: 112,
      },
      {
        contextId: "0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f02",
        hash: "a2",
        label: "Vorlesung Zellbiologie",
        quote: "Zellatmung setzt die in Glucose gespeicherte Energie als ATP frei.",
        url: "https://example.org/zellbiologie/vorlesung(2)/über",
      },
    ],
    blocks: [
      { type: "paragraph", text: "Klar! Hier ist deine Zusammenfassung:" },
      {
        type: "paragraph",
        text: "Pflanzen gewinnen mit der Photosynthese Energie aus Licht; die Zellatmung macht diese Energie in allen Zellen als ATP nutzbar [S1].",
      },
      { type: "heading", level: 2, text: "Grundlagen der Photosynthese" },
      {
        type: "paragraph",
        text: "Die **Photosynthese** findet in den *Chloroplasten* statt [S1]. Dabei entstehen aus 6 CO2 und 6 H2O mit Licht Glucose und Sauerstoff. Mehr dazu in der [Vorlesung](https://example.org/zellbiologie/vorlesung(2)/über) ✅.",
      },
      { type: "paragraph", text: "`6 CO₂ + 6 H₂O → C₆H₁₂O₆ + 6 O₂` [S1]" },
      { type: "quote", text: "**Merke:** Licht liefert die Energie, Wasser die Elektronen. 🌱" },
      {
        type: "list",
        ordered: false,
        items: [
          "**Lichtreaktion:** in den Thylakoiden, erzeugt ATP und NADPH",
          "**Calvin-Zyklus:** im Stroma, bindet CO₂",
          "**Chlorophyll:** absorbiert rotes und blaues Licht",
        ],
      },
      { type: "heading", level: 2, text: "Zellatmung" },
      {
        type: "paragraph",
        text: "Die Zellatmung läuft in drei Schritten ab [S2][S1]. Sie liefert etwa 30–32 ATP pro Glucose 👩‍🔬 und benötigt Sauerstoff.",
      },
      {
        type: "list",
        ordered: true,
        items: [
          "Glykolyse im Cytoplasma",
          "Citratzyklus in der Mitochondrienmatrix",
          "Atmungskette an der inneren Membran",
        ],
      },
      {
        type: "list",
        ordered: false,
        items: ["Karteikarten wiederholen", "Formeln üben", "Altklausur rechnen"],
        markers: ["done", "todo", "todo"],
      },
      {
        type: "table",
        headers: ["Schritt", "Ort", "ATP", "Anteil"],
        rows: [
          ["Glykolyse", "Cytoplasma", "2", "6,5 %"],
          ["Citratzyklus", "Matrix", "2", "6,5 %"],
          ["Atmungskette", "Innere Membran", "26,5", "87 %"],
          ["Gesamt", "", "30,5", "100 %"],
        ],
      },
      chart({
        type: "bar",
        title: "ATP-Ausbeute je Schritt",
        unit: "ATP",
        labels: ["Glykolyse", "Citratzyklus", "Atmungskette"],
        values: [2, 2, 26.5],
      }),
      {
        type: "quote",
        text: "**Achtung:** Gärung liefert nur 2 ATP ⚠️ – ohne Sauerstoff stockt die Atmungskette.",
      },
      { type: "heading", level: 2, text: "Vergleich" },
      chart({
        type: "line",
        title: "Photosyntheserate nach Lichtstärke",
        unit: "µmol/m²s",
        labels: ["0", "200", "400", "600", "800", "1000"],
        series: [
          { name: "Sonnenpflanze", values: [0, 8, 14, 18, 20, 21] },
          { name: "Schattenpflanze", values: [0, 6, 9, 10, 10, 10] },
        ],
      }),
      chart({
        type: "donut",
        title: "Energieverteilung",
        unit: "%",
        labels: ["ATP", "Wärme"],
        values: [40, 60],
      }),
      chart({
        type: "stats",
        items: [
          { label: "ATP pro Glucose", value: "30–32" },
          { label: "Wirkungsgrad", value: "40 %", note: "der Energie wird nutzbar" },
          { label: "Schritte", value: "3" },
        ],
      }),
      {
        type: "table",
        headers: ["Frage", "Antwort"],
        rows: [
          ["Wo findet die Lichtreaktion statt?", "In den Thylakoidmembranen."],
          ["Was entsteht im Calvin-Zyklus?", "Glucose aus CO₂."],
          ["Wie viel ATP liefert die Glykolyse?", "2 ATP pro Glucose."],
        ],
      },
      { type: "heading", level: 3, text: "Formelzeichen" },
      {
        type: "paragraph",
        text: "Es gilt ΔG < 0 für exergone Reaktionen; x̄ ist der Mittelwert, und 中 fehlt der Schrift.",
      },
      {
        type: "code",
        language: "text",
        text: "C6H12O6 + 6 O2 -> 6 CO2 + 6 H2O\n\tΔG = -2870 kJ/mol",
      },
      { type: "paragraph", text: "Viel Erfolg bei der Prüfung!" },
    ],
  };
}
