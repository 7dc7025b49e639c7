// Source import and local text recognition inside the real program: the page's own documents
// entry (/assets/documents.js) reads a PDF with pdf.js, a Word file and a spreadsheet in the
// document worker, and recognises a picture with the bundled engine, all under the release
// content policy of the WebKitGTK window, from the application's own origin only.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

const FIXTURES = join(import.meta.dirname, '..', '..', 'web', 'documents', 'testing', 'fixtures');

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

  test('a picture is recognised locally by the bundled engine', async () => {
    // The engine loads its data on first use; the driver's default limit of 30 s is too short.
    await app.setScriptTimeout(55_000);
    const result = await app.executeAsync(
      'const [done] = arguments;' +
        "const canvas = document.createElement('canvas');" +
        'canvas.width = 900; canvas.height = 260;' +
        "const context = canvas.getContext('2d');" +
        "context.fillStyle = '#fff'; context.fillRect(0, 0, 900, 260);" +
        "context.fillStyle = '#000'; context.font = 'bold 96px sans-serif';" +
        "context.fillText('Hallo Welt', 60, 160);" +
        "canvas.toBlob((blob) => blob.arrayBuffer().then((buffer) => import('/assets/documents.js')" +
        "  .then((documents) => documents.recognizeImage(new Uint8Array(buffer), 'e2e')))" +
        '  .then((page) => done({ text: page.text, method: page.method }),' +
        "    (error) => done({ error: String(error && error.message) })), 'image/png');",
    );
    assert.equal(result.method, 'local-ocr', JSON.stringify(result));
    assert.match(result.text, /Hallo Welt/);
  });
});
