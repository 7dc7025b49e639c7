import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { document } from "../../workspace/testing/fixtures";
import { invalidEditMessage, isAllowedLink, retitled } from "./editorRules";

describe("editor rules", () => {
  it.each([
    ["https://example.org/path?q=1", true],
    ["HTTPS://example.org", true],
    ["http://x", false],
    ["https://u:p@x", false],
    ["https://user@example.org", false],
    ["javascript:alert(1)", false],
    ["mailto:a@b.de", false],
    ["/relative", false],
    ["", false],
  ])("%s as a link: %s", (address, allowed) => {
    expect(isAllowedLink(address)).toBe(allowed);
  });

  it("names an edit the format cannot hold, keeping the reader's own refusal", () => {
    setLanguage("de");
    expect(invalidEditMessage(new Error("Dieses Zitat-Element wird nicht unterstützt."))).toBe(
      "Dieses Zitat-Element wird nicht unterstützt. Passe die Änderung an oder mache sie rückgängig. Bis dahin wird diese Fassung weder gespeichert noch exportiert.",
    );
    expect(invalidEditMessage(new Error("Die Tabelle ist zu groß."))).toBe(
      "Diese Editor-Änderung überschreitet das unterstützte Dokumentformat. Passe die Änderung an oder mache sie rückgängig. Bis dahin wird diese Fassung weder gespeichert noch exportiert.",
    );
    setLanguage("en");
    expect(invalidEditMessage(new Error("Merged cells are NOT SUPPORTED."))).toBe(
      "Merged cells are NOT SUPPORTED. Adjust the change or undo it. Until then, this version won't be saved or exported.",
    );
  });

  it("takes the trimmed title, a default for an empty one, and nothing unchanged", () => {
    setLanguage("de");
    const result = document(1);
    expect(retitled(result, "  Ergebnis 1 ")).toBeUndefined();
    expect(retitled(result, "   ")?.title).toBe("Unbenanntes Dokument");
    const renamed = retitled(result, " Zellatmung ")!;
    expect(renamed.title).toBe("Zellatmung");
    expect(Date.parse(renamed.updatedAt)).toBeGreaterThan(Date.parse(result.updatedAt));
  });
});
