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

// Wide tables and small values as students get them: a German bank statement, a payment
// service's English export (its full form too wide even for a landscape page) and a lab chart.
const STATEMENT = {
  id: '7d2e51f4-3c1d-4e8a-9f70-1a2b3c4d5e71',
  title: 'Kontoauszug Januar 2019',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    { type: 'paragraph', text: 'Die Umsätze des Girokontos im Januar: der Strom, die Miete und das Gehalt der Universität.' },
    { type: 'heading', level: 2, text: 'Umsätze des Girokontos' },
    {
      type: 'table',
      headers: ['Buchungstag', 'Valuta', 'Auftraggeber/Empfänger', 'Verwendungszweck', 'IBAN', 'Soll', 'Haben', 'Saldo', 'Währung'],
      rows: [
        ['02.01.2019', '02.01.2019', 'Stadtwerke Dresden GmbH', 'Abschlag Strom Kundennummer 4711-0815 Januar', 'DE02120300000000202051', '-1.234,56', '', '12.345,67', 'EUR'],
        ['15.01.2019', '16.01.2019', 'Technische Universität Dresden', 'Gehalt Januar', 'DE89370400440532013000', '', '2.500,00', '14.845,67', 'EUR'],
        ['31.01.2019', '31.01.2019', 'Wohnungsgenossenschaft Johannstadt eG', 'Miete Januar Wohnung 0107-3', 'DE75512108001245126199', '-612,30', '', '14.233,37', 'EUR'],
        ['Summe', '', '', '', '', '-1.846,86', '2.500,00', '14.233,37', 'EUR'],
      ],
    },
    { type: 'paragraph', text: 'Der Saldo steigt im Januar um 653,14 Euro.' },
  ],
};

const PAYMENTS = {
  id: '8e3f51f4-3c1d-4e8a-9f70-1a2b3c4d5e72',
  title: 'Payment export March 2019',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    { type: 'paragraph', text: 'These are the payments the shop received in March, with the fees the service kept.' },
    {
      type: 'table',
      headers: ['Date', 'Time', 'Name', 'Type', 'Status', 'Currency', 'Gross', 'Fee', 'Net', 'Transaction ID', 'Postal code'],
      rows: [
        ['2019-03-14', '14:03:22', 'Anna Müller', 'Express Checkout Payment', 'Completed', 'USD', '1,234.56', '-0.35', '1,234.21', '7XK48213LM5590412', '01067'],
        ['2019-03-15', '09:12:05', 'Ben Okafor', 'Mobile Payment', 'Completed', 'USD', '12.00', '-0.35', '11.65', '3HB90127TQ8843365', '10115'],
        ['2019-03-20', '18:45:51', 'Chiara Rossi', 'Subscription Payment', 'Refunded', 'USD', '-49.99', '1.75', '-48.24', '9WD33018RS2217740', '80331'],
        ['Total', '', '', '', '', 'USD', '1,196.57', '1.05', '1,197.62', '', ''],
      ],
    },
    { type: 'paragraph', text: 'The full export adds the buyer, the receipt and the balance after each payment.' },
    {
      type: 'table',
      headers: ['Date', 'Name', 'From email address', 'Item title', 'Gross', 'Fee', 'Net', 'Balance', 'Transaction ID', 'Reference Txn ID', 'Receipt ID', 'Invoice number', 'Bank account', 'Postal code'],
      rows: [
        ['2019-03-14', 'Anna Müller', 'anna.mueller@example.org', 'Annual membership', '1,234.56', '-0.35', '1,234.21', '10,234.21', '7XK48213LM5590412', '2AB77120KQ4431187', '4711-0815-2231-9920', 'INV-2019-03-000123', 'DE89370400440532013000', '01067'],
        ['2019-03-20', 'Chiara Rossi', 'chiara.rossi@example.com', 'Monthly plan', '-49.99', '1.75', '-48.24', '10,185.97', '9WD33018RS2217740', '7XK48213LM5590412', '4711-0815-2231-9921', 'INV-2019-03-000124', 'DE02120300000000202051', '80331'],
      ],
    },
  ],
};

const LAB = {
  id: '9f4051f4-3c1d-4e8a-9f70-1a2b3c4d5e73',
  title: 'Enzymaktivität im Laborprotokoll',
  createdAt: '2026-12-14T08:00:00.000Z',
  updatedAt: '2026-12-14T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    { type: 'paragraph', text: 'Die Aktivität der vier Proben liegt zwischen 0,34 und 2,05 Tausendsteln.' },
    {
      type: 'code',
      language: 'chart',
      text: JSON.stringify({
        type: 'bar',
        title: 'Aktivität je Probe',
        unit: 'mol/l',
        labels: ['Probe A', 'Probe B', 'Probe C', 'Probe D'],
        values: ['1,2E-3', '3,4E-4', '2,05E-3', '1E-3'],
      }),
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
    // The file is German; a CSV takes the delimiter and notation of the interface the student
    // reads (their spreadsheet's), the PDF the document's, and its warnings the interface's.
    const english = (await app.execute('return document.documentElement.lang;')) === 'en';
    const csv = await pageExport(app, WRITTEN, 'csv');
    assert.equal(csv.error, undefined, csv.error);
    assert.equal(csv.name, 'Messwerte der Gruppe.csv');
    const lines = Buffer.from(csv.bytes, 'base64').toString('utf8').split('\r\n');
    assert.deepEqual(
      lines.slice(0, 3),
      english
        ? [
            '\ufeffp-Wert,PLZ,Telefon,Durchwahl,Kreuzung,Datum',
            '0.0001,10115,+4915112345678,030-1234,♀ × ♂ Kreuzung,2026-12-14',
            '1.602E-19,80331,+1,1-2,Labor,2027-01-05',
          ]
        : [
            '\ufeffp-Wert;PLZ;Telefon;Durchwahl;Kreuzung;Datum',
            '0,0001;10115;+4915112345678;030-1234;♀ × ♂ Kreuzung;2026-12-14',
            '1,602E-19;80331;+1;1-2;Labor;2027-01-05',
          ],
    );

    const pdf = await pageExport(app, WRITTEN, 'pdf');
    assert.equal(pdf.error, undefined, pdf.error);
    const path = join(work, pdf.name);
    writeFileSync(path, Buffer.from(pdf.bytes, 'base64'));
    const text = execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    const written = ['0,0001', '1,602E-19', '+4915112345678', '030-1234', '1-2', '× Kreuzung'];
    for (const expected of [...written, '2026-12-14', '[S9]']) {
      assert.ok(text.includes(expected), `"${expected}" missing in:\n${text}`);
    }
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
  test('wide tables keep every number whole and small values are labelled as themselves', async () => {
    await app.useWindow('workspace');
    const read = async (result) => {
      const pdf = await pageExport(app, result, 'pdf');
      assert.equal(pdf.error, undefined, pdf.error);
      const path = join(work, pdf.name);
      writeFileSync(path, Buffer.from(pdf.bytes, 'base64'));
      const check = spawnSync('qpdf', ['--check', path], { encoding: 'utf8' });
      assert.equal(check.status, 0, check.stdout + check.stderr);
      return execFileSync('pdftotext', [path, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    };
    const whole = (text, cells) => {
      for (const cell of cells) assert.ok(text.includes(cell), `"${cell}" is not whole in:\n${text}`);
    };
    const cellsOf = (result) =>
      result.blocks
        .filter((block) => block.type === 'table')
        .flatMap((block) => block.rows.flat())
        .filter((cell) => /\d/.test(cell));

    const statement = await read(STATEMENT);
    whole(statement, cellsOf(STATEMENT));
    assert.match(statement, /Stand/);
    const payments = await read(PAYMENTS);
    whole(payments, cellsOf(PAYMENTS));
    // The full export is set in two column groups, each led by the dates.
    assert.equal(payments.split('2019-03-14').length - 1, 3, payments);

    const lab = await read(LAB);
    whole(lab, ['0,00120', '0,00034', '0,00205', '0,00100', '0,0005', '0,0015', '0,0025']);
    assert.doesNotMatch(lab, /0,00(?![\d])/);
  });
});
