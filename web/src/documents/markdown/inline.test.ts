import { describe, expect, it } from "vitest";
import { canonicalInline } from "./canonical";
import { escapeInline } from "./escape";
import { latexToText } from "./latex";
import { outsideCode } from "./outsideCode";

describe("outsideCode", () => {
  const shout = (text: string) => outsideCode(text, (part) => part.toUpperCase());

  it.each<[string, string, string]>([
    ["plain text", "abc", "ABC"],
    ["a code span", "a `b c` d", "A `b c` D"],
    ["an escaped backtick opens nothing", "a \\`b` c", "A \\`B` C"],
    ["two backticks in a row open nothing", "a `` b", "A `` B"],
    ["a link target", "[see](https://x.org/Path) on", "[SEE](https://x.org/Path) ON"],
    [
      "a link target with nested parentheses",
      "[w](https://x.org/a_(b)) c",
      "[W](https://x.org/a_(b)) C",
    ],
    ["a bare address", "go to https://x.org/Path, then", "GO TO https://x.org/Path, THEN"],
    ["an address in capitals", "HTTP://X.org/Path!", "HTTP://X.org/Path!"],
  ])("applies the rule outside %s", (_, text, expected) => {
    expect(shout(text)).toBe(expected);
  });
});

describe("canonicalInline", () => {
  it("replaces footnote references by their numbers and drops unknown ones", () => {
    const numbers = new Map([
      ["a", 1],
      ["long-label", 12],
    ]);
    expect(canonicalInline("x[^a] y[^long-label] z[^none] \\[^a]", numbers)).toBe(
      "x¹ y¹² z \\[^a]",
    );
  });

  it("takes parenthesised citations only in the mode that allows them", () => {
    expect(canonicalInline("see (S2)", new Map(), "bracketed-only")).toBe("see (S2)");
    expect(canonicalInline("see (S2; S3)", new Map(), "parenthesised-too")).toBe("see [S2][S3]");
  });

  it("leaves code spans untouched by every step", () => {
    const text = "`<b>&amp;__x__ [S1, S2] \\# [^1]`";
    expect(canonicalInline(text)).toBe(text);
  });

  it("turns HTML code into a code span that later steps leave alone", () => {
    expect(canonicalInline("<code>__init__</code> and __x__")).toBe("`__init__` and **x**");
  });
});

describe("latexToText", { timeout: 30_000 }, () => {
  it.each<[string, string]>([
    ["E = mc^2", "E = mc²"],
    ["\\frac{a+b}{2}", "(a+b)/2"],
    ["\\dfrac{1}{2}", "1/2"],
    ["\\tfrac12", "1/2"],
    ["\\frac{x}{y+1}", "x/(y+1)"],
    ["\\sqrt{2}", "√2"],
    ["\\sqrt{x+1}", "√(x+1)"],
    ["\\sqrt[3]{8}", "³√8"],
    ["x_{12} + y^{-1}", "x₁₂ + y⁻¹"],
    ["x^{ab}", "x^(ab)"],
    ["a_i", "a_i"],
    ["e^{i\\pi}", "e^(iπ)"],
    ["90^\\circ", "90°"],
    ["f^\\prime", "f′"],
    ["\\bar{x}", "x\u0304"],
    ["\\overline{AB}", "A\u0304B\u0304"],
    ["\\hat{y}", "y\u0302"],
    ["\\vec{v}", "v\u20d7"],
    ["\\text{speed} = \\mathrm{km}/\\mathbf{h}", "speed = km/h"],
    ["\\operatorname{sin} x", "sin x"],
    ["a \\cdot b \\times c \\div d", "a · b × c ÷ d"],
    ["a \\le b \\geq c \\neq d \\approx e", "a ≤ b ≥ c ≠ d ≈ e"],
    ["\\alpha + \\varepsilon + \\varphi + \\Omega", "α + ε + φ + Ω"],
    ["\\sum_{i=1}^{n} i", "Σ_(i=1)ⁿ i"],
    ["x \\in A \\cup B", "x ∈ A ∪ B"],
    ["\\left( a \\right)", "( a )"],
    ["3{,}5 \\, \\%", "3,5 %"],
    ["a\\!b", "ab"],
    ["\\displaystyle \\int f", "∫ f"],
    ["\\unknown{x}", "unknownx"],
    ["\\{ \\_ \\& \\# \\$ \\}", "{ _ & # $ }"],
    ["  a   \\quad  b  ", "a b"],
  ])("%s", (formula, expected) => {
    expect(latexToText(formula)).toBe(expected);
  });

  it("reads deeply nested braces without running out of stack", () => {
    const depth = 100_000;
    expect(latexToText(`${"{".repeat(depth)}x${"}".repeat(depth)}`)).toBe("x");
    expect(latexToText(`${"\\sqrt".repeat(depth)} x`)).toContain("x");
  });
});

describe("escapeInline", () => {
  it("escapes the five characters that carry meaning, and only those", () => {
    expect(escapeInline("a\\b*c`d[e]f_g#h")).toBe("a\\\\b\\*c\\`d\\[e\\]f_g#h");
  });
});
