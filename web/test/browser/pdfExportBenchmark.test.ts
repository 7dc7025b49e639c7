// Benchmark: a 50-page result (text, tables, charts) laid out and written as PDF in the page's
// worker in Chromium, time per page, beside LibreOffice converting the same result written as
// simple HTML to PDF in the same run. Run with:
//   TAVRO_BENCH=1 npx vitest run --config vitest.browser.config.ts test/browser/pdfExportBenchmark.test.ts
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { longResult, longResultHtml } from "../../src/documents/pdf/testing/longResult";
import { launchChromium, type BrowserSession } from "./chromium";

const appOrigin = inject("appOrigin");
const enabled = process.env.TAVRO_BENCH === "1";
const ROUNDS = 3;

let session: BrowserSession;
beforeAll(async () => {
  if (enabled) session = await launchChromium("de-DE");
});
afterAll(async () => {
  await session?.close();
});

function pdfPages(path: string): number {
  const info = spawnSync("pdfinfo", [path], { encoding: "utf8" }).stdout;
  return Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? 0);
}

describe.skipIf(!enabled)("PDF export benchmark", () => {
  it("prints milliseconds per page beside LibreOffice", async () => {
    const document = longResult();
    const page = await session.context.newPage();
    await page.goto(`${appOrigin}/index.html?window=workspace`, { waitUntil: "load" });
    const timings = (await page.evaluate(`(async () => {
      const module = await import("/assets/documents-export.js");
      const document = ${JSON.stringify(document)};
      await module.exportDocument(document, "pdf");
      const times = [];
      let bytes = new Uint8Array();
      for (let round = 0; round < ${ROUNDS}; round += 1) {
        const start = performance.now();
        bytes = (await module.exportDocument(document, "pdf")).bytes;
        times.push(performance.now() - start);
      }
      let binary = "";
      for (const byte of bytes) binary += String.fromCharCode(byte);
      return { times, pdf: btoa(binary) };
    })()`)) as { times: number[]; pdf: string };
    await page.close();

    const work = mkdtempSync(join(tmpdir(), "tavro-pdf-bench-"));
    const html = join(work, "result.html");
    writeFileSync(html, longResultHtml(document));
    const profile = `file://${join(work, "profile")}`;
    const convert = () =>
      spawnSync("soffice", [
        `-env:UserInstallation=${profile}`,
        "--headless",
        "--convert-to",
        "pdf",
        "--outdir",
        work,
        html,
      ]);
    convert();
    const officeTimes: number[] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const start = performance.now();
      expect(convert().status).toBe(0);
      officeTimes.push(performance.now() - start);
    }
    const officePages = pdfPages(join(work, "result.pdf"));
    writeFileSync(join(work, "tavro.pdf"), Buffer.from(timings.pdf, "base64"));
    const ourPages = pdfPages(join(work, "tavro.pdf"));
    rmSync(work, { recursive: true, force: true });

    const best = (values: number[]) => Math.min(...values);
    const ours = best(timings.times) / ourPages;
    const theirs = best(officeTimes) / officePages;
    console.log(
      `PDF export of a long result: Tavro ${ourPages} pages, ${ours.toFixed(1)} ms/page (worker, Chromium); ` +
        `LibreOffice soffice --convert-to pdf of the same result as HTML ${officePages} pages, ` +
        `${theirs.toFixed(1)} ms/page (whole process); ratio Tavro/LibreOffice ${(ours / theirs).toFixed(2)}`,
    );
    expect(ourPages).toBeGreaterThanOrEqual(40);
  }, 600_000);
});
