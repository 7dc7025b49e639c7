// Benchmark: a result of about 50 pages with 20 tables and 10 charts written as DOCX and as XLSX
// in the page's document worker in Chromium, beside LibreOffice converting that very DOCX to PDF
// in the same run. Run with:
//   TAVRO_BENCH=1 npx vitest run --config vitest.browser.config.ts test/browser/officeExportBenchmark.test.ts
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { longResult } from "../../src/documents/pdf/testing/longResult";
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

describe.skipIf(!enabled)("Word and Excel export benchmark", () => {
  it("prints the export times beside LibreOffice converting the DOCX to PDF", async () => {
    // 20 sections, each with a table; every second one with a chart.
    const document = longResult(20, 17);
    const page = await session.context.newPage();
    await page.goto(`${appOrigin}/index.html?window=workspace`, { waitUntil: "load" });
    const measured = (await page.evaluate(`(async () => {
      const module = await import("/assets/documents-export.js");
      const document = ${JSON.stringify(document)};
      // One warm-up each: the worker loads its writers and fonts on first use.
      await module.exportDocument(document, "docx");
      await module.exportResult(document, "xlsx");
      const docx = [];
      const xlsx = [];
      let bytes = new Uint8Array();
      let sheets = 0;
      for (let round = 0; round < ${ROUNDS}; round += 1) {
        let start = performance.now();
        bytes = (await module.exportDocument(document, "docx")).bytes;
        docx.push(performance.now() - start);
        start = performance.now();
        sheets = (await module.exportResult(document, "xlsx")).file.bytes.length;
        xlsx.push(performance.now() - start);
      }
      let binary = "";
      for (const byte of bytes) binary += String.fromCharCode(byte);
      return { docx, xlsx, sheets, word: btoa(binary) };
    })()`)) as { docx: number[]; xlsx: number[]; sheets: number; word: string };
    await page.close();

    const work = mkdtempSync(join(tmpdir(), "tavro-office-bench-"));
    const file = join(work, "result.docx");
    writeFileSync(file, Buffer.from(measured.word, "base64"));
    const convert = () =>
      spawnSync("soffice", [
        `-env:UserInstallation=file://${join(work, "profile")}`,
        "--headless",
        "--convert-to",
        "pdf",
        "--outdir",
        work,
        file,
      ]);
    convert();
    const office: number[] = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      const start = performance.now();
      expect(convert().status).toBe(0);
      office.push(performance.now() - start);
    }
    const info = spawnSync("pdfinfo", [join(work, "result.pdf")], { encoding: "utf8" }).stdout;
    const pages = Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? 0);
    rmSync(work, { recursive: true, force: true });

    const best = (values: number[]) => Math.min(...values);
    const docx = best(measured.docx);
    const xlsx = best(measured.xlsx);
    const theirs = best(office);
    console.log(
      `Word and Excel export of a ${pages}-page result (20 tables, 10 charts) in the worker: ` +
        `DOCX ${docx.toFixed(0)} ms, XLSX ${xlsx.toFixed(0)} ms (${measured.sheets} bytes); ` +
        `LibreOffice soffice --convert-to pdf of the same DOCX ${theirs.toFixed(0)} ms (whole process); ` +
        `ratio DOCX/LibreOffice ${(docx / theirs).toFixed(2)}, XLSX/LibreOffice ${(xlsx / theirs).toFixed(2)}`,
    );
    expect(pages).toBeGreaterThanOrEqual(40);
  }, 900_000);
});
