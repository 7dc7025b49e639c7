import { describe, expect, it } from "vitest";
import { retentionNeedsQuestion, type RetentionDays } from "./settings";

describe("choosing how long local content is kept", () => {
  // Rows: the current value; columns: the chosen 0, 7, 30, 90. Asks when removal starts or
  // gets earlier; never for "until I delete it".
  const matrix: [RetentionDays, [boolean, boolean, boolean, boolean]][] = [
    [0, [false, true, true, true]],
    [7, [false, false, false, false]],
    [30, [false, true, false, false]],
    [90, [false, true, true, false]],
  ];
  it.each(matrix)("from %i days", (current, asks) => {
    const chosen: RetentionDays[] = [0, 7, 30, 90];
    expect(chosen.map((next) => retentionNeedsQuestion(current, next))).toEqual(asks);
  });
});
