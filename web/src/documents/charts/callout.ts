// A quote that opens with a bold label and a colon is a callout; the label decides its tone.

export type CalloutTone = "tip" | "note" | "important" | "warning" | "caution" | "quote";
export type Callout = { tone: CalloutTone; label: string; body: string };

export const CALLOUT_COLORS: Record<CalloutTone, { color: string; tint: string; ink: string }> = {
  tip: { color: "#16A34A", tint: "#F4F4F5", ink: "#18181B" },
  note: { color: "#1463FF", tint: "#F4F4F5", ink: "#18181B" },
  important: { color: "#18181B", tint: "#F4F4F5", ink: "#18181B" },
  warning: { color: "#EA8A0C", tint: "#F4F4F5", ink: "#18181B" },
  caution: { color: "#DC2626", tint: "#F4F4F5", ink: "#18181B" },
  quote: { color: "#A1A1AA", tint: "#F4F4F5", ink: "#3F3F46" },
};

const TONE_WORDS: [CalloutTone, string[]][] = [
  [
    "tip",
    [
      "tip",
      "tipp",
      "exam tip",
      "prüfungstipp",
      "pro tip",
      "hint",
      "trick",
      "merke",
      "remember",
      "key idea",
      "kernidee",
      "merksatz",
      "eselsbrücke",
      "mnemonic",
      "takeaway",
      "fazit",
      "summary",
      "zusammenfassung",
    ],
  ],
  [
    "note",
    [
      "note",
      "hinweis",
      "info",
      "definition",
      "example",
      "beispiel",
      "formula",
      "formel",
      "context",
      "kontext",
    ],
  ],
  [
    "important",
    [
      "important",
      "wichtig",
      "key point",
      "kernaussage",
      "result",
      "ergebnis",
      "conclusion",
      "schlussfolgerung",
    ],
  ],
  [
    "warning",
    [
      "warning",
      "achtung",
      "watch out",
      "aufpassen",
      "common mistake",
      "typischer fehler",
      "häufiger fehler",
      "pitfall",
    ],
  ],
  ["caution", ["caution", "vorsicht", "danger", "gefahr"]],
];

const LABELLED = /^\*\*([^*\n\r]{1,40}?)\s*(?::\*\*|\*\*\s*:)[ \t]*(?:\r?\n)?/;

export function readCallout(text: string): Callout {
  const match = LABELLED.exec(text);
  if (match === null) return { tone: "quote", label: "", body: text };
  const label = match[1]!.trim();
  if (label === "") return { tone: "quote", label: "", body: text };
  const key = label.toLowerCase();
  const tone = TONE_WORDS.find(([, words]) => words.includes(key))?.[0] ?? "note";
  return { tone, label, body: text.slice(match[0].length) };
}
