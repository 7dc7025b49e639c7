// Reading time of the assistant's own text patterns on long ordinary input and on the inputs
// that once made them backtrack quadratically. Run with:
//   npx vitest bench --run src/assistant/bench
//
// Each input is read at a quarter and at the full size; equal throughput (MB/s) at both sizes
// shows that the reading time grows linearly with the input.
import { bench, describe } from "vitest";
import { splitResultTitle } from "../agent/resultTitle";
import { planTask, type PlanSource } from "../planning/planTask";
import { calculate, normaliseExpression } from "../tools/calculator";

const FULL = 400_000;
const QUARTER = FULL / 4;
const TWO_PDFS: PlanSource[] = [
  { kind: "pdf", name: "a.pdf" },
  { kind: "pdf", name: "b.pdf" },
];

function repeatTo(unit: string, length: number): string {
  return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
}

type Case = [label: string, make: (length: number) => string, read: (text: string) => void];

function tolerant(read: (text: string) => unknown): (text: string) => void {
  return (text) => {
    try {
      read(text);
    } catch {
      // Refusals (too long, not a number) count like results here.
    }
  };
}

const plan = (text: string) => void planTask(text, TWO_PDFS);

const CASES: Case[] = [
  ["planTask: ordinary prose", (n) => repeatTo("Fasse die beiden Skripte zusammen. ", n), plan],
  ["planTask: DNA sequence", (n) => repeatTo("acgt", n), plan],
  ["planTask: long URL", (n) => `https://example.org/${repeatTo("x", n - 20)}`, plan],
  ["planTask: füge and a long word", (n) => `füge ${repeatTo("a", n - 14)} zusammen`, plan],
  [
    "splitResultTitle: heading, blanks, text",
    (n) => `# T${" ".repeat(n - 5)}x\nbody`,
    splitResultTitle,
  ],
  [
    "splitResultTitle: heading, tabs, hashes",
    (n) => `# T${"\t".repeat(n - 5)}#\nbody`,
    splitResultTitle,
  ],
  ["calculate: opening parentheses", (n) => "(".repeat(n), tolerant(calculate)],
  ["normaliseExpression: opening parentheses", (n) => "(".repeat(n), normaliseExpression],
  ["normaliseExpression: calls", (n) => repeatTo("max (", n), normaliseExpression],
];

for (const [label, make, read] of CASES) {
  const quarter = make(QUARTER);
  const full = make(FULL);
  describe(label, () => {
    bench("0.1 MB", () => read(quarter), { iterations: 3 });
    bench("0.4 MB", () => read(full), { iterations: 3 });
  });
}
