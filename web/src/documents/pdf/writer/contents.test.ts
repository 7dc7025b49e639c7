// @vitest-environment node
// A result with many sections: its contents rows, read back with word positions by poppler's
// pdftotext, stay inside the pages' text area and name the pages their sections start on.
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { setLanguage } from "../../../i18n/language";
import type { DocumentBlock, TavroDocument } from "../../model/schema";
import { MARGIN } from "../layout/pages";
import { hasTool } from "../../testing/office";
import { testFontFiles } from "../testing/fonts";
import { writePdf } from "./writePdf";

const poppler = hasTool("pdftotext") || process.env.CI !== undefined;
const SECTIONS = 40;

type Word = {
  page: number;
  height: number;
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  text: string;
};

/** Every word with its page (from 1) and box, y measured from the page top. */
function words(path: string): Word[] {
  const html = spawnSync("pdftotext", ["-bbox", path, "-"], { encoding: "utf8" }).stdout;
  const found: Word[] = [];
  const pages = html.split(/<page /).slice(1);
  pages.forEach((page, index) => {
    const height = Number(/height="([\d.]+)"/.exec(page)![1]);
    for (const match of page.matchAll(
      /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g,
    )) {
      const [x1, y1, x2, y2] = [1, 2, 3, 4].map((at) => Number(match[at]));
      found.push({ page: index + 1, height, x1: x1!, y1: y1!, x2: x2!, y2: y2!, text: match[5]! });
    }
  });
  return found;
}

function manySections(): TavroDocument {
  const blocks: DocumentBlock[] = [];
  for (let section = 1; section <= SECTIONS; section += 1) {
    blocks.push({ type: "heading", level: 2, text: `Abschnittsthema${section} der Zellbiologie` });
    blocks.push({
      type: "paragraph",
      text: "Die Zelle ist die kleinste Einheit des Lebens und wird hier für die Klausur erklärt. ".repeat(
        6,
      ),
    });
  }
  return {
    id: "7f3f8a52-8a1e-4c43-9f6e-1c7a1d9d3a12",
    title: "Zellbiologie in vierzig Abschnitten",
    createdAt: "2026-03-02T09:00:00.000Z",
    updatedAt: "2026-03-04T10:30:00.000Z",
    sourceRefs: [],
    blocks,
  };
}

let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-contents-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

describe.skipIf(!poppler)("the contents of a long result", { timeout: 60_000 }, () => {
  it("runs on over the next page, above the footer, with the right page numbers", async () => {
    const path = join(folder, "abschnitte.pdf");
    writeFileSync(path, (await writePdf(manySections(), await testFontFiles())).bytes);
    const all = words(path);
    const lowest = (word: Word) => word.height - MARGIN.bottom;
    for (let section = 1; section <= SECTIONS; section += 1) {
      const [row, heading] = all.filter((word) => word.text === `Abschnittsthema${section}`);
      expect(row, `contents row ${section}`).toBeDefined();
      expect(heading, `heading ${section}`).toBeDefined();
      // Inside the text area: below the top margin, above the bottom margin and the footer.
      expect(row!.y2).toBeLessThanOrEqual(lowest(row!));
      expect(row!.y1).toBeGreaterThanOrEqual(MARGIN.top - 10);
      const number = all.find(
        (word) =>
          word.page === row!.page && Math.abs(word.y2 - row!.y2) < 3 && word.x1 > row!.x2 + 100,
      );
      expect(number?.text, `page number of row ${section}`).toBe(String(heading!.page));
    }
    // The rows need more than the first page.
    expect(all.find((word) => word.text === `Abschnittsthema${SECTIONS}`)!.page).toBeGreaterThan(1);
  });
});
