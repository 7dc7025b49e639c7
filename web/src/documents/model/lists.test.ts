import { describe, expect, it } from "vitest";
import { buildList, listEntries, listNumbers, type ListEntry } from "./lists";
import type { ListBlock } from "./schema";

function list(fields: Partial<ListBlock> & { items?: string[] }): ListBlock {
  return { type: "list", ordered: true, items: ["a", "b", "c", "d"], ...fields };
}

describe("listNumbers", () => {
  it.each<[string, ListBlock, (number | undefined)[]]>([
    ["start 5 counts on at level 0 only", list({ start: 5, levels: [0, 1, 1, 0] }), [5, 1, 2, 6]],
    [
      "a bullet between numbers restarts the count",
      list({ items: ["a", "b", "c"], markers: ["number", "bullet", "number"] }),
      [1, undefined, 1],
    ],
    [
      "a restart after a bullet honours start",
      list({ items: ["a", "b", "c"], start: 5, markers: ["number", "bullet", "number"] }),
      [5, undefined, 5],
    ],
    ["start 0", list({ items: ["a", "b"], start: 0 }), [0, 1]],
    ["numbering restarts under each parent", list({ levels: [0, 1, 0, 1] }), [1, 1, 2, 1]],
    [
      "a deeper counter is dropped when its parent level continues",
      list({ items: ["a", "b", "c", "d", "e"], levels: [0, 1, 2, 1, 2] }),
      [1, 1, 1, 2, 1],
    ],
    [
      "to-do items carry no number",
      list({ items: ["a", "b"], markers: ["todo", "done"] }),
      [undefined, undefined],
    ],
    [
      "a bullet list has no numbers",
      list({ ordered: false, items: ["a", "b"] }),
      [undefined, undefined],
    ],
  ])("%s", (_, block, expected) => {
    expect(listNumbers(block)).toEqual(expected);
  });
});

describe("listEntries", () => {
  it("fills in level 0 and the list's own marker when the block leaves them out", () => {
    expect(listEntries({ type: "list", ordered: true, items: ["a"] })).toEqual([
      { text: "a", level: 0, marker: "number" },
    ]);
    expect(listEntries({ type: "list", ordered: false, items: ["a"] })).toEqual([
      { text: "a", level: 0, marker: "bullet" },
    ]);
  });
});

describe("buildList", () => {
  const entry = (text: string, level = 0, marker: ListEntry["marker"] = "bullet"): ListEntry => ({
    text,
    level,
    marker,
  });

  it.each<[string, boolean, ListEntry[], number | undefined, ListBlock]>([
    [
      "plain bullets keep only items",
      false,
      [entry("a"), entry("b")],
      undefined,
      { type: "list", ordered: false, items: ["a", "b"] },
    ],
    [
      "levels appear when an item is nested",
      false,
      [entry("a"), entry("b", 1)],
      undefined,
      { type: "list", ordered: false, items: ["a", "b"], levels: [0, 1] },
    ],
    [
      "markers appear when one differs from the list's default",
      false,
      [entry("a"), entry("b", 0, "done")],
      undefined,
      { type: "list", ordered: false, items: ["a", "b"], markers: ["bullet", "done"] },
    ],
    [
      "start 1 is left out",
      true,
      [entry("a", 0, "number")],
      1,
      { type: "list", ordered: true, items: ["a"] },
    ],
    [
      "another start is kept for ordered lists",
      true,
      [entry("a", 0, "number")],
      7,
      { type: "list", ordered: true, items: ["a"], start: 7 },
    ],
    [
      "bullet lists carry no start",
      false,
      [entry("a")],
      7,
      { type: "list", ordered: false, items: ["a"] },
    ],
  ])("%s", (_, ordered, entries, start, expected) => {
    expect(buildList(ordered, entries, start)).toEqual(expected);
  });
});
