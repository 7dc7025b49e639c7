// Dates, clock times, laps and durations as a student writes them in a German and an English
// result, and a data logger's CSV with seconds: every file keeps them as dates and times that
// LibreOffice of either language shows as written and computes with (differences and sums
// typed under the table).
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { pageExport } from './page-actions.mjs';
import { PYTHON, hasTools, officeRows, officeSheet, resultFilesSession, run } from './result-files-tools.mjs';

// Adds one row of formulas (a JSON object of reference to formula) after the last row of the
// first sheet, without stored results, so that LibreOffice computes them on loading.
const ADD_FORMULAS = `
import json, re, sys, zipfile
source, target, row, formulas = sys.argv[1], sys.argv[2], int(sys.argv[3]), json.loads(sys.argv[4])
with zipfile.ZipFile(source) as old, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as new:
    for item in old.infolist():
        data = old.read(item.filename)
        if item.filename == "xl/worksheets/sheet1.xml":
            xml = data.decode()
            cells = "".join(f'<c r="{ref}"><f>{formula}</f></c>' for ref, formula in formulas.items())
            at = xml.index("</sheetData>")
            data = (xml[:at] + f'<row r="{row}">{cells}</row>' + xml[at:]).encode()
        new.writestr(item, data)
`;

// A computed cell as a number: a sum of amounts takes their currency format ("$2.00").
const computedNumber = (text) => text.replace(/[$€\s\u00a0]/g, '').replace(/[.,]00$/, '');

const LOCALES = [
  ['de_DE.UTF-8', 'CSV:59,34,76,1,,1031'],
  ['en_US.UTF-8', 'CSV:44,34,76,1,,1033'],
];

function result(language, headers, rows) {
  return {
    id: language === 'de' ? 'a1b2c3d4-1111-4e8a-9f70-1a2b3c4d5e01' : 'a1b2c3d4-2222-4e8a-9f70-1a2b3c4d5e02',
    title: language === 'de' ? 'Trainingstage' : 'Training days',
    createdAt: '2026-12-14T08:00:00.000Z',
    updatedAt: '2026-12-14T09:00:00.000Z',
    sourceRefs: [],
    blocks: [
      // Prose that tells the document's language, which decides how its table is read.
      {
        type: 'paragraph',
        text:
          language === 'de'
            ? 'Die Tage und Zeiten sind die der Klasse und werden mit dem Plan für die Woche verglichen.'
            : 'The days and times are those of the class and they are compared with the plan for the week.',
      },
      { type: 'heading', level: 2, text: 'Training' },
      { type: 'table', headers, rows },
    ],
  };
}

// A German student's table: dates as German writes them, clock times and laps with a leading
// zero, durations and amounts.
const GERMAN = result(
  'de',
  ['Tag', 'Datum', 'Beginn', 'Runde', 'Dauer', 'Betrag'],
  [
    ['Mo', '01.12.2026', '08:15', '04:05', '1:30', '€ -12,00'],
    ['Di', '02.12.2026', '09:45', '03:55', '2:15', '€ 20,00'],
    ['Do', '04.12.2026', '14:00', '04:00', '0:45', '€ 4,00'],
  ],
);
// An English one: slashed dates, the twelve-hour clock and lap times with their unit.
const ENGLISH = result(
  'en',
  ['Day', 'Date', 'Start', 'Lap', 'Amount'],
  [
    ['Mon', '12/01/2026', '7:05 PM', '1:05:30 h', '$-3.00'],
    ['Tue', '12/02/2026', '08:15 AM', '0:58:10 h', '$5.00'],
  ],
);

// What a student types under each table, and what it computes to (whole numbers, which read
// the same in both locales): days between dates, minutes between clock times, the laps and
// durations summed in minutes or seconds, the amounts summed.
const CHECKS = {
  de: {
    formulas: { B5: 'B4-B2', C5: 'ROUND((C3-C2)*1440,0)', D5: 'ROUND(SUM(D2:D4)*1440,0)', E5: 'ROUND(SUM(E2:E4)*1440,0)', F5: 'SUM(F2:F4)' },
    computed: ['3', '90', '720', '270', '12'],
    shown: ['01.12.2026', '08:15', '04:05', '1:30'],
  },
  en: {
    formulas: { B4: 'B3-B2', C4: 'ROUND((C2-C3)*1440,0)', D4: 'ROUND(SUM(D2:D3)*86400,0)', E4: 'SUM(E2:E3)' },
    computed: ['1', '650', '7420', '2'],
    shown: ['12/01/2026', '7:05 PM', '1:05:30 h'],
  },
};

describe('dates and times in the result files', () => {
  const session = resultFilesSession();
  const { useInterface } = session;
  let app;
  let folder;
  before(() => ({ app, folder } = session));

  test("a German and an English result's dates and times are dates and times in every locale", { skip: !hasTools && 'LibreOffice or Python is missing' }, async () => {
    const work = join(folder, 'dates');
    mkdirSync(work);
    const computed = (file, locale, row, formulas) => {
      const target = file.replace(/\.xlsx$/, '-computed.xlsx');
      run(PYTHON, ['-c', ADD_FORMULAS, file, target, String(row), JSON.stringify(formulas)]);
      return officeRows(work, target, locale);
    };
    for (const [language, document, headers] of [
      ['de', GERMAN, 6],
      ['en', ENGLISH, 5],
    ]) {
      const { formulas, computed: expected, shown } = CHECKS[language];
      const last = Number(Object.keys(formulas)[0].slice(1));
      const letters = Object.keys(formulas).map((ref) => ref[0]);
      const index = (letter) => letter.charCodeAt(0) - 65;
      const file = await pageExport(app, document, 'xlsx');
      assert.equal(file.error, undefined, file.error);
      const xlsx = join(work, `${language}.xlsx`);
      writeFileSync(xlsx, Buffer.from(file.bytes, 'base64'));
      for (const [locale] of LOCALES) {
        const rows = computed(xlsx, locale, last, formulas);
        assert.equal(rows[0].length >= headers, true, JSON.stringify(rows));
        // Shown as the student wrote them, in either locale.
        assert.deepEqual(rows[1].slice(1, 1 + shown.length), shown, `${language} XLSX in ${locale}`);
        // Computed: no text, no #VALUE!.
        assert.deepEqual(letters.map((letter) => computedNumber(rows[last - 1][index(letter)])), expected, `${language} XLSX computed in ${locale}`);
      }
      // The CSV saved in an interface of the document's language reads as the same dates and
      // times in LibreOffice of either language.
      await useInterface(language);
      const csvFile = await pageExport(app, document, 'csv');
      assert.equal(csvFile.error, undefined, csvFile.error);
      const csv = join(work, `${language}.csv`);
      writeFileSync(csv, Buffer.from(csvFile.bytes, 'base64'));
      const [locale, infilter] = LOCALES[language === 'de' ? 0 : 1];
      const read = officeSheet(work, csv, locale, infilter);
      const rows = computed(read, locale, last, formulas);
      assert.deepEqual(letters.map((letter) => computedNumber(rows[last - 1][index(letter)])), expected, `${language} CSV computed:\n${readFileSync(csv, 'utf8')}`);
    }

    // A data logger's CSV with seconds, added as a source: its times stay times of day with
    // their seconds in the XLSX made of it.
    const logger = 'Zeit;Temperatur\r\n09:30:15;21,5\r\n09:30:45;21,7\r\n09:31:15;21,6\r\n';
    const trip = await app.executeAsync(
      'const [text, done] = arguments;' +
        "Promise.all([import('/assets/documents.js'), import('/assets/documents-export.js')])" +
        '.then(async ([documents, exports]) => {' +
        "  const first = await documents.importFile(new File([text], 'logger.csv'));" +
        "  const file = await exports.exportTable(first.table, 'xlsx', 0);" +
        "  let binary = ''; for (const byte of file.bytes) binary += String.fromCharCode(byte);" +
        '  done({ rows: first.table.sheets[0].rows, xlsx: btoa(binary) });' +
        '}).catch((error) => done({ error: String(error && error.message) }));',
      [logger],
    );
    assert.equal(trip.error, undefined, trip.error);
    assert.deepEqual(trip.rows.slice(1).map((row) => row[0].written), ['09:30:15', '09:30:45', '09:31:15']);
    const loggerXlsx = join(work, 'logger.xlsx');
    writeFileSync(loggerXlsx, Buffer.from(trip.xlsx, 'base64'));
    for (const [locale] of LOCALES) {
      const rows = computed(loggerXlsx, locale, 5, { A5: 'ROUND((A4-A2)*86400,0)' });
      assert.deepEqual(rows.slice(1, 4).map((row) => row[0]), ['09:30:15', '09:30:45', '09:31:15'], locale);
      assert.equal(rows[4][0], '60', `logger in ${locale}`);
    }
  });
});
