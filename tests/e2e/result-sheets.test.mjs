// The result files' numbers read back by LibreOffice, part two (see result-files and
// result-sources): a German and an English result's charts draw the numbers their table cells
// hold, and every column of a source or result is read one way (accounts stay negative, charts
// with units are drawn), in every file. Files of their own, so that each stays well inside the
// time a test file is given on a loaded two-core machine.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { pageExport } from './page-actions.mjs';
import {
  ADD_SUMS,
  CHART_CACHES,
  ENGLISH_CHARTS,
  GERMAN_CHARTS,
  PYTHON,
  SHEET_NUMBERS,
  accountsResult,
  chart,
  chartTexts,
  column,
  hasTools,
  officeRows,
  officeSheet,
  resultFilesSession,
  run,
} from './result-files-tools.mjs';

describe('result files', () => {
  const session = resultFilesSession();
  const { useInterface } = session;
  let app;
  let folder;
  before(() => ({ app, folder } = session));

  test("a German and an English result's charts draw the numbers their table cells hold, in every file", { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'charts');
    mkdirSync(work);
    const cases = [
      [GERMAN_CHARTS, 'de', 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031', /Verlauf.*viel|viel.*Verlauf/s],
      [ENGLISH_CHARTS, 'en', 'en_US.UTF-8', 'CSV:44,34,76,1,,1033', /Trend.*many|many.*Trend/s],
    ];
    // The table's number columns (Betrag/Amount to Dicke/Width), each drawn by one chart.
    const charted = ['B', 'D', 'E', 'F', 'G'];
    const expected = {
      de: { B: [12000, -8500, 3500], C: [0.23, 0.11, 0.05], D: [12345, 8200, 15000], E: [0.5, 0.25, 0.125], F: [1234.5, -3, 0.99], G: [1.234, 0.5, 2.75] },
      en: { B: [12000, -8500, 3500], C: [0.23, 0.11, 0.05], D: [12345, 8200, 15000], E: [0.5, 0.25, 0.125], F: [1234.5, -45, 500], G: [1.5, 0.5, 2.75] },
    };
    const sums = {
      de: ['', '7000', '0,39', '35545', '87,50 %', '1232,49', '4,484'],
      en: ['', '7000', '0.39', '35545', '87.50%', '1689.5', '4.75'],
    };
    for (const [result, language, locale, infilter, leftOut] of cases) {
      const save = async (format) => {
        const file = await pageExport(app, result, format);
        assert.equal(file.error, undefined, file.error);
        const path = join(work, `${language}.${format}`);
        writeFileSync(path, Buffer.from(file.bytes, 'base64'));
        return { path, warnings: file.warnings ?? [] };
      };
      // The XLSX cells hold the student's numbers: standard errors positive, costs negative.
      const xlsx = await save('xlsx');
      const cells = JSON.parse(run(PYTHON, ['-c', SHEET_NUMBERS, xlsx.path]));
      assert.deepEqual(cells, expected[language], `${language} cells`);
      // Its charts, the Word charts and the PDF charts show exactly those cells.
      const xlsxCharts = JSON.parse(run(PYTHON, ['-c', CHART_CACHES, xlsx.path, 'xl/charts']));
      assert.deepEqual(xlsxCharts, charted.map((letter) => cells[letter]), `${language} XLSX charts`);
      const word = await save('docx');
      assert.deepEqual(JSON.parse(run(PYTHON, ['-c', CHART_CACHES, word.path, 'word/charts'])), xlsxCharts, `${language} Word charts`);
      const pdf = await save('pdf');
      const chartPages = run('pdftotext', ['-f', '2', pdf.path, '-']).replace(/\u2212/g, '-').replace(/\s+/g, ' ');
      charted.forEach((letter, index) => {
        for (const text of chartTexts(cells[letter], language, letter === 'E')) {
          assert.ok(chartPages.includes(` ${text.replace(/\s+/g, ' ')} `), `${language} chart ${index + 1}: "${text}" missing in:\n${chartPages}`);
        }
      });
      // The chart that cannot be drawn is named, with its reason, by every file.
      for (const file of [xlsx, word, pdf]) assert.ok(file.warnings.some((warning) => leftOut.test(warning)), JSON.stringify(file.warnings));

      // LibreOffice sums the standard errors and the accounts as the student wrote them.
      const summed = join(work, `${language}-sums.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, xlsx.path, summed, '5', 'B,C,D,E,F,G']);
      // LibreOffice puts a no-break space before its percent sign.
      const shownSums = (file) => officeRows(work, file, locale)[4].map((cell) => cell.replace(/\u00a0/g, ' '));
      assert.deepEqual(shownSums(summed), sums[language], `${language} XLSX sums`);
      // The CSV, saved in an interface of the document's language, reads as the same numbers
      // in LibreOffice of that language.
      await useInterface(language);
      const csv = await save('csv');
      const read = officeSheet(work, csv.path, locale, infilter);
      const csvSums = join(work, `${language}-csv-sums.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, read, csvSums, '5', 'B,C,D,E,F,G']);
      assert.deepEqual(shownSums(csvSums), sums[language], `${language} CSV sums:\n${readFileSync(csv.path, 'utf8')}`);
      assert.doesNotMatch(readFileSync(csv.path, 'utf8'), /\u2212|\(0[.,]/);
    }

    // A CSV source whose first line names its delimiter keeps its header and its identifiers.
    const source = 'sep=;\r\nMatrikelnummer;Name;Note\r\n0123456;Ada;1,3\r\n7654321;Ben;2,0\r\n';
    const imported = await app.executeAsync(
      'const [text, done] = arguments;' +
        "import('/assets/documents.js')" +
        ".then((documents) => documents.importFile(new File([text], 'noten.csv')))" +
        '.then((result) => done({ rows: result.table.sheets[0].rows }),' +
        '  (error) => done({ error: String(error && error.message) }));',
      [source],
    );
    assert.equal(imported.error, undefined, imported.error);
    assert.deepEqual(imported.rows.map((row) => row.map((cell) => cell.value)), [
      ['Matrikelnummer', 'Name', 'Note'],
      ['0123456', 'Ada', 1.3],
      ['7654321', 'Ben', 2],
    ]);
  });
  test('every column of a source or result is read one way, accounts stay negative and charts with units are drawn, in every file', { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'columns');
    mkdirSync(work);
    const write = (name, base64) => {
      const path = join(work, name);
      writeFileSync(path, Buffer.from(base64, 'base64'));
      return path;
    };
    const sumRow = (file, locale, row, columns) => {
      const summed = file.replace(/\.xlsx$/, '-sums.xlsx');
      run(PYTHON, ['-c', ADD_SUMS, file, summed, String(row), columns]);
      // LibreOffice puts a no-break space before its percent sign.
      return officeRows(work, summed, locale).map((cells) => cells.map((cell) => cell.replace(/\u00a0/g, ' ')));
    };

    // Two sources: a comma file with quoted German decimals and a German tab file. Each is
    // imported, written as XLSX and CSV, and the CSV imported again.
    const sources = {
      comma: ['betrag.csv', 'Posten,Betrag\r\nMiete,"1.234,50"\r\nBuch,"99,90"\r\nHeft,"12,00"\r\n'],
      tab: [
        'anteile.csv',
        'Fach\tAnteil\tNote\tAufwand\tSaldo\r\n' +
          'Mathe\t35,5 %\t1,3\t(1.200)\t(1.234)\r\n' +
          'Physik\t24,5 %\t2,7\t(800)\t-20\r\n' +
          'Chemie\t40 %\t1,0\t(5.500)\t500\r\n',
      ],
    };
    const trips = {};
    for (const [key, [name, text]] of Object.entries(sources)) {
      const trip = await app.executeAsync(
        'const [text, name, done] = arguments;' +
          "Promise.all([import('/assets/documents.js'), import('/assets/documents-export.js')])" +
          '.then(async ([documents, exports]) => {' +
          '  const values = (book) => book.sheets[0].rows.map((row) => row.map((cell) => cell.value));' +
          '  const first = await documents.importFile(new File([text], name));' +
          '  const files = {};' +
          "  for (const format of ['xlsx', 'csv']) {" +
          '    const file = await exports.exportTable(first.table, format, 0);' +
          "    let binary = ''; for (const byte of file.bytes) binary += String.fromCharCode(byte);" +
          '    files[format] = btoa(binary);' +
          '  }' +
          "  const again = await documents.importFile(new File([Uint8Array.from(atob(files.csv), (c) => c.charCodeAt(0))], 'again.csv'));" +
          '  done({ values: values(first.table), warnings: first.warnings, files, again: values(again.table) });' +
          '}).catch((error) => done({ error: String(error && error.message) }));',
        [text, name],
      );
      assert.equal(trip.error, undefined, trip.error);
      // A second trip through the CSV changes nothing.
      assert.deepEqual(trip.again, trip.values, `${key}: the CSV read again`);
      trips[key] = trip;
    }
    assert.deepEqual(trips.comma.values.slice(1), [['Miete', 1234.5], ['Buch', 99.9], ['Heft', 12]]);
    assert.deepEqual(trips.tab.values.slice(1), [
      ['Mathe', 0.355, 1.3, -1200, -1234],
      ['Physik', 0.245, 2.7, -800, -20],
      ['Chemie', 0.4, 1, -5500, 500],
    ]);
    assert.deepEqual([...trips.comma.warnings, ...trips.tab.warnings], []);
    const commaRows = sumRow(write('betrag.xlsx', trips.comma.files.xlsx), 'de_DE.UTF-8', 5, 'B');
    assert.deepEqual(commaRows.map((row) => row[1]), ['Betrag', '1.234,50', '99,90', '12,00', '1346,4']);
    const tabRows = sumRow(write('anteile.xlsx', trips.tab.files.xlsx), 'de_DE.UTF-8', 5, 'B,C,D,E');
    assert.deepEqual(tabRows.slice(1), [
      ['Mathe', '35,5 %', '1,3', '(1.200)', '(1.234)'],
      ['Physik', '24,5 %', '2,7', '(800)', '-20'],
      ['Chemie', '40 %', '1,0', '(5.500)', '500'],
      ['', '100,00 %', '5', '-7500', '-754'],
    ]);

    // Two results, German and English: the same columns in every file.
    const expected = {
      B: [-1200, -800, -5500],
      C: [-1234, -20, 500],
      D: [1234.5, 987.25, 12345],
      E: [1234.5, 980, 12000],
      F: [1.3, 2.7, 1],
    };
    const units = [12, 12.5, 13, -3, 37.5, -1.5, 12, 3.5, 25];
    const cases = [
      ['de', 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031', ['', '-7500', '-754', '14566,75', '14214,5', '5']],
      ['en', 'en_US.UTF-8', 'CSV:44,34,76,1,,1033', ['', '-7500', '-754', '14566.75', '14214.5', '5']],
    ];
    for (const [language, locale, infilter, sums] of cases) {
      const result = accountsResult(language);
      const save = async (format) => {
        const file = await pageExport(app, result, format);
        assert.equal(file.error, undefined, file.error);
        return { path: write(`accounts-${language}.${format}`, file.bytes), warnings: file.warnings ?? [] };
      };
      const xlsx = await save('xlsx');
      const numbers = JSON.parse(run(PYTHON, ['-c', SHEET_NUMBERS, xlsx.path]));
      assert.deepEqual(Object.fromEntries(Object.keys(expected).map((letter) => [letter, numbers[letter]])), expected, `${language} cells`);
      // The expense chart refers to the table's column; the unit chart draws its numbers.
      const xlsxCharts = JSON.parse(run(PYTHON, ['-c', CHART_CACHES, xlsx.path, 'xl/charts']));
      assert.deepEqual(xlsxCharts, [expected.B, units], `${language} XLSX charts`);
      const word = await save('docx');
      assert.deepEqual(JSON.parse(run(PYTHON, ['-c', CHART_CACHES, word.path, 'word/charts'])), xlsxCharts, `${language} Word charts`);
      const pdf = await save('pdf');
      const chartPage = run('pdftotext', ['-f', '2', pdf.path, '-']).replace(/\u2212/g, '-').replace(/\s+/g, ' ');
      for (const text of [...chartTexts(expected.B, language, false), ...chartTexts(units, language, false)]) {
        assert.ok(chartPage.includes(` ${text} `), `${language}: "${text}" missing in:\n${chartPage}`);
      }
      // No chart is left out of any file.
      for (const file of [xlsx, word, pdf]) assert.deepEqual(file.warnings, [], `${language} ${file.path}`);

      // LibreOffice shows the accounts in their parentheses and sums what the student means.
      const shown = sumRow(xlsx.path, locale, 5, 'B,C,D,E,F');
      // (The unit chart's data stands beside the table, after an empty column.)
      assert.deepEqual(shown[4].slice(0, 6), sums, `${language} XLSX sums`);
      const group = language === 'de' ? '.' : ',';
      assert.deepEqual(
        shown.slice(1, 4).map((row) => row.slice(1, 3)),
        [[`(1${group}200)`, `(1${group}234)`], ['(800)', '-20'], [`(5${group}500)`, '500']],
        `${language} accounts shown`,
      );
      // The CSV keeps every sign; LibreOffice of the interface's language reads the same sums.
      await useInterface(language);
      const csv = await save('csv');
      const csvText = readFileSync(csv.path, 'utf8');
      for (const sign of ['(800)', '-20']) assert.ok(csvText.includes(sign), csvText);
      const read = officeSheet(work, csv.path, locale, infilter);
      assert.deepEqual(sumRow(read, locale, 5, 'B,C,D,E,F')[4].slice(0, 6), sums, `${language} CSV sums:\n${csvText}`);
    }
  });
});
