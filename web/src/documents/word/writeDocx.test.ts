// @vitest-environment jsdom
// The Word writer's package read back part by part. LibreOffice opens the rich sample in the
// exports' integration test.
import { strFromU8, unzipSync } from "fflate";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { interTrueType } from "../../../build/interFonts";
import { setLanguage } from "../../i18n/language";
import type { DocumentBlock, TavroDocument } from "../model/schema";
import { sampleResult } from "../pdf/testing/sampleResult";
import type { WordFontFiles } from "./fontFiles";
import { writeDocx } from "./writeDocx";

const W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const W14 = "http://schemas.microsoft.com/office/word/2010/wordml";

let fonts: WordFontFiles;
beforeAll(async () => {
  const [regular, bold, medium] = await Promise.all([
    interTrueType("Regular"),
    interTrueType("Bold"),
    interTrueType("Medium"),
  ]);
  fonts = { regular, bold, medium };
}, 30_000);
afterAll(() => setLanguage("en"));

type Package = Record<string, Document>;

async function write(document: TavroDocument, files: WordFontFiles = fonts): Promise<Package> {
  const { bytes } = await writeDocx(document, files);
  const parts: Package = {};
  for (const [path, data] of Object.entries(unzipSync(bytes))) {
    if (!path.endsWith(".xml")) continue;
    const xml = new DOMParser().parseFromString(strFromU8(data), "application/xml");
    expect(xml.getElementsByTagName("parsererror")).toHaveLength(0);
    parts[path] = xml;
  }
  return parts;
}

const all = (xml: Document, name: string) => [...xml.getElementsByTagNameNS(W, name)];
const value = (element: Element | undefined, name: string) =>
  element === undefined
    ? undefined
    : all(element as unknown as Document, name)[0]?.getAttributeNS(W, "val");
const paragraphTexts = (xml: Document) =>
  all(xml, "p").map((p) =>
    all(p as unknown as Document, "t")
      .map((t) => t.textContent)
      .join(""),
  );

function result(blocks: DocumentBlock[], title = "Zellbiologie Grundlagen"): TavroDocument {
  return {
    ...sampleResult(),
    title,
    blocks,
    sourceRefs: [],
  };
}

describe("the Word package", { timeout: 30_000 }, () => {
  it("puts every field character of the footer and title block in its own run", async () => {
    const parts = await write(sampleResult());
    for (const path of ["word/document.xml", "word/footer1.xml"]) {
      const runs = all(parts[path]!, "r").filter(
        (run) => all(run as unknown as Document, "fldChar").length > 0,
      );
      expect(runs.length).toBeGreaterThan(0);
      for (const run of runs) {
        const content = [...run.children].filter((child) => child.localName !== "rPr");
        expect(content).toHaveLength(1);
      }
    }
    const instructions = all(parts["word/footer1.xml"]!, "instrText").map(
      (node) => node.textContent,
    );
    expect(instructions).toEqual(["PAGE", "NUMPAGES"]);
  });

  it("declares tabular lining numbers, embeds the fonts and attaches the bold face to Inter", async () => {
    const parts = await write(sampleResult());
    const styles = parts["word/styles.xml"]!;
    const numbers = all(styles, "style").find(
      (style) => style.getAttributeNS(W, "styleId") === "TavroNumbers",
    )!;
    expect(numbers.getElementsByTagNameNS(W14, "numForm")[0]?.getAttributeNS(W14, "val")).toBe(
      "lining",
    );
    expect(numbers.getElementsByTagNameNS(W14, "numSpacing")[0]?.getAttributeNS(W14, "val")).toBe(
      "tabular",
    );
    expect(all(parts["word/settings.xml"]!, "embedTrueTypeFonts")).toHaveLength(1);
    const table = parts["word/fontTable.xml"]!;
    const entries = new Map(
      all(table, "font").map((font) => [font.getAttributeNS(W, "name"), font]),
    );
    expect([...entries.keys()]).not.toContain("Inter Bold Embedded");
    const inter = entries.get("Inter")!;
    expect(all(inter as unknown as Document, "embedRegular")).toHaveLength(1);
    expect(all(inter as unknown as Document, "embedBold")).toHaveLength(1);
    for (const name of ["Inter", "Inter Medium"]) {
      expect(value(entries.get(name), "altName")).toBe("Arial");
      expect(value(entries.get(name), "family")).toBe("swiss");
    }
    const core = parts["docProps/core.xml"]!.documentElement.textContent;
    expect(core).toContain("Lokal in Tavro erstellt");
  });

  it("numbers sections only when two ordinary level-2 headings are counted", async () => {
    const one = await write(
      result([
        { type: "heading", level: 2, text: "Aufbau der Zelle" },
        {
          type: "paragraph",
          text: "Die Zelle ist die kleinste Einheit des Lebens und besteht aus vielen Teilen.",
        },
        { type: "heading", level: 2, text: "Quellen" },
      ]),
    );
    expect(paragraphTexts(one["word/document.xml"]!)).not.toContain("01");
    const two = await write(
      result([
        { type: "heading", level: 2, text: "1. Aufbau der Zelle" },
        { type: "paragraph", text: "Die Zelle ist die kleinste Einheit des Lebens." },
        { type: "heading", level: 2, text: "2. Stoffwechsel" },
        { type: "paragraph", text: "Zellen gewinnen Energie aus Nährstoffen." },
      ]),
    );
    const texts = paragraphTexts(two["word/document.xml"]!);
    expect(texts).toEqual(expect.arrayContaining(["01", "Aufbau der Zelle", "02", "Stoffwechsel"]));
  });

  it("sets headings in the medium face, or in bold Inter when that face is missing", async () => {
    const blocks: DocumentBlock[] = [{ type: "heading", level: 2, text: "Aufbau" }];
    const heading = (parts: Package) =>
      all(parts["word/styles.xml"]!, "style").find(
        (style) => style.getAttributeNS(W, "styleId") === "Heading2",
      )!;
    const withMedium = heading(await write(result(blocks)));
    expect(withMedium.innerHTML).toContain('w:ascii="Inter Medium"');
    expect(all(withMedium as unknown as Document, "b")).toHaveLength(0);
    const without = heading(await write(result(blocks), { regular: fonts.regular! }));
    expect(without.innerHTML).not.toContain("Inter Medium");
    expect(all(without as unknown as Document, "b")).toHaveLength(1);
  });

  it("sizes wide tables smaller and shades a summary row in bold", async () => {
    const headers = ["Posten", "A", "B", "C", "D", "E", "F"];
    const parts = await write(
      result([
        {
          type: "table",
          headers,
          rows: [
            ["Miete", "1", "2", "3", "4", "5", "6"],
            ["Summe", "10", "20", "30", "40", "50", "60"],
          ],
        },
      ]),
    );
    const rows = all(parts["word/document.xml"]!, "tr");
    const last = rows.at(-1)! as unknown as Document;
    expect(value(all(last, "r")[0], "sz")).toBe("15");
    expect(all(last, "shd")[0]?.getAttributeNS(W, "fill")).toBe("F4F4F5");
    expect(all(last, "b").length).toBeGreaterThan(0);
    expect(value(all(last, "p")[1], "jc")).toBe("right");
  });

  it("lays out five stats in rows of three and two, the last cell empty", async () => {
    const items = [1, 2, 3, 4, 5].map((n) => ({ label: `Wert ${n}`, value: `${n * 10} %` }));
    const parts = await write(
      result([{ type: "code", language: "chart", text: JSON.stringify({ type: "stats", items }) }]),
    );
    const rows = all(parts["word/document.xml"]!, "tr");
    expect(rows).toHaveLength(2);
    const cells = all(rows[1] as unknown as Document, "tc");
    expect(cells).toHaveLength(3);
    expect(cells[2]!.textContent).toBe("");
  });

  it("draws the sample's charts as Word charts: a doughnut with its hole, reversed hbar labels", async () => {
    const parts = await write(sampleResult());
    const charts = Object.keys(parts).filter((path) => path.startsWith("word/charts/"));
    expect(charts).toHaveLength(3);
    const serialised = charts.map((path) => new XMLSerializer().serializeToString(parts[path]!));
    expect(serialised.some((xml) => xml.includes('<c:holeSize val="66"/>'))).toBe(true);
    expect(all(parts["word/document.xml"]!, "drawing")).toHaveLength(3);
    expect(paragraphTexts(parts["word/document.xml"]!).join(" ")).not.toContain("TAVROCHART");
    const hbar = await write(
      result([
        {
          type: "code",
          language: "chart",
          text: JSON.stringify({
            type: "hbar",
            title: "Rang",
            labels: ["A", "B"],
            series: [{ name: "x", values: [2, 1] }],
          }),
        },
      ]),
    );
    const xml = new XMLSerializer().serializeToString(hbar["word/charts/chart1.xml"]!);
    expect(xml).toContain('<c:barDir val="bar"/>');
    expect(xml).toContain('<c:orientation val="maxMin"/>');
  });

  it("writes without any font and still embeds nothing", async () => {
    const parts = await write(sampleResult(), {});
    expect(all(parts["word/fontTable.xml"]!, "embedRegular")).toHaveLength(0);
  });
});
