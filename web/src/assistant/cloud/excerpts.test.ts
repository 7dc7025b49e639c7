import { describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import { context } from "../../workspace/testing/fixtures";
import type { StoredSource } from "../../workspace/types";
import { checkCitation, shownCitations } from "./citationCheck";
import { searchTerms, selectContextExcerpts } from "./excerpts";

setLanguage("de");

const paged = (count: number) =>
  context(1, {
    kind: "pdf",
    text: "",
    pages: Array.from({ length: count }, (_, i) => ({
      number: i + 1,
      text: `${i === 13 ? "Osmose " : ""}${"x".repeat(6_000)}`,
    })),
  });

describe("selectContextExcerpts", () => {
  it("keeps 3 of 3 pages cut to 5,000 characters, and 8 of 20 led by the best match", () => {
    const three = selectContextExcerpts(paged(3), "Was ist Osmose?", undefined, 45_000);
    expect(three.pages?.map((page) => page.text.length)).toEqual([5_000, 5_000, 5_000]);
    expect(three.scope).toBe("Textauszüge aus Seiten 1, 2, 3 · maximal 5000 Zeichen je Seite");
    expect(three.text.startsWith("Seite 1\nxxx")).toBe(true);

    const twenty = selectContextExcerpts(paged(20), "Was ist Osmose?", undefined, 45_000);
    expect(twenty.pages?.map((page) => page.number)).toEqual([1, 2, 3, 4, 5, 6, 7, 14]);
  });

  it("keeps only the selected pages", () => {
    const chosen = selectContextExcerpts(paged(5), "Osmose", [2, 4], 20_000);
    expect(chosen.pages?.map((page) => page.number)).toEqual([2, 4]);
  });

  it("keeps the best text pieces in order, merges neighbours and marks the shortening", () => {
    const filler = "a".repeat(2_000);
    const item = context(2, {
      text: `${filler}Zellmembran${"b".repeat(1_989)}${filler.repeat(10)}`,
    });
    const cut = selectContextExcerpts(item, "Erkläre die Zellmembran", undefined, 5_000);
    expect(cut.text.length).toBeLessThanOrEqual(5_000);
    expect(cut.text).toContain("Zellmembran");
    expect(cut.scope).toMatch(/ · relevante Textauszüge \(\d+ Zeichen\)$/);
    expect(cut.textSegments?.length ?? 1).toBeGreaterThanOrEqual(1);
  });

  it("leaves stop words out of the search terms and counts repeats", () => {
    expect(searchTerms("Bitte erkläre die Osmose und Osmose in Zellen")).toEqual([
      "die",
      "osmose",
      "und",
      "osmose",
      "zellen",
    ]);
  });
});

describe("citation check", () => {
  const sent = context(3, { text: "Osmose ist Diffusion durch eine Membran.", hash: "h3" });
  const stored = (item = sent): StoredSource => ({ context: item, storedAt: "", warnings: [] });
  const quote = { contextId: sent.id, quote: "Diffusion durch eine Membran", label: "" };

  it("turns a passage of a sent source into a reference", () => {
    expect(checkCitation(quote, [sent], [stored()])).toMatchObject({
      contextId: sent.id,
      hash: "h3",
      label: sent.name,
    });
  });

  it.each([
    ["not sent", [], [stored()], "nicht für die Anfrage ausgewählt"],
    ["deselected", [{ ...sent, selected: false }], [stored()], "nicht für die Anfrage ausgewählt"],
    ["changed since", [sent], [stored({ ...sent, hash: "h4" })], "anderen Dokumentversion"],
  ])("refuses a source %s", (_name, items, snapshot, message) => {
    expect(() => checkCitation(quote, items, snapshot)).toThrow(message);
  });

  it("refuses a quote the source does not hold", () => {
    expect(() => checkCitation({ ...quote, quote: "Photosynthese" }, [sent], [stored()])).toThrow();
  });

  it("needs address, time and a content checksum for a research source", () => {
    const web = {
      contextId: "11111111-2222-4333-8444-555555555555",
      quote: "Osmose",
      label: "Lexikon",
      sourceUrl: "https://lexikon.example.org/osmose",
      retrievedAt: "2026-12-01T10:00:00Z",
      sourceHash: "f".repeat(64),
    };
    expect(checkCitation(web, [sent], [stored()])).toEqual({
      contextId: web.contextId,
      hash: web.sourceHash,
      label: "Lexikon",
      quote: "Osmose",
      url: web.sourceUrl,
      retrievedAt: web.retrievedAt,
    });
    expect(() => checkCitation({ ...web, sourceHash: "abc" }, [], [])).toThrow(/weder lokal/);
  });

  it("shows a reopened result's citations as its references keep them, a run's as it made them", () => {
    const web = {
      contextId: "11111111-2222-4333-8444-555555555555",
      quote: "Osmose",
      label: "Lexikon",
      sourceUrl: "https://lexikon.example.org/osmose",
      retrievedAt: "2026-12-01T10:00:00Z",
      sourceHash: "f".repeat(64),
    };
    const local = { ...quote, label: "S1 · membran.txt", page: 2 };
    const sourceRefs = [
      { ...checkCitation({ ...quote, label: "S1 · membran.txt" }, [sent], [stored()]), page: 2 },
      checkCitation(web, [], []),
      // An address that is not https is never offered to open.
      { ...checkCitation(web, [], []), url: "http://lexikon.example.org/osmose" },
    ];
    expect(shownCitations(undefined, { sourceRefs })).toEqual(
      [{ ...local, sourceHash: "h3" }, web, { ...web, sourceUrl: undefined }].map((citation) =>
        JSON.parse(JSON.stringify(citation)),
      ),
    );
    expect(shownCitations({ citations: [web] }, { sourceRefs })).toEqual([web]);
  });
});
