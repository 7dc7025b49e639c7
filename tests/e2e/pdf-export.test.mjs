// A result exported as PDF inside the real program: the page's document worker writes the
// file, and poppler's pdftotext reads the result's text back from the bytes. A table of what
// students write (p-values, identifiers, codes, symbols, days) leaves it as written, as CSV too.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { pageExport } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

const hasPdftotext = spawnSync('sh', ['-c', 'command -v pdftotext']).status === 0;

const RESULT = {
  id: '2b9e51f4-3c1d-4e8a-9f70-1a2b3c4d5e6f',
  title: 'Zellatmung im Überblick',
  createdAt: '2026-03-01T08:00:00.000Z',
  updatedAt: '2026-03-01T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    { type: 'heading', level: 2, text: 'Glykolyse' },
    { type: 'paragraph', text: 'Aus **einer Glucose** entstehen zwei Pyruvat und 2 ATP.' },
    { type: 'heading', level: 2, text: 'Atmungskette' },
    {
      type: 'table',
      headers: ['Schritt', 'ATP'],
      rows: [
        ['Glykolyse', '2'],
        ['Atmungskette', '26,5'],
      ],
    },
    { type: 'quote', text: '**Merke:** Ohne Sauerstoff bleibt nur die Gärung.' },
  ],
};

// A German result whose table holds what students write: p-values, identifiers, a phone number,
// a code with a hyphen, a genetics cross and a day; its text cites a source it does not have.
const WRITTEN = {
  id: '6c1e51f4-3c1d-4e8a-9f70-1a2b3c4d5e70',
  title: 'Messwerte der Gruppe',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [
    {
      contextId: '0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f01',
      hash: 'h1',
      // Labelled as the agent labels a citation: by the marker it was made from.
      label: 'S1 · Skript Genetik',
      quote: 'Die Kreuzung zeigt die Vererbung der Merkmale.',
    },
  ],
  blocks: [
    {
      type: 'paragraph',
      text:
        'Die Werte der Gruppe sind nicht gerundet und werden mit der Quelle [S1] und mit [S9] ' +
        'verglichen.',
    },
    {
      type: 'table',
      headers: ['p-Wert', 'PLZ', 'Telefon', 'Durchwahl', 'Kreuzung', 'Datum'],
      rows: [
        ['0,0001', '10115', '+4915112345678', '030-1234', '♀ × ♂ Kreuzung', '2026-12-14'],
        ['1,602E-19', '80331', '+1', '1-2', '👩‍🔬 Labor', '2027-01-05'],
      ],
    },
  ],
};

describe('PDF export in the real program', { skip: !hasPdftotext && 'pdftotext is not installed' }, () => {
  let app;
  let work;

  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
    work = mkdtempSync(join(tmpdir(), 'tavro-e2e-pdf-'));
  });
  after(async () => {
    await app?.end();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the page's worker writes a PDF whose text reads back", async () => {
    await app.useWindow('workspace');
    const reply = await app.executeAsync(
      'const [result, done] = arguments;' +
        "import('/assets/documents-export.js')" +
        ".then((exports) => exports.exportDocument(result, 'pdf'))" +
        '.then((file) => {' +
        "  let binary = '';" +
        '  for (const byte of file.bytes) binary += String.fromCharCode(byte);' +
        '  done({ name: file.name, mime: file.mime, pdf: btoa(binary) });' +
        '}, (error) => done({ error: String(error && error.message) }));',
      [RESULT],
    );
    assert.equal(reply.error, undefined, reply.error);
    assert.equal(reply.name, 'Zellatmung im Überblick.pdf');
    assert.equal(reply.mime, 'application/pdf');
    const path = join(work, reply.name);
    writeFileSync(path, Buffer.from(reply.pdf, 'base64'));
    const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
    for (const expected of ['Zellatmung im Überblick', 'Glykolyse', 'Aus einer Glucose entstehen', '26,5', 'Merke']) {
      assert.ok(text.includes(expected), `"${expected}" missing in:\n${text}`);
    }
  });

  test("a table's data leaves the worker as written, in the CSV and in the PDF", async () => {
    await app.useWindow('workspace');
    const csv = await pageExport(app, WRITTEN, 'csv');
    assert.equal(csv.error, undefined, csv.error);
    assert.equal(csv.name, 'Messwerte der Gruppe.csv');
    const lines = Buffer.from(csv.bytes, 'base64').toString('utf8').split('\r\n');
    assert.deepEqual(lines.slice(0, 3), [
      '\ufeffp-Wert;PLZ;Telefon;Durchwahl;Kreuzung;Datum',
      '0,0001;10115;+4915112345678;030-1234;♀ × ♂ Kreuzung;2026-12-14',
      '1,602E-19;80331;+1;1-2;Labor;2027-01-05',
    ]);

    const pdf = await pageExport(app, WRITTEN, 'pdf');
    assert.equal(pdf.error, undefined, pdf.error);
    const path = join(work, pdf.name);
    writeFileSync(path, Buffer.from(pdf.bytes, 'base64'));
    const text = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    const written = ['0,0001', '1,602E-19', '+4915112345678', '030-1234', '1-2', '× Kreuzung'];
    for (const expected of [...written, '2026-12-14', '[S9]']) {
      assert.ok(text.includes(expected), `"${expected}" missing in:\n${text}`);
    }
    // The file is German; its warnings are in the language of the interface the student reads.
    const english = (await app.execute('return document.documentElement.lang;')) === 'en';
    assert.deepEqual(
      pdf.warnings,
      english
        ? [
            'The PDF font cannot display some characters (♀ ♂). The Word and Markdown files keep them.',
            'The citation [S9] refers to no available source and is left in the text as written.',
          ]
        : [
            'Einige Zeichen kann die PDF-Schrift nicht darstellen (♀ ♂). ' +
              'Die Word- und die Markdown-Datei behalten sie.',
            'Die Quellenangabe [S9] verweist auf keine vorhandene Quelle und steht unverändert im Text.',
          ],
    );
  });
});
