// The result files' numbers read back by LibreOffice, part three (see result-files and
// result-sheets): CSV and spreadsheet sources are written again as CSV and XLSX that LibreOffice
// reads as the same numbers, in German and English. Files of their own, so that each stays well
// inside the time a test file is given on a loaded two-core machine.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { reloadPage, type } from './page-actions.mjs';
import {
  ADD_SUMS,
  PYTHON,
  SPREADSHEET_SOURCE,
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

  test('a German tab CSV and a spreadsheet source are written again as CSV and XLSX that LibreOffice reads as the same numbers', { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'sources');
    mkdirSync(work);
    // Imports a source in the page and writes it again as XLSX and CSV.
    const trip = async (bytes, name) => {
      const result = await app.executeAsync(
        'const [data, name, done] = arguments;' +
          "Promise.all([import('/assets/documents.js'), import('/assets/documents-export.js')])" +
          '.then(async ([documents, exports]) => {' +
          '  const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
          '  const first = await documents.importFile(new File([bytes], name));' +
          '  const files = {};' +
          "  for (const format of ['xlsx', 'csv']) {" +
          '    const file = await exports.exportTable(first.table, format, 0);' +
          "    let binary = ''; for (const byte of file.bytes) binary += String.fromCharCode(byte);" +
          '    files[format] = btoa(binary);' +
          '  }' +
          '  done({ values: first.table.sheets[0].rows.map((row) => row.map((cell) => cell.type === "formula" ? cell.cached?.value : cell.value)), files });' +
          '}).catch((error) => done({ error: String(error && error.message) }));',
        [Buffer.from(bytes).toString('base64'), name],
      );
      assert.equal(result.error, undefined, result.error);
      const write = (format, suffix) => {
        const path = join(work, `${name.replace(/\.\w+$/, '')}-${suffix}.${format}`);
        writeFileSync(path, Buffer.from(result.files[format], 'base64'));
        return path;
      };
      return { values: result.values, write };
    };
    // LibreOffice's reading of a file with a row of =SUM under rows 2 to 4: the cells as shown.
    const summed = (xlsx, locale, columns) => {
      const target = xlsx.replace(/\.xlsx$/, `-sums-${locale.slice(0, 2)}.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, xlsx, target, '5', columns]);
      return officeRows(work, target, locale).map((cells) => cells.map((cell) => cell.replace(/\u00a0/g, ' ')));
    };
    const GERMAN_CSV = 'CSV:9,34,76,1,,1031';

    // A German tab file: a bank's minus after the amount, a minus after the currency sign, a
    // blank after a tab, and amounts of thousands that only the German interface decides.
    await useInterface('de');
    const tab = await trip(
      'Posten\tBetrag\tAnteil\tMenge\r\n' +
        'Miete\t1.234,56-\t12,5 %\t1.234\r\n' +
        'Buch\t€ -12,00\t 40 %\t2.500\r\n' +
        'Gebühr\tCHF -62,30\t47,5 %\t500\r\n',
      'konto.csv',
    );
    assert.deepEqual(tab.values.slice(1), [
      ['Miete', -1234.56, 0.125, 1234],
      ['Buch', -12, 0.4, 2500],
      ['Gebühr', -62.3, 0.475, 500],
    ]);
    const tabCsv = tab.write('csv', 'de');
    // Written again in German: decimal commas, the file's tab, no thousands groups.
    assert.deepEqual(readFileSync(tabCsv, 'utf8').split('\r\n'), [
      '\ufeffPosten\tBetrag\tAnteil\tMenge',
      'Miete\t-1234,56\t12,5 %\t1234',
      'Buch\t€ -12,00\t40 %\t2500',
      'Gebühr\t-62,30\t47,5 %\t500',
      '',
    ]);
    const tabSums = [['', '-1308,86', '100,00 %', '4234']];
    assert.deepEqual(summed(officeSheet(work, tabCsv, 'de_DE.UTF-8', GERMAN_CSV), 'de_DE.UTF-8', 'B,C,D').slice(4), tabSums, readFileSync(tabCsv, 'utf8'));
    // Its XLSX shows every amount as written, and LibreOffice sums them alike.
    const tabXlsx = tab.write('xlsx', 'de');
    assert.deepEqual(summed(tabXlsx, 'de_DE.UTF-8', 'B,C,D').slice(1), [
      ['Miete', '1.234,56-', '12,5 %', '1.234'],
      ['Buch', '€ -12,00', '40 %', '2.500'],
      ['Gebühr', 'CHF -62,30', '47,5 %', '500'],
      ...tabSums,
    ]);

    // A spreadsheet with percent, franc and euro formats, written again in a German and an
    // English interface: a percentage stays a percentage, an amount an amount.
    const source = join(work, 'budget.xlsx');
    run(PYTHON, ['-c', SPREADSHEET_SOURCE, source]);
    const spreadsheet = {};
    for (const [language, locale, infilter] of [
      ['de', 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031'],
      ['en', 'en_US.UTF-8', 'CSV:44,34,76,1,,1033'],
    ]) {
      await useInterface(language);
      const book = await trip(readFileSync(source), 'budget.xlsx');
      assert.deepEqual(book.values.slice(1), [
        ['Miete', 0.125, 1234.5, -12],
        ['Essen', 0.4, 980, 20.25],
        ['Buch', 0.475, 12.3, -0.5],
      ]);
      const csv = book.write('csv', language);
      spreadsheet[language] = {
        csv: readFileSync(csv, 'utf8').split('\r\n').slice(1, 3),
        read: summed(officeSheet(work, csv, locale, infilter), locale, 'B,C,D'),
        xlsx: book.write('xlsx', language),
      };
    }
    assert.deepEqual(spreadsheet.de.csv, ['Miete;12,5%;1234,50;-12,00 €', 'Essen;40,0%;980,00;20,25 €']);
    assert.deepEqual(spreadsheet.en.csv, ['Miete,12.5%,1234.50,-12.00', 'Essen,40.0%,980.00,20.25']);
    // LibreOffice reads every cell of both as a number (and shows them in its own style).
    assert.deepEqual(spreadsheet.de.read.slice(1), [
      ['Miete', '12,50 %', '1234,5', '-12'],
      ['Essen', '40,00 %', '980', '20,25'],
      ['Buch', '47,50 %', '12,3', '-0,5'],
      ['', '100,00 %', '2226,8', '7,75'],
    ]);
    assert.deepEqual(spreadsheet.en.read.slice(1), [
      ['Miete', '12.50%', '1234.5', '-12'],
      ['Essen', '40.00%', '980', '20.25'],
      ['Buch', '47.50%', '12.3', '-0.5'],
      ['', '100.00%', '2226.8', '7.75'],
    ]);
    // The XLSX keeps the formats: LibreOffice shows percentages and amounts in its language, and
    // sums them.
    assert.deepEqual(summed(spreadsheet.de.xlsx, 'de_DE.UTF-8', 'B,C,D').slice(1), [
      ['Miete', '12,5%', 'CHF 1.234,50', '-12,00 €'],
      ['Essen', '40,0%', 'CHF 980,00', '20,25 €'],
      ['Buch', '47,5%', 'CHF 12,30', '-0,50 €'],
      ['', '100,00 %', '2226,8', '7,75'],
    ]);
    assert.deepEqual(summed(spreadsheet.en.xlsx, 'en_US.UTF-8', 'B,C,D').slice(1), [
      ['Miete', '12.5%', 'CHF 1,234.50', '-12.00 €'],
      ['Essen', '40.0%', 'CHF 980.00', '20.25 €'],
      ['Buch', '47.5%', 'CHF 12.30', '-0.50 €'],
      ['', '100.00%', '2226.8', '7.75'],
    ]);
    await reloadPage(app, 'localStorage.removeItem("tavro.language")');
  });
});
