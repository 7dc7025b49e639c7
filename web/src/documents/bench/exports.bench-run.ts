// How the page's exports compare with LibreOffice doing the same work on the same content, in
// one run, the two measured in turn (alternating, so a busy machine slows both alike):
//   PDF of a long result (about 60 pages)  beside soffice --convert-to pdf of the same result's DOCX
//   DOCX of that result                    beside soffice writing DOCX from it as ODT
//   XLSX of its tables                     beside soffice writing XLSX from them as ODS
// LibreOffice's start-up (soffice --terminate_after_init) is measured apart and printed beside,
// with each LibreOffice figure also shown without it. Each figure is the median of
// TAVRO_BENCH_RUNS runs (5); the ratio is ours divided by theirs. Our first PDF export, which
// fetches and parses the fonts in a fresh worker, is printed apart from the later ones.
//   npx vitest run --config src/documents/bench/vitest.config.ts exports
import { execFileSync } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { BrowserSession } from "../../../test/browser/chromium";
import { median, openWorkspacePage } from "./benchPage";
import { longResult } from "../pdf/testing/longResult";

const RUNS = Number(process.env.TAVRO_BENCH_RUNS ?? 5);
// 47 sections of text, with a table in every one and a chart in every second, set on ~60 pages.
const DOCUMENT = longResult(47, 4);

let session: BrowserSession;
let page: Page;
let work: string;

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), "tavro-exports-bench-"));
  ({ session, page } = await openWorkspacePage("de-DE"));
  await page.evaluate(
    `import('/assets/documents-export.js').then((module) => {
      window.__exports = module;
      window.__document = ${JSON.stringify(DOCUMENT)};
    })`,
  );
});

afterAll(async () => {
  await session?.close();
  await rm(work, { recursive: true, force: true });
});

/** One export in the page: its time in milliseconds and the file's bytes. */
async function exportInPage(
  format: "pdf" | "docx" | "xlsx",
): Promise<{ ms: number; bytes: Buffer }> {
  const { ms, data } = (await page.evaluate(`(async () => {
    const start = performance.now();
    const file = "${format}" === "xlsx"
      ? (await window.__exports.exportResult(window.__document, "xlsx")).file
      : await window.__exports.exportDocument(window.__document, "${format}");
    const ms = performance.now() - start;
    let binary = "";
    for (const byte of file.bytes) binary += String.fromCharCode(byte);
    return { ms, data: btoa(binary) };
  })()`)) as { ms: number; data: string };
  return { ms, bytes: Buffer.from(data, "base64") };
}

const profile = () => `-env:UserInstallation=file://${join(work, "profile")}`;

/** The whole soffice process for one conversion, in milliseconds. */
function office(target: string, input: string, outdir: string): number {
  const start = performance.now();
  execFileSync(
    "soffice",
    [profile(), "--headless", "--convert-to", target, "--outdir", outdir, input],
    {
      stdio: "ignore",
    },
  );
  return performance.now() - start;
}

function officeStartUp(): number {
  const start = performance.now();
  execFileSync("soffice", [profile(), "--headless", "--terminate_after_init"], { stdio: "ignore" });
  return performance.now() - start;
}

function pdfPages(path: string): number {
  const info = execFileSync("pdfinfo", [path], { encoding: "utf8" });
  return Number(/Pages:\s+(\d+)/.exec(info)?.[1] ?? 0);
}

describe("exports beside LibreOffice", () => {
  it("prints PDF, DOCX and XLSX export beside LibreOffice doing like work", async () => {
    const cold = await exportInPage("pdf");
    const docx = await exportInPage("docx");
    const xlsx = await exportInPage("xlsx");
    const files = {
      pdf: join(work, "tavro.pdf"),
      docx: join(work, "result.docx"),
      xlsx: join(work, "result.xlsx"),
    };
    await writeFile(files.pdf, cold.bytes);
    await writeFile(files.docx, docx.bytes);
    await writeFile(files.xlsx, xlsx.bytes);
    // The LibreOffice inputs of like work, made once and not timed: the same content as ODT/ODS.
    const inputs = join(work, "inputs");
    office("odt", files.docx, inputs);
    office("ods", files.xlsx, inputs);
    const out = join(work, "out");
    officeStartUp(); // the first start writes the profile

    // Each pair in turn, ours and theirs alternating; each printed once measured.
    const startUps: number[] = [];
    const pair = async (
      what: string,
      ours: () => Promise<number>,
      counterpart: string,
      theirs: () => number,
    ) => {
      const tavro: number[] = [];
      const lo: number[] = [];
      for (let run = 0; run < RUNS; run += 1) {
        tavro.push(await ours());
        lo.push(theirs());
        startUps.push(officeStartUp());
      }
      const [t, l, s] = [median(tavro), median(lo), median(startUps)];
      console.log(
        `${what}: Tavro ${t.toFixed(0)} ms, ${counterpart} ${l.toFixed(0)} ms ` +
          `(start-up ${s.toFixed(0)} ms, ${(l - s).toFixed(0)} ms without it), ` +
          `ratio ${(t / l).toFixed(2)} (median of ${RUNS})`,
      );
    };
    console.log(
      `PDF export, first in a fresh worker (font load included): ${cold.ms.toFixed(0)} ms`,
    );
    await pair(
      `PDF export, ${pdfPages(files.pdf)} pages`,
      async () => (await exportInPage("pdf")).ms,
      "soffice DOCX→PDF",
      () => office("pdf", files.docx, out),
    );
    console.log(`LibreOffice's PDF of the same DOCX: ${pdfPages(join(out, "result.pdf"))} pages`);
    await pair(
      "DOCX export",
      async () => (await exportInPage("docx")).ms,
      "soffice ODT→DOCX",
      () => office("docx", join(inputs, "result.odt"), out),
    );
    await pair(
      "XLSX export",
      async () => (await exportInPage("xlsx")).ms,
      "soffice ODS→XLSX",
      () => office("xlsx", join(inputs, "result.ods"), out),
    );
    const ours = pdfPages(files.pdf);
    expect(ours).toBeGreaterThanOrEqual(50);
  }, 3_600_000);
});
