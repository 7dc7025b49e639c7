// PDF text import in the real program beside pdftotext on the same files (12, 50 and 200 pages
// of text), medians of alternating runs and their ratio. The import runs twice: in the
// workspace's home view as a student sees it (the mascot on screen), and in the collapsed bar's
// page, which draws nothing, so that contention with drawing shows as the difference between
// the two. Run with bench/pdf-import.sh, which provides the desktop session.
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { median, prepareWorkspace, sleep, untilTrue } from './benchWorkspace.mjs';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 5);
const pageCounts = [12, 50, 200];
const fromWeb = createRequire(new URL('../web/package.json', import.meta.url));
const { PDFDocument, StandardFonts } = fromWeb('pdf-lib');

async function makePdf(pages) {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= pages; number += 1) {
    const page = document.addPage([595, 842]);
    // Twelve lines a page keep 200 pages within the import's limit on context text.
    for (let line = 0; line < 12; line += 1) {
      page.drawText(`Seite ${number}, Zeile ${line + 1}: Die Größe einer Population hängt ab.`, {
        x: 50,
        y: 800 - line * 24,
        size: 11,
        font,
      });
    }
  }
  return document.save();
}

// Loads the page's own sources module (the very instance the page uses) once.
const LOAD =
  'const done = arguments[0];' +
  "import('/assets/documents.js').then((module) => { window.__documents = module; done(true); }," +
  ' (error) => done(String(error)));';

// One import of the given bytes; its time in ms, or the error.
const IMPORT =
  'const [name, data, done] = arguments;' +
  'const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
  'const start = performance.now();' +
  'window.__documents.importFile(new File([bytes], name)).then(' +
  '  (source) => done({ ms: performance.now() - start, pages: source.reading?.pages?.length ?? null }),' +
  '  (error) => done({ error: String(error && error.message || error) }));';

async function timeImport(app, name, bytes) {
  const result = await app.executeAsync(IMPORT, [name, Buffer.from(bytes).toString('base64')]);
  if (result.error) throw new Error(`import of ${name} failed: ${result.error}`);
  return result.ms;
}

function timePdftotext(file, out) {
  const start = performance.now();
  execFileSync('pdftotext', [file, out], { stdio: 'ignore' });
  return performance.now() - start;
}

const work = await mkdtemp(join(tmpdir(), 'tavro-pdf-bench-'));
await prepareWorkspace();
const app = await DesktopSession.start();
try {
  await app.pages();
  await app.setScriptTimeout(300_000);
  const views = [
    { name: 'home view', role: 'workspace' },
    { name: 'quiet page (collapsed bar)', role: 'bar' },
  ];
  for (const view of views) {
    await app.useWindow(view.role);
    if (view.role === 'workspace') {
      // The home view itself, not the introduction or the settings over it.
      await untilTrue(
        app,
        "const field = document.querySelector('.home-view .ask-field__text');" +
          "return Boolean(field && !field.closest('[inert]') && !document.querySelector('.intro, .settings-layer'));",
      );
    }
    const loaded = await app.executeAsync(LOAD);
    if (loaded !== true) throw new Error(`the sources module did not load: ${loaded}`);
  }
  // The pages settle after the start (the mascot's entrance, the first loads).
  await sleep(5_000);
  for (const pages of pageCounts) {
    const bytes = await makePdf(pages);
    const file = join(work, `${pages}.pdf`);
    await writeFile(file, bytes);
    const name = `${pages}-pages.pdf`;
    const times = new Map([['pdftotext', []], ...views.map((view) => [view.name, []])]);
    // A first import in each page loads pdf.js and its worker; it is not counted.
    for (const view of views) {
      await app.useWindow(view.role);
      await timeImport(app, name, bytes);
    }
    for (let run = 1; run <= runs; run += 1) {
      const order = run % 2 === 1 ? views : [...views].reverse();
      times.get('pdftotext').push(timePdftotext(file, join(work, 'out.txt')));
      for (const view of order) {
        await app.useWindow(view.role);
        times.get(view.name).push(await timeImport(app, name, bytes));
      }
    }
    const floor = median(times.get('pdftotext'));
    const line = views
      .map((view) => {
        const ms = median(times.get(view.name));
        return `${view.name} ${Math.round(ms)} ms (${(ms / floor).toFixed(2)}×)`;
      })
      .join(', ');
    console.log(`PDF text, ${pages} pages: pdftotext ${Math.round(floor)} ms; ${line}`);
  }
} finally {
  await app.end();
  await rm(work, { recursive: true, force: true });
}
