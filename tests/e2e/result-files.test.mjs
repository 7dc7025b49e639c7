// Saving results in the real program: the page's file names pass the native save's name rule,
// and a student who converted a Word file saves the result through the save dialog (the notice
// names the file chosen there), changes the original on disk, saves over it again and is offered
// a copy named with "-Tavro" instead. A long title in a script of three bytes per character still
// leaves room for the copy's name.
// The GTK file dialogs are answered with xdotool, as a student would answer them.
// A German and an English result's tables leave the page's worker with their numbers as numbers:
// LibreOffice shows the XLSX and CSV cells as written and sums each measured column, pdftotext
// reads the PDF's cells as written, and another Markdown reader shows the cells as typed.
import assert from 'node:assert/strict';
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { appendFile } from 'node:fs/promises';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { click, pageExport, reloadPage, screenshot, type, waitFor } from './page-actions.mjs';
import { dialog, exists, gone, SAVE_DIALOG, saveAs } from './save-dialog.mjs';
import { screenshot as screenShot, sleep, waitFor as waitUntil, xdotool } from './x11.mjs';
import {
  ADD_SUMS,
  ENGLISH,
  ENGLISH_SIGNS,
  FIXTURE,
  GERMAN,
  GERMAN_SIGNS,
  OPEN_DIALOG,
  PYTHON,
  SAVE_WORD,
  SHEET_FORMATS,
  chart,
  clickButton,
  column,
  hasTools,
  isOurWordFile,
  officeRows,
  resultFilesSession,
  run,
  running,
  sheetTypes,
} from './result-files-tools.mjs';

describe('result files', () => {
  const session = resultFilesSession();
  const { useInterface } = session;
  let app;
  let folder;
  before(() => ({ app, folder } = session));

  test('result file names pass the native save name rule', async () => {
    const titles = [
      'a'.repeat(200),
      '////',
      '漢'.repeat(70),
      '.NET',
      `${'a'.repeat(79)}👍b`,
      `${'a'.repeat(79)}👩‍🔬b`,
      'Kapitel 3: Zellen/Gewebe?',
      `${'Protokoll '.repeat(30)}\u202egpj.exe`,
    ];
    // The names the page gives and the names the worker offers, both for every title.
    const names = await app.executeAsync(
      'const [titles, done] = arguments;' +
        "import('/assets/documents-export.js')" +
        '.then((m) => done(titles.flatMap((title) =>' +
        "  [m.resultFileName(title, 'pdf'), m.exportFileName(title, 'pdf')])))" +
        '.catch((e) => done(String(e)));',
      [titles],
    );
    assert.ok(Array.isArray(names), String(names));
    // Neither keeps an invisible format character such as the right-to-left override.
    for (const name of names) assert.doesNotMatch(name, /(?![\u200c\u200d])\p{Cf}/u, name);
    // With a token that cannot be checked, save_export stops before its dialog: a name it
    // accepts comes back refused for the token, a name it refuses for the name.
    const refusal = async (name) =>
      (await app.invoke('save_export', { name, bytes: 'QQ==', expectedOrigin: 'kein-token' }))
        .rejected?.code;
    for (const name of names) {
      assert.ok(
        ['SOURCE_ORIGIN_INVALID', 'KEYCHAIN_UNAVAILABLE'].includes(await refusal(name)),
        `save_export accepts the name ${name}`,
      );
    }
    assert.equal(await refusal(`${'漢'.repeat(60)}.pdf`), 'EXPORT_NAME', 'the rule is the byte limit');
  });

  test('a converted Word file is saved, and over a changed original a copy is offered', async () => {
    const original = join(folder, 'lernzettel.docx');
    copyFileSync(FIXTURE, original);

    await click(app, '.ask-field__actions > button.button-quiet');
    const picker = await dialog(OPEN_DIALOG, 'file');
    await xdotool('key', '--clearmodifiers', 'ctrl+l');
    await sleep(200);
    await xdotool('type', '--delay', '20', original);
    await sleep(500);
    await screenShot('result-files-00-open-dialog');
    // As in the save dialog, a first Return may only take the offered completion.
    for (let i = 0; i < 3 && (await exists(picker)); ++i) {
      await xdotool('key', 'Return');
      await sleep(800);
    }
    await waitFor(
      app,
      "return [...document.querySelectorAll('.source-chip__name')]" +
        ".some((n) => n.textContent === 'lernzettel.docx');",
      { what: 'the Word file as a source', timeoutMs: 30_000 },
    );

    await type(app, '.ask-field__text', 'Konvertiere das in Word\uE007');
    await waitFor(app, `return document.querySelector('${SAVE_WORD}');`, {
      what: 'the save buttons of the converted result',
      timeoutMs: 60_000,
    });
    await waitFor(app, "return !document.querySelector('[data-run-active]');", { what: 'the run ending' });
    await screenshot(app, 'result-files-01-result');

    // First save: a new file next to the original.
    await click(app, SAVE_WORD);
    let save = await dialog(SAVE_DIALOG, 'save');
    await screenShot('result-files-02-save-dialog');
    const first = join(folder, 'Ergebnis.docx');
    await saveAs(save, first);
    await gone(save);
    await waitUntil(() => existsSync(first), { what: 'the saved result' });
    assert.ok(isOurWordFile(first), 'the saved file is the Word result');
    // The notice names the file the student chose in the dialog, not the one offered.
    const notice = await waitFor(app, "return document.querySelector('.toast span')?.textContent;", {
      what: 'the saved notice',
    });
    assert.match(notice, /^(Gespeichert|Saved): Ergebnis\.docx$/);
    await screenshot(app, 'result-files-02-saved-notice');

    // The original changes on disk; saving over it is refused and a copy is offered.
    const before = readFileSync(original);
    await appendFile(original, Buffer.from('geändert'));
    const changed = readFileSync(original);
    assert.notDeepEqual(changed, before);
    await click(app, SAVE_WORD);
    save = await dialog(SAVE_DIALOG, 'save');
    await saveAs(save, original);
    await gone(save);
    const title = await waitFor(
      app,
      "return document.querySelector('dialog.save-conflict[open] h2')?.textContent;",
      { what: 'the conflict dialog' },
    );
    assert.match(title, /^(Originaldatei wurde verändert|The original file was changed)$/);
    assert.deepEqual(readFileSync(original), changed, 'the changed original is untouched');
    await screenshot(app, 'result-files-03-conflict');

    await click(app, 'dialog.save-conflict .button-primary');
    save = await dialog(SAVE_DIALOG, 'save');
    await screenShot('result-files-04-copy-dialog');
    await saveAs(save, folder, { keepName: true });
    await gone(save);
    const copy = join(folder, 'lernzettel-Tavro.docx');
    await waitUntil(() => existsSync(copy), { what: 'the copy named with -Tavro' });
    assert.ok(isOurWordFile(copy));
    await waitFor(app, "return !document.querySelector('dialog.save-conflict');", {
      what: 'the dialog closed',
    });
    assert.match(
      await app.execute("return document.querySelector('.toast span')?.textContent;"),
      /^(Gespeichert|Saved): lernzettel-Tavro\.docx$/,
    );
    await screenshot(app, 'result-files-05-copy-saved');
    assert.deepEqual(readFileSync(original), changed);
  });

  test('a copy of a result with a long Chinese title is saved over a changed original', async () => {
    // The converted result of the test before, its original changed on disk: retitled
    // with 300 characters (the field keeps its limit of 240).
    const original = join(folder, 'lernzettel.docx');
    await appendFile(original, Buffer.from('noch einmal'));
    await clickButton(app, ['Bearbeiten', 'Edit']);
    await waitFor(app, "return document.querySelector('#editor-title-field') !== null;", {
      what: 'the editor',
    });
    await type(app, '#editor-title-field', `\uE009a\uE009${'学习笔记'.repeat(75)}\uE004`);
    await waitFor(
      app,
      "return document.querySelector('#editor-title-field').value.length === 240;",
      { what: 'the long title' },
    );
    await clickButton(app, ['Fertig', 'Done']);
    await waitFor(app, `return document.querySelector('${SAVE_WORD}');`, {
      what: 'the save buttons',
    });

    const before = readFileSync(original);
    await click(app, SAVE_WORD);
    let save = await dialog(SAVE_DIALOG, 'save');
    await saveAs(save, original);
    await gone(save);
    await waitFor(app, "return document.querySelector('dialog.save-conflict[open]') !== null;", {
      what: 'the conflict dialog',
    });
    assert.deepEqual(readFileSync(original), before, 'the changed original is untouched');
    await click(app, 'dialog.save-conflict .button-primary');
    save = await dialog(SAVE_DIALOG, 'save for the copy');
    await saveAs(save, folder, { keepName: true });
    await gone(save);
    const copy = await waitUntil(
      () => readdirSync(folder).find((name) => name.startsWith('学习') && name.endsWith('-Tavro.docx')),
      { what: 'the copy of the long title' },
    );
    assert.ok(Buffer.byteLength(copy) <= 180, copy);
    assert.ok(isOurWordFile(join(folder, copy)));
    await waitFor(app, "return !document.querySelector('dialog.save-conflict');", {
      what: 'the dialog closed',
    });
    await screenshot(app, 'result-files-06-long-title-copy-saved');
  });

  test("a German and an English result's table numbers stay numbers in every file", { skip: !hasTools && 'LibreOffice, pdftotext or Python is missing' }, async () => {
    const work = join(folder, 'tables');
    mkdirSync(work);
    const save = async (result, format) => {
      const file = await pageExport(app, result, format);
      assert.equal(file.error, undefined, file.error);
      // Plain names: LibreOffice without the German locale installed cannot open "Städte".
      const name = new Map([[GERMAN, 'de'], [ENGLISH, 'en'], [GERMAN_SIGNS, 'de-signs'], [ENGLISH_SIGNS, 'en-signs']]);
      const path = join(work, `${name.get(result)}.${format}`);
      writeFileSync(path, Buffer.from(file.bytes, 'base64'));
      return { path, warnings: file.warnings };
    };

    // The German XLSX: numbers where numbers were written, identifiers and starred values as
    // text, and a =SUM under every column that LibreOffice computes from the cells.
    const germanXlsx = await save(GERMAN, 'xlsx');
    const types = sheetTypes(germanXlsx.path);
    assert.deepEqual(
      ['B2', 'C2', 'D2', 'E2', 'F2', 'G2', 'H2', 'I2', 'J2'].map((cell) => [cell, types[cell] === 'n']),
      [['B2', false], ['C2', true], ['D2', true], ['E2', true], ['F2', true], ['G2', false], ['H2', false], ['I2', true], ['J2', true]],
    );
    const germanSums = join(work, 'de-sums.xlsx');
    run(PYTHON, ['-c', ADD_SUMS, germanXlsx.path, germanSums, '5', 'B,C,D,E,F,I']);
    const german = officeRows(work, germanSums, 'de_DE.UTF-8');
    assert.deepEqual(german.slice(1, 5), [
      ['Dresden', '01067', '15234', '35000', '-3,2', '83.200', '0,001**', '2*3', '0,125', '-3%'],
      ['Berlin', '10115', '48120', '42000', '1,5', '12.500', '0,0001***', '[1]', '1,250', '12,25 %'],
      ['Köln', '50667', '61877', '51000', '-0,8', '41.000', '0,03*', 'a\\b', '10,500', '–'],
      ['', '0', '125231', '128000', '-2,5', '136700', '', '', '11,875', ''],
    ]);

    // The German CSV in a German interface: ";", decimal commas, nothing protected; LibreOffice
    // reads the same numbers. Every number of a column in one form, without thousands groups.
    await useInterface('de');
    const germanCsv = await save(GERMAN, 'csv');
    assert.deepEqual(germanCsv.warnings, []);
    assert.deepEqual(readFileSync(germanCsv.path, 'utf8').split('\r\n'), [
      '\ufeffOrt;PLZ;Einwohner;Einkommen;Änderung;Umsatz;p-Wert;Ausdruck;Dicke;Trend',
      'Dresden;01067;15234;35000;-3,2;83200;0,001**;2*3;0,125;-3%',
      'Berlin;10115;48120;42000;1,5;12500;0,0001***;[1];1,250;12,25 %',
      'Köln;50667;61877;51000;-0,8;41000;0,03*;a\\b;10,5;–',
      '',
    ]);
    const csvBook = officeRows(work, germanCsv.path, 'de_DE.UTF-8', 'CSV:59,34,76,1,,1031');
    assert.deepEqual(csvBook.slice(1).map((row) => [row[2], row[4], row[5], row[8]]), [
      ['15234', '-3,2', '83200', '0,125'],
      ['48120', '1,5', '12500', '1,25'],
      ['61877', '-0,8', '41000', '10,5'],
    ]);
    const germanSignsCsv = readFileSync((await save(GERMAN_SIGNS, 'csv')).path, 'utf8').split('\r\n');
    assert.equal(germanSignsCsv[1], '1;+1,5;(1234);12,5 %;1234,50 €;2,5;1200;01067');
    assert.equal(germanSignsCsv[2], '2;-3,2;500;40 %;€ 12;1,5;3400;10115');

    // The German PDF: every cell as written, "-3%" without spaces put into it, the citation
    // after 83.200 still there.
    const germanPdf = await save(GERMAN, 'pdf');
    const pdfText = run('pdftotext', [germanPdf.path, '-']).replace(/\s+/g, ' ');
    for (const cell of ['01067', '−3,2', '83.200', '0,001**', '0,0001***', '2*3', '[1]', 'a\\b', '0,03*', '0.125', '-3%', '12,25 %']) {
      assert.ok(pdfText.includes(cell), `"${cell}" missing in:\n${pdfText}`);
    }
    assert.doesNotMatch(pdfText, /-3\s+%|[\u2007\u2008]/);
    assert.match(pdfText, /Statistisches Jahrbuch/);

    // The Word file: the cells as written, the cited number with its citation.
    const germanWord = await save(GERMAN, 'docx');
    run(
      'soffice',
      [
        `-env:UserInstallation=file://${join(work, 'profile')}`,
        '--headless',
        '--norestore',
        '--convert-to',
        'txt:Text (encoded):UTF8',
        '--outdir',
        work,
        germanWord.path,
      ],
      { env: { ...process.env, LC_ALL: 'de_DE.UTF-8', LANG: 'de_DE.UTF-8' } },
    );
    const wordText = readFileSync(germanWord.path.replace(/\.docx$/, '.txt'), 'utf8').replace(/\s+/g, ' ');
    for (const cell of ['−3,2', '83.200', '0,001**', '0,0001***', '2*3', '[1]', 'a\\b', '0,03*', '-3%']) {
      assert.ok(wordText.includes(cell), `"${cell}" missing in:\n${wordText}`);
    }
    assert.match(wordText, /Statistisches Jahrbuch/);

    // The Markdown file: the cells as the editor holds them, which another reader shows as typed.
    const markdown = await save(GERMAN, 'md');
    const text = readFileSync(markdown.path, 'utf8');
    assert.ok(text.includes('| 0,001** | 2\\*3 | 0.125 |'), text);
    assert.ok(text.includes('| 0,03\\* | a\\\\b | 10.5 |'), text);
    const html = run(PYTHON, [
      '-c',
      'import sys, markdown; print(markdown.markdown(open(sys.argv[1], encoding="utf-8").read(), extensions=["tables"]))',
      markdown.path,
    ]);
    const cells = [...html.matchAll(/<td>(.*?)<\/td>/g)].map(([, cell]) => cell);
    for (const typed of ['2*3', '[1]', 'a\\b', '0,03*', '0,001**', '0,0001***']) {
      assert.ok(cells.includes(typed), `"${typed}" not shown in: ${cells.join(' | ')}`);
    }

    // The English XLSX: thousands commas and a lone measurement as numbers, shown as written.
    const englishXlsx = await save(ENGLISH, 'xlsx');
    const englishSums = join(work, 'en-sums.xlsx');
    run(PYTHON, ['-c', ADD_SUMS, englishXlsx.path, englishSums, '5', 'B,C,D,E,F']);
    const english = officeRows(work, englishSums, 'en_US.UTF-8');
    assert.deepEqual(english.slice(1, 5), [
      ['Boston', '35,000', '1,234.50', '-3.2', '1234567890', '02108'],
      ['Denver', '42,000', '2,345.75', '1.5', '', '80202'],
      ['Chicago', '51,000', '99.25', '-0.8', '', '60601'],
      ['', '128000', '3679.5', '-2.5', '1234567890', '0'],
    ]);

    // The English CSV in an English interface: "," and decimal points; LibreOffice reads the
    // numbers.
    await useInterface('en');
    const englishCsv = await save(ENGLISH, 'csv');
    assert.deepEqual(readFileSync(englishCsv.path, 'utf8').split('\r\n'), [
      '\ufeffCity,Income,Price,Change,Measurement,Zip',
      'Boston,35000,1234.50,-3.2,1234567890,02108',
      'Denver,42000,2345.75,1.5,,80202',
      'Chicago,51000,99.25,-0.8,,60601',
      '',
    ]);
    const englishBook = officeRows(work, englishCsv.path, 'en_US.UTF-8', 'CSV:44,34,76,1,,1033');
    assert.deepEqual(englishBook.slice(1).map((row) => row.slice(1, 4)), [
      ['35000', '1234.5', '-3.2'],
      ['42000', '2345.75', '1.5'],
      ['51000', '99.25', '-0.8'],
    ]);
    const englishSignsCsv = readFileSync((await save(ENGLISH_SIGNS, 'csv')).path, 'utf8').split('\r\n');
    assert.equal(englishSignsCsv[2], '2,-1,2400,3.5,340,2300,40%,-$3,80202,+44 20 7946 0958');

    // Signed changes, parenthesised negatives, percentages and amounts, counts under headers
    // that also name phones or numbers, and a running number: numbers shown as written, which
    // =SUM adds; the identifiers beside them stay text.
    const signs = [
      [GERMAN_SIGNS, 'de_DE.UTF-8', ['A', 'B', 'C', 'D', 'E', 'F', 'G'], ['H']],
      [ENGLISH_SIGNS, 'en_US.UTF-8', ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'], ['I', 'J']],
    ];
    const shown = {};
    for (const [result, locale, measured, identifiers] of signs) {
      const language = locale.slice(0, 2);
      const file = await save(result, 'xlsx');
      const types = sheetTypes(file.path);
      for (const column of measured) {
        for (let row = 2; row <= 4; row += 1) assert.equal(types[`${column}${row}`], 'n', `${language} ${column}${row}`);
      }
      for (const column of identifiers) assert.equal(types[`${column}2`], 's', `${language} ${column}2`);
      const sums = join(work, `${language}-signs-sums.xlsx`);
      run(PYTHON, ['-c', ADD_SUMS, file.path, sums, '12', measured.join(',')]);
      const rows = officeRows(work, sums, locale);
      // Every cell shows what was written (LibreOffice writes the typographic minus as "-").
      const table = result.blocks.find((block) => block.type === 'table');
      assert.deepEqual(rows.slice(0, 11), [table.headers, ...table.rows].map((row) => row.map((cell) => cell.replace('\u2212', '-'))));
      shown[language] = { rows, formats: JSON.parse(run(PYTHON, ['-c', SHEET_FORMATS, file.path])), file };
    }
    assert.deepEqual(shown.de.rows[11], ['55', '-1,7', '-754', '1', '1250,49', '8', '10200', '']);
    assert.deepEqual(shown.en.rows[11], ['55', '5', '7200', '7.5', '359', '6900', '1', '1243.5', '', '']);
    // The number formats in the file: each number shown as written.
    const formats = (language, cells) => cells.map((cell) => [cell, shown[language].formats[cell]]);
    assert.deepEqual(
      formats('de', ['A2', 'A11', 'B2', 'B3', 'B4', 'C2', 'C3', 'C4', 'D2', 'D3', 'E2', 'E3', 'F2', 'G2']),
      [
        ['A2', '0'], ['A11', '0'],
        ['B2', '+0.0;-0.0;+0.0'], ['B3', '0.0'], ['B4', '0.0;-0.0;0'],
        ['C2', '#,##0;(#,##0)'], ['C3', '0'], ['C4', '0;(0)'],
        ['D2', '0.0" "%;-0.0" "%'], ['D3', '0" "%;-0" "%'],
        ['E2', '#,##0.00" €"'], ['E3', '"€ "0'],
        ['F2', '0.0'], ['G2', '0'],
      ],
    );
    assert.deepEqual(
      formats('en', ['B2', 'B3', 'D2', 'G2', 'G3', 'H2', 'H3', 'H4']),
      [
        ['B2', '+0;-0;+0'], ['B3', '0'], ['D2', '0.0'],
        ['G2', '0.0%;-0.0%'], ['G3', '0%;-0%'],
        ['H2', '"$"#,##0.00'], ['H3', '"$"0'], ['H4', '"$"0'],
      ],
    );
    // The German charts refer to the table's own columns: nothing is written beside it.
    const parts = run(PYTHON, [
      '-c',
      'import sys, zipfile; b = zipfile.ZipFile(sys.argv[1]); print("\\n".join(b.read(f"xl/charts/chart{n}.xml").decode() for n in (1, 2)))',
      shown.de.file.path,
    ]);
    assert.ok(parts.includes("<c:f>'Haushalt'!$D$2:$D$4</c:f>"), 'the share chart refers to the column');
    assert.ok(parts.includes("<c:f>'Haushalt'!$G$2:$G$4</c:f>"), 'the count chart refers to the column');
    assert.deepEqual(Object.keys(sheetTypes(shown.de.file.path)).filter((cell) => /^[I-Z]\d+$/.test(cell)), []);

    // The CSV repeats each cell as written.

    // The German PDF exported while the interface is English: its chart's numbers are German.
    await useInterface('en');
    try {
      assert.equal(await app.execute('return document.documentElement.lang;'), 'en');
      const signsPdf = await save(GERMAN_SIGNS, 'pdf');
      const text = run('pdftotext', [signsPdf.path, '-']).replace(/\s+/g, ' ');
      for (const cell of ['+1,5', '(1.234)', '12,5 %', '1.234,50 €', '€ 12', '5.600', '3.400', '4.000']) {
        assert.ok(text.includes(cell), `"${cell}" missing in:\n${text}`);
      }
      assert.doesNotMatch(text, /\b(?:1|3|5),[246]00\b|47\.5/);
    } finally {
      await reloadPage(app, 'localStorage.removeItem("tavro.language")');
    }
  });
});
