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

    const times = {
      pdf: [],
      docx: [],
      xlsx: [],
      officePdf: [],
      officeDocx: [],
      officeXlsx: [],
      startUp: [],
    } as Record<string, number[]>;
    for (let run = 0; run < RUNS; run += 1) {
      times.pdf!.push((await exportInPage("pdf")).ms);
      times.officePdf!.push(office("pdf", files.docx, out));
      times.docx!.push((await exportInPage("docx")).ms);
      times.officeDocx!.push(office("docx", join(inputs, "result.odt"), out));
      times.xlsx!.push((await exportInPage("xlsx")).ms);
      times.officeXlsx!.push(office("xlsx", join(inputs, "result.ods"), out));
      times.startUp!.push(officeStartUp());
    }
    const m = Object.fromEntries(
      Object.entries(times).map(([key, values]) => [key, median(values)]),
    );
    const ours = pdfPages(files.pdf);
    const theirs = pdfPages(join(out, "result.pdf"));
    const line = (what: string, tavro: number, counterpart: string, lo: number) =>
      console.log(
        `${what}: Tavro ${tavro.toFixed(0)} ms, ${counterpart} ${lo.toFixed(0)} ms ` +
          `(${(lo - m.startUp!).toFixed(0)} ms without start-up), ratio ${(tavro / lo).toFixed(2)}`,
      );
    console.log(`LibreOffice start-up alone: ${m.startUp!.toFixed(0)} ms (median of ${RUNS})`);
    console.log(
      `PDF export, first in a fresh worker (font load included): ${cold.ms.toFixed(0)} ms`,
    );
    line(`PDF export, ${ours} pages`, m.pdf!, `soffice DOCX→PDF (${theirs} pages)`, m.officePdf!);
    line("DOCX export", m.docx!, "soffice ODT→DOCX", m.officeDocx!);
    line("XLSX export", m.xlsx!, "soffice ODS→XLSX", m.officeXlsx!);
    expect(ours).toBeGreaterThanOrEqual(50);
  }, 1_800_000);
});
