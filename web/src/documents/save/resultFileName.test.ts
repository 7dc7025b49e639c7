import { describe, expect, it } from "vitest";
import { inLanguage } from "../testing/language";
import { resultFileName } from "./resultFileName";
import { copyName } from "./saveFile";

/** The native save's name rule (save_export), as the desktop program checks it. */
function nativeAccepts(name: string): boolean {
  const bytes = new TextEncoder().encode(name).length;
  if (bytes === 0 || bytes > 180) return false;
  if (/[/\\:\0]/.test(name)) return false;
  if (name.startsWith(".") || name.endsWith(".") || name.endsWith(" ")) return false;
  return /\.(?:pdf|docx|xlsx|csv|md|txt|json)$/.test(name);
}

describe("resultFileName", () => {
  it.each([
    ["200 ASCII characters", "a".repeat(200), `${"a".repeat(80)}.pdf`],
    ["only slashes", "////", "Tavro-Ergebnis.pdf"],
    ["70 CJK characters", "漢".repeat(70), `${"漢".repeat(56)}.pdf`],
    ["300 Chinese characters", "学".repeat(300), `${"学".repeat(56)}.pdf`],
    ["a right-to-left override", "Bericht \u202efdp.exe", "Bericht fdp.exe.pdf"],
    ["bidi isolates and a byte-order mark", "\ufeff\u2067عربي\u2069 Notiz", "عربي Notiz.pdf"],
    ["a joined emoji keeps its joiner", "Labor 👩‍🔬", "Labor 👩‍🔬.pdf"],
    [".NET", ".NET", "NET.pdf"],
    ["an emoji at position 80", `${"a".repeat(79)}👍b`, `${"a".repeat(79)}👍.pdf`],
    ["a joined emoji across position 80", `${"a".repeat(79)}👩‍🔬b`, `${"a".repeat(79)}.pdf`],
    ["reserved characters", 'Teil 1: "A/B" <neu>?', "Teil 1 A B neu.pdf"],
  ])("%s", (_, title, expected) => {
    const name = inLanguage("de", () => resultFileName(title, "pdf"));
    expect(name).toBe(expected);
    expect(nativeAccepts(name)).toBe(true);
    // The copy saved beside a changed original must be accepted too.
    expect(nativeAccepts(copyName(name))).toBe(true);
  });

  it("names an untitled result in the interface language", () => {
    expect(inLanguage("en", () => resultFileName("  ", "docx"))).toBe("Tavro result.docx");
  });
});
