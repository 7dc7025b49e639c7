// Throughput of the Markdown reader and the inline reader on ordinary text and on long runs of
// the characters their delimiters are made of. Run with: npx vitest bench --run src/documents/bench
// (the assistant's own text patterns have theirs in src/assistant/bench).
//
// Each input is read at a quarter and at the full size; equal throughput (MB/s) at both sizes
// shows that the reading time grows linearly with the input.
import { bench, describe } from "vitest";
import { parseInline } from "../editor/parseInline";
import { parseMarkdown } from "../markdown/parse";

const FULL = 999_000;
const QUARTER = Math.floor(FULL / 4);

function repeatTo(unit: string, length: number): string {
  return unit.repeat(Math.ceil(length / unit.length)).slice(0, length);
}

const ORDINARY_UNIT = [
  "## Photosynthesis in plants",
  "",
  "Plants turn **light energy** into chemical energy [S1]. The *Calvin cycle* fixes carbon;",
  "see [the overview](https://example.org/biology/photosynthesis) and `ATP` for details.",
  "",
  "- Light reactions take place in the thylakoids",
  "    - they split water and release oxygen",
  "- The Calvin cycle runs in the stroma",
  "1. Absorb light",
  "2. Build sugar",
  "",
  "| Stage | Place | Output |",
  "|:---|:---:|---:|",
  "| Light | Thylakoid | ATP, NADPH |",
  "| Dark | Stroma | Glucose |",
  "",
  "> **Tip:** remember the formula $6CO_2 + 6H_2O \\to C_6H_{12}O_6 + 6O_2$.",
  "",
  "```python",
  "def rate(light, co2):",
  "    return min(light, co2) * 0.8",
  "```",
  "",
  "",
].join("\n");

/** A long study outline: twelve levels deep, continuation and lazy lines, blank lines between
 * items, ordered and bullet items taking turns, and paragraphs between the lists. */
const OUTLINE_UNIT = [
  ...Array.from(
    { length: 12 },
    (_, depth) => `${"  ".repeat(depth)}- Level ${depth} point with **key** term [S1]`,
  ),
  "      continued under the deepest open item",
  "lazy line that carries on the item above",
  "",
  "",
  "1. First step of the method",
  "   with a second line",
  "",
  "2. Second step",
  "    - a detail below it",
  "- A bullet after the numbers starts a new list",
  "",
  "A paragraph between two outlines.",
  "",
  "",
].join("\n");

/** Ordinary Markdown and long runs of delimiter characters, each cut to `length`. */
function inputs(length: number): [string, string][] {
  return [
    ["ordinary Markdown", repeatTo(ORDINARY_UNIT, length)],
    ["nested outline", repeatTo(OUTLINE_UNIT, length)],
    ["flat list", repeatTo("- a sibling item of the one long list\n", length)],
    ["asterisks", `a${repeatTo("*", length - 1)}`],
    ["underscores", `a${repeatTo("_", length - 1)}`],
    ["square brackets", `a${repeatTo("[", length - 1)}`],
    ["dollar signs", `a${repeatTo("$", length - 1)}`],
    ["angle brackets", `a${repeatTo("<", length - 1)}`],
    ["backticks", `a${repeatTo("`", length - 1)}`],
    ["unclosed emphasis", repeatTo("**a _b ~~c ==d ", length)],
    ["unclosed links", repeatTo("[a](http://x/(", length)],
    ["unclosed tags", repeatTo("<a href=x ", length)],
    ["unclosed formulas", repeatTo("\\(x $y^", length)],
    ["mixed delimiters", repeatTo("*_[$<`\\(&#", length)],
    ["nested braces", `$$${repeatTo("{", length - 4)}$$`],
    ["heading with long blanks", `# T${repeatTo(" ", length - 5)}x\n`],
  ];
}

/** The reader refuses results beyond one million characters of JSON; the time still counts. */
function read(text: string): void {
  try {
    parseMarkdown(text);
  } catch {
    // Some runs fill more than a million characters once written as JSON.
  }
}

for (const [label, text] of inputs(FULL)) {
  const quarter = inputs(QUARTER).find(([name]) => name === label)![1];
  describe(`parseMarkdown: ${label}`, () => {
    bench(`0.25 MB`, () => read(quarter), { iterations: 3 });
    bench(`1 MB`, () => read(text), { iterations: 3 });
  });
}

const INLINE_LENGTH = 200_000;
const INLINE_INPUTS: [string, string][] = [
  ["asterisks", repeatTo("*", INLINE_LENGTH)],
  ["alternating emphasis", repeatTo("*a**b***c", INLINE_LENGTH)],
  ["square brackets", repeatTo("[", INLINE_LENGTH)],
  ["unclosed links", repeatTo("[a](http://x/(", INLINE_LENGTH)],
  ["backticks and stars", repeatTo("`*", INLINE_LENGTH)],
];

for (const [label, text] of INLINE_INPUTS) {
  const quarter = text.slice(0, INLINE_LENGTH / 4);
  describe(`parseInline: ${label}`, () => {
    bench(`50 kB`, () => void parseInline(quarter), { iterations: 3 });
    bench(`200 kB`, () => void parseInline(text), { iterations: 3 });
  });
}
