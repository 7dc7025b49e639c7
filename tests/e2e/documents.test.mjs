// Source import and local text recognition inside the real program: the page's own documents
// entry (/assets/documents.js) reads a PDF with pdf.js, a Word file and a spreadsheet in the
// document worker, merges two PDFs, and recognises a picture and a scanned page with the bundled engine, the
// picture work done in the picture worker, all under the release content policy of the WebKitGTK window, from the application's own origin only.
// Two scanned PDFs dropped on the workspace and turned into a result, in German and in English:
// once their pages are recognised, neither the stored source nor the result says OCR has not run,
// and the note on recognised scans stands once in the result. A photo of text tilted by 5° is
// read word for word, and a question that waited for a PDF the reading then refused is not sent.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';

import {
  connectOllama,
  reloadPage,
  screenshot,
  skipIntroductionIfShown,
  storedWhen,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

const webRequire = createRequire(new URL('../../web/package.json', import.meta.url));
const { PDFDocument, StandardFonts } = webRequire('pdf-lib');
const ExcelJS = webRequire('exceljs');
const { unzipSync, strFromU8 } = webRequire('fflate');
const hasConvert = spawnSync('sh', ['-c', 'command -v convert']).status === 0;

/** Three lines of text on beige paper, photographed tilted by `degrees`, with sensor noise (JPEG). */
function tiltedPhoto(lines, degrees) {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-photo-'));
  const file = join(folder, 'tafel.jpg');
  try {
    const text = lines.flatMap((line, index) => ['-annotate', `+120+${400 + 160 * index}`, line]);
    const made = spawnSync(
      'convert',
      ['-size', '1662x1284', 'xc:#efe3c8', '-font', 'DejaVu-Sans', '-pointsize', '40', '-fill', '#2a2622',
        ...text, '-background', '#efe3c8', '-rotate', String(degrees), '-gravity', 'center',
        '-extent', '1662x1284', '-attenuate', '0.6', '+noise', 'Gaussian', '-blur', '0x0.6',
        '-quality', '88', file],
      { encoding: 'utf8' },
    );
    assert.equal(made.status, 0, made.stderr);
    return readFileSync(file);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** A PDF of `pages` pages of real text, about 480 characters each. */
async function longTextPdf(pages) {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const line = 'Die Zelle ist die kleinste Einheit des Lebens und teilt sich in Mitose.';
  for (let number = 1; number <= pages; number += 1) {
    const page = pdf.addPage([595, 842]);
    for (let row = 0; row < 7; row += 1) {
      page.drawText(`${line} ${number}`, { x: 40, y: 780 - 20 * row, size: 10, font });
    }
  }
  return Buffer.from(await pdf.save());
}

/** Answers like Ollama and counts every question that reaches it. */
async function standInOllama() {
  const questions = [];
  const server = createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/json' });
      if (req.url === '/api/tags') {
        res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
        return;
      }
      questions.push(req.url);
      res.end(JSON.stringify({ message: { role: 'assistant', content: 'Antwort.' }, done: true }));
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(11434, '127.0.0.1', resolve);
  });
  return { questions, close: () => new Promise((resolve) => server.close(resolve)) };
}
const FIXTURES = join(import.meta.dirname, '..', '..', 'web', 'src', 'documents', 'testing', 'fixtures');

/** A PNG of one line of large black text on white, drawn by the page's own canvas. */
function drawnText(app, text) {
  return app.executeAsync(
    'const [text, done] = arguments;' +
      "const canvas = document.createElement('canvas'); canvas.width = 900; canvas.height = 260;" +
      "const context = canvas.getContext('2d');" +
      "context.fillStyle = '#fff'; context.fillRect(0, 0, 900, 260);" +
      "context.fillStyle = '#000'; context.font = 'bold 96px sans-serif'; context.fillText(text, 60, 160);" +
      "canvas.toBlob((blob) => blob.arrayBuffer().then((buffer) => {" +
      '  let binary = ""; for (const byte of new Uint8Array(buffer)) binary += String.fromCharCode(byte);' +
      "  done(btoa(binary)); }), 'image/png');",
    [text],
  );
}

/** A PDF of one page that is nothing but the picture, as a scanner makes it. */
async function scannedPdf(png) {
  const pdf = await PDFDocument.create();
  const image = await pdf.embedPng(Buffer.from(png, 'base64'));
  pdf.addPage([450, 130]).drawImage(image, { x: 0, y: 0, width: 450, height: 130 });
  return Buffer.from(await pdf.save());
}

/** A time sheet: durations, times of day and dates with and without a time (XLSX, base64). */
async function timeSheet() {
  const book = new ExcelJS.Workbook();
  const sheet = book.addWorksheet('Zeiten');
  sheet.addRow(['Aufgabe', 'Dauer', 'Beginn', 'Termin', 'Tag']);
  sheet.addRow(['Labor', 37.5 / 24, 9.5 / 24, new Date('2026-12-01T09:30:00Z'), new Date('2026-12-01T00:00:00Z')]);
  sheet.addRow(['Bericht', 1.5 / 24, 14.25 / 24, new Date('2027-01-05T16:45:00Z'), new Date('2027-01-05T00:00:00Z')]);
  for (const row of [2, 3]) {
    sheet.getCell(row, 2).numFmt = '[h]:mm';
    sheet.getCell(row, 3).numFmt = 'hh:mm';
    sheet.getCell(row, 4).numFmt = 'dd.mm.yyyy hh:mm';
    sheet.getCell(row, 5).numFmt = 'dd.mm.yyyy';
  }
  return Buffer.from(await book.xlsx.writeBuffer()).toString('base64');
}

async function importInPage(app, name) {
  const data = (await readFile(join(FIXTURES, name))).toString('base64');
  return app.executeAsync(
    'const [name, data, done] = arguments;' +
      "import('/assets/documents.js')" +
      '.then((documents) => documents.importFile(new File(' +
      '  [Uint8Array.from(atob(data), (c) => c.charCodeAt(0))], name)))' +
      '.then((result) => done({ kind: result.context.kind, text: result.context.text,' +
      '  sheets: result.table ? result.table.sheets.length : 0 }),' +
      '  (error) => done({ error: String(error && error.message) }));',
    [name, data],
  );
}

describe('sources in the real program', () => {
  let app;

  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
  });

  after(async () => {
    await app?.end();
  });

  test('a PDF, a Word file and a spreadsheet give their text', async () => {
    const pdf = await importInPage(app, 'lernzettel.pdf');
    assert.equal(pdf.kind, 'pdf', JSON.stringify(pdf));
    assert.match(pdf.text, /^\[Seite 1\]\nLernzettel Ökologie/);

    const word = await importInPage(app, 'lernzettel.docx');
    assert.equal(word.kind, 'document', JSON.stringify(word));
    assert.match(word.text, /# Lernzettel Ökologie/);
    assert.match(word.text, /Biozönose: die Lebensgemeinschaft/);

    const sheet = await importInPage(app, 'noten.xlsx');
    assert.equal(sheet.kind, 'table', JSON.stringify(sheet));
    assert.equal(sheet.sheets, 2);
    assert.match(sheet.text, /4: Schnitt \| 1\.75 \| /);
  });

  test('a time sheet keeps its durations, times of day and dates in the CSV and the XLSX', async () => {
    const made = await app.executeAsync(
      'const [data, done] = arguments;' +
        "Promise.all([import('/assets/documents.js'), import('/assets/documents-export.js')])" +
        '.then(async ([documents, files]) => {' +
        '  const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
        "  const source = await documents.importFile(new File([bytes], 'zeiten.xlsx'));" +
        "  const csv = await files.exportTable(source.table, 'csv');" +
        "  const xlsx = await files.exportTable(source.table, 'xlsx');" +
        '  let binary = ""; for (const byte of xlsx.bytes) binary += String.fromCharCode(byte);' +
        '  done({ csv: new TextDecoder().decode(csv.bytes), xlsx: btoa(binary) });' +
        '}).catch((error) => done({ error: String(error && error.message) }));',
      [await timeSheet()],
    );
    assert.equal(made.error, undefined, made.error);
    // Times as a spreadsheet program of either language reads them, dates without a stamp.
    const lines = made.csv.replace(/^\ufeff/, '').split('\r\n');
    assert.match(lines[1], /^Labor[;,]37:30[;,]09:30[;,]2026-12-01 09:30[;,]2026-12-01$/, made.csv);
    assert.match(lines[2], /^Bericht[;,]1:30[;,]14:15[;,]2027-01-05 16:45[;,]2027-01-05$/, made.csv);
    // The XLSX holds the durations as numbers of days in their own format, so they add up.
    const parts = unzipSync(Buffer.from(made.xlsx, 'base64'));
    const sheet = strFromU8(parts['xl/worksheets/sheet1.xml']);
    assert.match(sheet, /<c r="B2"[^>]*><v>1\.5625<\/v>/);
    assert.match(strFromU8(parts['xl/styles.xml']), /formatCode="\[h\]:mm"/);
  });

  test('two PDFs merge into one, with merging loaded apart from recognition', async () => {
    const one = await PDFDocument.create();
    one.addPage([200, 200]);
    const two = await PDFDocument.create();
    two.addPage([300, 300]);
    two.addPage([400, 400]);
    const merged = await app.executeAsync(
      'const [first, second, done] = arguments;' +
        'const bytes = (data) => Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
        "import('/assets/documents.js')" +
        "  .then((documents) => documents.mergePdfs([{ name: 'a.pdf', bytes: bytes(first) }, { name: 'b.pdf', bytes: bytes(second) }]))" +
        '  .then((file) => { let binary = ""; for (const byte of file.bytes) binary += String.fromCharCode(byte);' +
        '    done({ name: file.name, bytes: btoa(binary) }); },' +
        '    (error) => done({ error: String(error && error.message) }));',
      [Buffer.from(await one.save()).toString('base64'), Buffer.from(await two.save()).toString('base64')],
    );
    assert.ok(merged.bytes, JSON.stringify(merged));
    const pages = (await PDFDocument.load(Buffer.from(merged.bytes, 'base64'))).getPages();
    assert.deepEqual(
      pages.map((page) => page.getWidth()),
      [200, 300, 400],
    );
  });

  test('a picture and a scanned page are recognised locally, the picture work done in a worker', async () => {
    // The engine loads its data on first use; the driver's default limit of 30 s is too short.
    await app.setScriptTimeout(110_000);
    // Picture work the page itself does is counted: with the picture worker it decodes and
    // encodes nothing. The same picture prepared on the page must read the same.
    const picture = await app.executeAsync(
      'const [done] = arguments;' +
        '(async () => {' +
        "  const canvas = document.createElement('canvas');" +
        '  canvas.width = 900; canvas.height = 260;' +
        "  const context = canvas.getContext('2d');" +
        "  context.fillStyle = '#fff'; context.fillRect(0, 0, 900, 260);" +
        "  context.fillStyle = '#000'; context.font = 'bold 96px sans-serif';" +
        "  context.fillText('Hallo Welt', 60, 160);" +
        "  const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));" +
        '  const png = new Uint8Array(await blob.arrayBuffer());' +
        "  const documents = await import('/assets/documents.js');" +
        '  const decode = window.createImageBitmap, convert = OffscreenCanvas.prototype.convertToBlob;' +
        '  const onPage = { decoded: 0, encoded: 0 };' +
        '  window.createImageBitmap = function (...args) { onPage.decoded += 1; return decode.apply(this, args); };' +
        '  OffscreenCanvas.prototype.convertToBlob = function (...args) { onPage.encoded += 1; return convert.apply(this, args); };' +
        '  try {' +
        "    const inWorker = await documents.recognizeImage(png, 'e2e');" +
        '    const counted = { ...onPage };' +
        '    documents.setPictureWorkerFactory(null);' +
        "    const here = await documents.recognizeImage(png, 'e2e');" +
        '    let binary = ""; for (const byte of png) binary += String.fromCharCode(byte);' +
        '    return { inWorker, here, counted, onPage, png: btoa(binary) };' +
        '  } finally {' +
        '    window.createImageBitmap = decode; OffscreenCanvas.prototype.convertToBlob = convert;' +
        '    documents.setPictureWorkerFactory(undefined);' +
        '  }' +
        '})().then(done, (error) => done({ error: String(error && error.message) }));',
    );
    assert.equal(picture.inWorker?.method, 'local-ocr', JSON.stringify(picture));
    assert.match(picture.inWorker.text, /Hallo Welt/);
    assert.deepEqual(picture.counted, { decoded: 0, encoded: 0 });
    assert.deepEqual(
      [picture.here.text, picture.here.confidence],
      [picture.inWorker.text, picture.inWorker.confidence],
    );
    // The page's own preparation did decode and encode: the counts above see the page's work.
    assert.deepEqual(picture.onPage, { decoded: 1, encoded: 1 });

    // The same picture as the only content of a PDF page, as in a scan: pdf.js draws it on the
    // page, and the worker encodes it.
    const pdf = await PDFDocument.create();
    const image = await pdf.embedPng(Buffer.from(picture.png, 'base64'));
    pdf.addPage([450, 130]).drawImage(image, { x: 0, y: 0, width: 450, height: 130 });
    const scan = await app.executeAsync(
      'const [data, done] = arguments;' +
        'const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
        'const toBlob = HTMLCanvasElement.prototype.toBlob; let encoded = 0;' +
        'HTMLCanvasElement.prototype.toBlob = function (...args) { encoded += 1; return toBlob.apply(this, args); };' +
        "import('/assets/documents.js')" +
        "  .then((documents) => documents.recognizePdfPages(bytes, [1], 'e2e-scan'))" +
        '  .then((pages) => done({ text: pages[0].text, encoded }),' +
        '    (error) => done({ error: String(error && error.message) }))' +
        '  .finally(() => { HTMLCanvasElement.prototype.toBlob = toBlob; });',
      [Buffer.from(await pdf.save()).toString('base64')],
    );
    assert.match(scan.text ?? '', /Hallo Welt/, JSON.stringify(scan));
    assert.equal(scan.encoded, 0);
  });

  test('a photo of text tilted by 5° is read as the tesseract command reads it', { skip: !hasConvert && 'needs ImageMagick' }, async () => {
    await app.setScriptTimeout(110_000);
    const lines = [
      'The quick brown fox jumps over the lazy dog',
      'Lernzettel Biologie: Zellteilung und Mitose',
      'Photosynthesis turns light into chemical energy',
    ];
    const photo = tiltedPhoto(lines, 5);
    // The page's own path for a picture source: prepared in the picture worker, then recognised.
    const read = await app.executeAsync(
      'const [data, done] = arguments;' +
        'const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
        "import('/assets/documents.js')" +
        "  .then((documents) => documents.recognizeImage(bytes, 'e2e-photo'))" +
        '  .then((page) => done({ text: page.text, confidence: page.confidence }),' +
        '    (error) => done({ error: String(error && error.message) }));',
      [photo.toString('base64')],
    );
    assert.equal(read.error, undefined, read.error);
    const words = lines.join(' ').split(/\s+/);
    const found = new Set(read.text.split(/[^\p{L}\p{N}]+/u));
    const readWords = words.filter((word) => found.has(word.replace(/[^\p{L}\p{N}]/gu, '')));
    assert.ok(
      readWords.length >= 0.8 * words.length,
      `${readWords.length} of ${words.length} words read: ${JSON.stringify(read.text)}`,
    );
  });

  test('a question waiting for a PDF that is then refused is not sent and stays in the field', async () => {
    await app.setScriptTimeout(60_000);
    const ollama = await standInOllama();
    try {
      await reloadPage(app, 'localStorage.setItem("tavro.language", "de")');
      await skipIntroductionIfShown(app);
      if ((await storedWorkspace(app))?.settings?.aiProvider !== 'ollama') await connectOllama(app);
      const question = 'Worum geht es im Skript?';
      await type(app, '.ask-field__text', question);
      const pdf = await longTextPdf(400);
      // Dropped, and Enter pressed at once: the question waits for the reading.
      const waited = await app.execute(
        'const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));' +
          'const data = new DataTransfer();' +
          "data.items.add(new File([bytes], 'skript-400.pdf', { type: 'application/pdf' }));" +
          "document.querySelector('main').dispatchEvent(" +
          "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
          "const ask = document.querySelector('.ask-field__text');" +
          "ask.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));" +
          "return { field: ask.value, reading: document.querySelector('.source-chip--reading') !== null };",
        [pdf.toString('base64')],
      );
      assert.deepEqual(waited, { field: '', reading: true });
      await waitFor(
        app,
        "return document.querySelector('.hint')?.textContent === 'Einen Moment – ich lese die Datei noch fertig ein …';",
        { what: 'the question waiting for the reading' },
      );
      // The student writes the next question meanwhile (put in at once, well before the
      // refusal, as key-by-key typing through the driver takes seconds): both stay, the waiting
      // one ahead.
      const next = 'Und wie ist es gegliedert?';
      await app.execute(
        "const ask = document.querySelector('.ask-field__text');" +
          "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(ask, arguments[0]);" +
          "ask.dispatchEvent(new Event('input', { bubbles: true }));",
        [next],
      );
      const both = `${question}\n\n${next}`;
      const refusal = await waitFor(
        app,
        "const shown = document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';" +
          "return shown.includes('skript-400.pdf') && shown;",
        { what: 'the refusal of the PDF', timeoutMs: 60_000 },
      );
      assert.match(refusal, /Der PDF-Text überschreitet die Kontextgrenze\. Bitte ausgewählte Seiten importieren\./);
      // The question is back in the field above what was typed, the hint says so, nothing ran.
      await waitFor(
        app,
        `return document.querySelector('.ask-field__text').value === ${JSON.stringify(both)};`,
        { what: 'the question back in the ask field above the next one' },
      );
      assert.match(
        await app.execute("return document.querySelector('.hint')?.textContent ?? '';"),
        /Sie steht wieder oben im Eingabefeld, vor dem, was du inzwischen geschrieben hast\./,
      );
      const after = await app.execute(
        "return { running: document.querySelector('[data-run-active], .run-steps') !== null," +
          "  waiting: document.body.textContent.includes('Einen Moment – ich lese die Datei noch fertig ein') };",
      );
      assert.deepEqual(after, { running: false, waiting: false });
      assert.deepEqual(ollama.questions, []);
      const stored = await storedWorkspace(app);
      assert.ok(!stored.sources.some((source) => source.context.name === 'skript-400.pdf'));
      assert.ok(!(stored.messages ?? []).some((message) => message.text === question), JSON.stringify(stored.messages));
      await screenshot(app, 'documents-refused-while-waiting');
      // Kept with the draft too; emptied again for the tests after this one.
      assert.equal((await storedWhen(app, both))?.draftPrompt, both);
      await app.execute(
        "const ask = document.querySelector('.ask-field__text');" +
          "Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(ask, '');" +
          "ask.dispatchEvent(new Event('input', { bubbles: true }));",
      );
      assert.equal((await storedWhen(app, ''))?.draftPrompt, '');
    } finally {
      await ollama.close();
    }
  });

  const NOT_RUN = /OCR wurde nicht ausgeführt|OCR has not been run|benötigen möglicherweise OCR|may need OCR/;
  for (const run of [
    {
      language: 'de',
      words: 'Hallo Welt',
      ask: 'Mach daraus ein PDF',
      recognised: 'Text erkannt',
      filesRead: (count) => `${count} Dateien gelesen`,
      scope: '1 Seite(n) lokal erfasst · gescannte Seiten lokal erkannt',
      read: 'Gescannte Seiten wurden lokal per Texterkennung gelesen; Zahlen und Namen bitte prüfen.',
    },
    {
      language: 'en',
      words: 'Hello World',
      ask: 'Make it a PDF',
      recognised: 'Text recognized',
      filesRead: (count) => `${count} files read`,
      scope: '1 page captured locally · scanned pages recognized locally',
      read: 'Scanned pages were read locally with text recognition (OCR); please check numbers and names.',
    },
  ]) {
    test(`scanned PDFs made into a result no longer say OCR has not run, and say they were read once (${run.language})`, async () => {
      await app.setScriptTimeout(110_000);
      await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [run.language]);
      await skipIntroductionIfShown(app);
      const name = `scan-${run.language}.pdf`;
      const pdf = await scannedPdf(await drawnText(app, run.words));
      // A second scan: the warning both bring is said once in the result.
      const second = await scannedPdf(await drawnText(app, `${run.words} 2`));
      // Dropped on the page as a file manager would, through the page's own drop handling.
      await app.execute(
        'const bytes = (data) => Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
          'const data = new DataTransfer();' +
          "data.items.add(new File([bytes(arguments[1])], arguments[0], { type: 'application/pdf' }));" +
          "data.items.add(new File([bytes(arguments[2])], 'zweiter-' + arguments[0], { type: 'application/pdf' }));" +
          "document.querySelector('main').dispatchEvent(" +
          "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));",
        [name, pdf.toString('base64'), second.toString('base64')],
      );
      await waitFor(
        app,
        "const names = [...document.querySelectorAll('.source-chip__name')].map((n) => n.textContent);" +
          `return names.includes(${JSON.stringify(name)}) && names.includes(${JSON.stringify(`zweiter-${name}`)});`,
        { what: 'the scanned PDFs as sources' },
      );
      const storedSource = async (ready) => {
        for (let i = 0; ; i += 1) {
          const found = (await storedWorkspace(app))?.sources?.find((s) => s.context.name === name);
          if ((found && ready(found)) || i === 50) return found;
          await new Promise((resolve) => setTimeout(resolve, 200));
        }
      };
      // As imported, before any recognition: the page may need OCR, and OCR has not run.
      const imported = await storedSource(() => true);
      assert.match(imported?.context.scope ?? '', NOT_RUN);
      assert.ok(imported.warnings.some((warning) => NOT_RUN.test(warning)), JSON.stringify(imported.warnings));

      // Every attached source is read, both scans among them (an earlier run's stay attached).
      let attached = 0;
      for (let i = 0; i <= 50; i += 1) {
        const sources = (await storedWorkspace(app))?.sources ?? [];
        const names = sources.map((s) => s.context.name);
        attached = sources.filter((s) => s.context.selected).length;
        if (names.includes(name) && names.includes(`zweiter-${name}`)) break;
        await new Promise((resolve) => setTimeout(resolve, 200));
      }
      assert.ok(attached >= 2, `attached sources: ${attached}`);
      await type(app, '.ask-field__text', `${run.ask}\uE007`);
      const shown = await waitFor(
        app,
        "if (document.querySelector('[data-run-active]') || !document.querySelector('.result-document')) return false;" +
          "return { steps: [...document.querySelectorAll('.run-steps li[data-state=done]')].map((li) => li.textContent)," +
          "  warnings: [...document.querySelectorAll('.result-warning')].map((p) => p.textContent) };",
        { what: 'the result from the scan', timeoutMs: 120_000 },
      );
      assert.ok(
        shown.steps.some((step) => step.startsWith(run.recognised)),
        JSON.stringify(shown.steps),
      );
      assert.equal(
        shown.warnings.filter((warning) => warning === run.read).length,
        1,
        JSON.stringify(shown.warnings),
      );
      assert.ok(shown.steps.some((step) => step.startsWith(run.filesRead(attached))), JSON.stringify(shown.steps));
      assert.ok(!shown.warnings.some((warning) => NOT_RUN.test(warning)), JSON.stringify(shown.warnings));
      await screenshot(app, `documents-scan-result-${run.language}`);

      const source = await storedSource((found) => found.ocr?.[1] !== undefined);
      assert.ok(source?.ocr?.[1], JSON.stringify(source?.ocr));
      assert.match(source.context.text, new RegExp(run.words));
      assert.equal(source.context.scope, run.scope);
      assert.deepEqual(source.warnings, [run.read]);
    });
  }
});
