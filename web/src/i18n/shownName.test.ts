import { describe, expect, it } from "vitest";
import { isolatedName, plainName } from "./shownName";

describe("a name as shown", () => {
  it.each([
    { what: "a right-to-left override", name: "Bericht\u202Efdp.txt", plain: "Berichtfdp.txt" },
    {
      what: "embeddings, overrides and their end",
      name: "\u202Aa\u202B\u202Cb\u202D\u202E.pdf",
      plain: "ab.pdf",
    },
    { what: "isolates", name: "\u2066x\u2067y\u2068z\u2069.md", plain: "xyz.md" },
    { what: "the invisible marks", name: "\u200Eeins\u200F\u061Czwei.txt", plain: "einszwei.txt" },
    // Arabic and Hebrew letters keep their own order; joiners still spell words and emoji.
    { what: "a right-to-left name", name: "تقرير.pdf", plain: "تقرير.pdf" },
    { what: "joiners", name: "Familie 👩\u200D👧.png", plain: "Familie 👩\u200D👧.png" },
    { what: "an ordinary name", name: "Skript Kapitel 3.pdf", plain: "Skript Kapitel 3.pdf" },
  ])("$what", ({ name, plain }) => {
    expect(plainName(name)).toBe(plain);
    expect(isolatedName(name)).toBe(`\u2068${plain}\u2069`);
  });

  it("a name of nothing but controls is empty", () => {
    expect(plainName("\u202E\u2066\u200F")).toBe("");
  });
});
