import { describe, expect, it } from "vitest";
import { sha256Hex } from "./sha256";

describe("sha256Hex", () => {
  it.each([
    ["", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"],
    // Hashes the UTF-8 bytes of the umlauts, not their UTF-16 code units.
    ["Grüße aus Köln", "2777d72cb995ea5c9004acab23e5d09ffa4cad272349c891063d2a29a8fff866"],
  ])("hashes %j to lower-case hex", async (text, expected) => {
    await expect(sha256Hex(text)).resolves.toBe(expected);
  });
});
