import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { calculateTool } from "./calculateTool";
import { calculate, normaliseExpression } from "./calculator";

const run = async (expression: string) =>
  calculateTool().run({ expression }, new AbortController().signal);

describe("calculate", () => {
  beforeEach(() => setLanguage("de"));

  it.each([
    ["(1200,5 + 980) * 0,19", "(1200,5 + 980) * 0,19 = 414.295 (deutsch: 414,295)"],
    ["avg(12,4; 18,9)", "avg(12,4; 18,9) = 15.65 (deutsch: 15,65)"],
    ["2^3^2", "2^3^2 = 512"],
    ["-2^2", "-2^2 = -4"],
    ["2^-1", "2^-1 = 0.5 (deutsch: 0,5)"],
    ["1.234,5 + 1,234.5", "1.234,5 + 1,234.5 = 2469 (deutsch: 2.469)"],
    ["max(1,5)", "max(1,5) = 5"],
    ["max((1,5), 1)", "max((1,5), 1) = 1.5 (deutsch: 1,5)"],
    ["12 × 3 ÷ 4 − 1", "12 × 3 ÷ 4 − 1 = 8"],
    ["7 % 4 + ROUND(pi; 3)", "7 % 4 + ROUND(pi; 3) = 6.142 (deutsch: 6,142)"],
    ["sqrt(2)^2", "sqrt(2)^2 = 2"],
    ["1e3 + 2E-1", "1e3 + 2E-1 = 1000.2 (deutsch: 1.000,2)"],
    ["pow(2; 10) - log(1000) + ln(e)", "pow(2; 10) - log(1000) + ln(e) = 1022 (deutsch: 1.022)"],
  ])("%s", async (expression, output) => {
    expect(await run(expression)).toBe(output);
  });

  it.each([
    ["1/0", "Das Ergebnis ist nicht endlich (z. B. Division durch 0)."],
    ["sqrt(-1)", "Das Ergebnis ist nicht endlich (z. B. Division durch 0)."],
    ["foo(2)", "Unbekannte Funktion „foo“."],
    ["(1+2", "„)“ erwartet an Stelle 5"],
    ["2*", "Unerwartetes Zeichen „Ende“ an Stelle 3."],
    ["2+x", "Unerwartetes Zeichen „x“ an Stelle 3."],
    // Positions count in the normalised text: the blanks are gone.
    ["1 + 2 )", "Unerwartetes Zeichen „)“ an Stelle 4."],
    ["", "Der Ausdruck ist leer oder zu lang."],
    [`1${"+1".repeat(250)}`, "Der Ausdruck ist leer oder zu lang."],
    ["pow(2)", "Die Funktion „pow“ erwartet 2 Argumente, nicht 1."],
  ])("%s fails", async (expression, message) => {
    await expect(run(expression)).rejects.toThrow(message);
  });

  it("reports in English in an English interface", async () => {
    setLanguage("en");
    expect(await run("1234.5 * 2")).toBe("1234.5 * 2 = 2469 (formatted: 2,469)");
    await expect(run("2+")).rejects.toThrow("Unexpected character “end” at position 3.");
  });

  it("never evaluates code", () => {
    expect(() => calculate("constructor.constructor('return 1')()")).toThrow(
      "Unerwartetes Zeichen",
    );
  });

  it.each([
    ["1.234.567", "1234567"],
    ["1,234,567.5", "1234567.5"],
    ["f(1,234,567)", "f(1,234,567)"],
    ["f(1,5;2)", "f(1.5;2)"],
    ["1, 5", "1,5"],
    ["max (1,5) + sqrt2 (1,5) + 2 (1,5)", "max(1,5)+sqrt2(1,5)+2(1.5)"],
  ])("normalises %s to %s", (raw, normalised) => {
    expect(normaliseExpression(raw)).toBe(normalised);
  });

  // Inputs that once took seconds: the length is checked before the text is read, and every
  // "(" looks back only to the name before it.
  it.each([
    ["opening parentheses", "(".repeat(60_000)],
    ["calls", "max (".repeat(15_000)],
  ])("refuses long %s at once", async (_case, expression) => {
    await expect(run(expression)).rejects.toThrow("Der Ausdruck ist leer oder zu lang.");
    expect(normaliseExpression(expression)).toBe(expression.replace(/\s+/g, ""));
  });
});
