// A result exported as PDF and as Word in the page's own worker, under the release content
// policy: the fonts and the worker load from the page's origin and the bytes are a PDF or DOCX.
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { sampleResult } from "../../src/documents/pdf/testing/sampleResult";
import { launchChromium, watchPage, type BrowserSession } from "./chromium";

const appOrigin = inject("appOrigin");

let session: BrowserSession;
beforeAll(async () => {
  session = await launchChromium("de-DE");
});
afterAll(async () => {
  await session?.close();
});

describe("PDF export in the page's worker", () => {
  it("writes the sample result without outside loads or policy violations", async () => {
    const page = await session.context.newPage();
    const watch = await watchPage(page, appOrigin);
    await page.goto(`${appOrigin}/index.html?window=workspace`, { waitUntil: "load" });
    // A script text, so that the test runner does not rewrite its dynamic import.
    const result = (await page.evaluate(`(async () => {
      const module = await import("/assets/documents-export.js");
      const file = await module.exportDocument(${JSON.stringify(sampleResult())}, "pdf");
      return {
        name: file.name,
        mime: file.mime,
        head: new TextDecoder().decode(file.bytes.subarray(0, 5)),
        size: file.bytes.length,
        warnings: file.warnings ?? [],
      };
    })()`)) as { name: string; mime: string; head: string; size: number; warnings: string[] };
    expect(result).toMatchObject({ mime: "application/pdf", head: "%PDF-" });
    expect(result.name).toMatch(/\.pdf$/);
    expect(result.warnings.join(" ")).toContain("中");
    expect(watch.violations).toEqual([]);
    expect(watch.outsideRequests).toEqual([]);
    expect(watch.errors).toEqual([]);
    await page.close();
  });
  it("writes the sample result as a Word file with the fonts from the page's origin", async () => {
    const page = await session.context.newPage();
    const watch = await watchPage(page, appOrigin);
    await page.goto(`${appOrigin}/index.html?window=workspace`, { waitUntil: "load" });
    const result = (await page.evaluate(`(async () => {
      const module = await import("/assets/documents-export.js");
      const file = await module.exportDocument(${JSON.stringify(sampleResult())}, "docx");
      return { name: file.name, mime: file.mime, head: new TextDecoder().decode(file.bytes.subarray(0, 2)) };
    })()`)) as { name: string; mime: string; head: string };
    expect(result).toMatchObject({
      mime: "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
      head: "PK",
    });
    expect(result.name).toMatch(/\.docx$/);
    expect(watch.violations).toEqual([]);
    expect(watch.outsideRequests).toEqual([]);
    expect(watch.errors).toEqual([]);
    await page.close();
  });
});
