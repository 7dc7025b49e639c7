import { createHash } from "node:crypto";
import { describe, expect, it } from "vitest";
import { sha256Hex, sha256HexInSlices } from "./sha256";

describe("sha256Hex", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    // Hashes the UTF-8 bytes of the umlauts, not their UTF-16 code units.
    ["Grüße aus Köln", "2777d72cb995ea5c9004acab23e5d09ffa4cad272349c891063d2a29a8fff866"],
  ])("hashes %j to lower-case hex", async (text, expected) => {
    await expect(sha256Hex(text)).resolves.toBe(expected);
  });
});

describe("sha256HexInSlices", () => {
  const reference = (text: string) => createHash("sha256").update(text, "utf8").digest("hex");
  // Slices of 2 and 3 units put slice edges inside surrogate pairs and next to umlauts.
  it.each([
    ["umlauts and an emoji", "Grüße 😀 aus Köln 😀😀 – „Zitat“", 2],
    ["pairs back to back", "😀".repeat(9), 3],
    ["a pair at the very end", `${"a".repeat(5)}😀`, 3],
    ["lone surrogates", "a\ud83d b\ude00c\ud83d", 2],
    ["a workspace-like text", JSON.stringify({ text: "Zellatmung 🧬 ".repeat(40), n: [1, 2] }), 7],
  ])("%s: equals the hash of the whole text", async (_, text, units) => {
    // Node writes a lone surrogate as U+FFFD in UTF-8, as the page's encoder does.
    const whole = reference(text);
    await expect(sha256Hex(text)).resolves.toBe(whole);
    await expect(sha256HexInSlices(text, units)).resolves.toBe(whole);
  });
});
