import { describe, expect, it } from "vitest";
import { parseInline, plainInline } from "./parseInline";
import type { EditorInlineNode, EditorMark } from "./types";

const bold: EditorMark = { type: "bold" };
const italic: EditorMark = { type: "italic" };
const code: EditorMark = { type: "code" };
const link = (href: string): EditorMark => ({ type: "link", attrs: { href } });
const text = (value: string, ...marks: EditorMark[]): EditorInlineNode =>
  marks.length === 0 ? { type: "text", text: value } : { type: "text", text: value, marks };

describe("parseInline", { timeout: 30_000 }, () => {
  it.each<[string, string, EditorInlineNode[]]>([
    ["plain text", "Cells divide.", [text("Cells divide.")]],
    [
      "bold, italic and both",
      "**a** *b* ***c***",
      [text("a", bold), text(" "), text("b", italic), text(" "), text("c", bold, italic)],
    ],
    ["escapes of the five characters", "\\* \\` \\[ \\] \\\\ \\#", [text("* ` [ ] \\ \\#")]],
    ["a line break", "a\nb", [text("a"), { type: "hardBreak" }, text("b")]],
    // Significance stars: a run encloses text, never only stars of its own.
    ["two stars after a number", "0,001**", [text("0,001**")]],
    ["three stars after a number", "p < 0,0001***", [text("p < 0,0001***")]],
    ["bold with a star after it", "**0,05***", [text("0,05", bold), text("*")]],
    ["a code span with escapes inside", "`a\\`b\\\\c`", [text("a`b\\c", code)]],
    ["two backticks in a row are plain", "`` x", [text("`` x")]],
    ["a web link", "[site](https://example.org/a)", [text("site", link("https://example.org/a"))]],
    [
      "a link in capitals with nested parentheses",
      "[w](HTTP://x.org/a_(b))",
      [text("w", link("HTTP://x.org/a_(b)"))],
    ],
    [
      "an unbalanced address ends at the first parenthesis",
      "[w](https://x.org/(a) tail",
      [text("w", link("https://x.org/(a")), text(" tail")],
    ],
    [
      "an address with a space is no link",
      "[w](https://x.org/a b)",
      [text("[w](https://x.org/a b)")],
    ],
    ["a link to a mail address is no link", "[w](mailto:a@b.c)", [text("[w](mailto:a@b.c)")]],
    ["a citation mark is text", "[S1] and [S2](x)", [text("[S1] and [S2](x)")]],
    ["emphasis inside a link", "[**b**](https://x.org)", [text("b", bold, link("https://x.org"))]],
    ["code inside bold hides its asterisks", "**`a**b`**", [text("a**b", bold, code)]],
    [
      "code inside a link hides its brackets",
      "[`]`](https://x.org)",
      [text("]", code, link("https://x.org"))],
    ],
    ["bold followed by italic", "**a***b*", [text("a", bold), text("b", italic)]],
    ["an unclosed run is plain", "2 * 3 = 6", [text("2 * 3 = 6")]],
    ["an escaped closer does not close", "*a\\*", [text("*a*")]],
    ["an empty pair of asterisks is plain", "** x", [text("** x")]],
  ])("%s", (_, input, expected) => {
    expect(parseInline(input)).toEqual(expected);
  });

  it("keeps the marks it is given", () => {
    expect(parseInline("a *b*", [bold])).toEqual([text("a ", bold), text("b", bold, italic)]);
  });

  it("keeps text nested deeper than eight levels as written", () => {
    expect(parseInline("*a* [b](https://x.org)", [], 9)).toEqual([text("*a* [b](https://x.org)")]);
    expect(parseInline("**x *y* z**", [], 8)).toEqual([text("x *y* z", bold)]);
  });

  it("reads long runs of delimiters without losing characters", () => {
    for (const unit of ["*", "[", "`", "*a**b***c", "[a](http://x/("]) {
      const input = unit.repeat(20_000);
      expect(plainInline(input).length).toBeLessThanOrEqual(input.length);
      expect(plainInline(input).replace(/[*`]/g, "")).toBe(input.replace(/[*`]/g, ""));
    }
  });
});

describe("plainInline", () => {
  it("gives the text of the nodes with line breaks", () => {
    expect(plainInline("**Cells** divide\n[fast](https://x.org) `now`")).toBe(
      "Cells divide\nfast now",
    );
  });
});
