import { describe, expect, it } from "vitest";
import { plainReplyText } from "./plainReplyText";

describe("plainReplyText", () => {
  it.each([
    ["## Title\nText", "Title\nText"],
    ["Fact [S1]. More [S2–S4] and [S1, S3].", "Fact. More and."],
    ["Er nutzt. [S1] Dabei bleibt es.", "Er nutzt. Dabei bleibt es."],
    ["the cell [S2] .\n[S3] Next line", "the cell.\nNext line"],
    ["- [ ] open\n- [x] done\n* [X] also", "☐ open\n☑ done\n☑ also"],
    ["- one\n* two\n+ three", "• one\n• two\n• three"],
    ["> quoted\n>> deeper", "quoted\ndeeper"],
    ["a\n\n---\n\n\n\nb", "a\n\nb"],
    ["* * *\nafter", "after"],
    ["| A | B |\n|---|:--:|\n| 1 | 2 |", "A · B\n1 · 2"],
    ["**bold** _it_ `code`", "bold it code"],
    ["<!-- hidden -->shown", "shown"],
    ["before\n```js\nlet x = 1;\n```\nafter", "before\nafter"],
    ["before\n```\nnever closed", "before\n"],
    ["\n\n   text", "text"],
  ])("%j → %j", (markdown, plain) => {
    expect(plainReplyText(markdown)).toBe(plain);
  });
});
