import { describe, expect, it } from "vitest";
import { numberShape } from "./numberFormat";

describe("the shape a spreadsheet number format gives its numbers", () => {
  it.each<[string, object | undefined]>([
    ["0%", { percent: true, suffix: "%" }],
    ["0.0%", { decimals: 1, percent: true, suffix: "%" }],
    ['0.00" "%', { decimals: 2, percent: true, suffix: " %" }],
    ['"CHF "#,##0.00', { decimals: 2, grouped: true, prefix: "CHF " }],
    ["[$CHF] #,##0.00", { decimals: 2, grouped: true, prefix: "CHF " }],
    ["[$$-409]#,##0.00;[Red]-[$$-409]#,##0.00", { decimals: 2, grouped: true, prefix: "$" }],
    ["#,##0.00 [$€-407]", { decimals: 2, grouped: true, suffix: " €" }],
    [
      '_-* #,##0.00\\ "€"_-;\\-* #,##0.00\\ "€"_-;_-* "-"??\\ "€"_-;_-@_-',
      { decimals: 2, grouped: true, suffix: " €" },
    ],
    ["#,##0 €", { grouped: true, suffix: " €" }],
    // The minus after the sign, as the negative section writes it.
    ['"€ "0.00;"€ "-0.00', { decimals: 2, prefix: "€ ", minusAfterPrefix: true }],
    ['"€ "0.00;-"€ "0.00', { decimals: 2, prefix: "€ " }],
    // A plain number keeps its decimals and groups ("1,0" stays a one with one decimal).
    ["0.00", { decimals: 2 }],
    ["#,##0", { grouped: true }],
    ["[$-407]0.00", { decimals: 2 }],
    // Other formats leave the number as it is.
    ["General", undefined],
    ["0", undefined],
    ["0.00E+00", undefined],
    ["# ?/?", undefined],
    ["yyyy-mm-dd", undefined],
    ['0.0" kg"', undefined],
    ["@", undefined],
    ["", undefined],
  ])("%j", (format, shape) => {
    expect(numberShape(format)).toEqual(shape);
  });
});
