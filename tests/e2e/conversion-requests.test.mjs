// A student asks to convert in the real program, as students ask: naming one file of three
// converts that file alone, titled after it, without any AI set up; "both files" converts both;
// "aus der CSV eine Excel-Tabelle" makes an Excel file. Then, with a stand-in AI, a format the
// student named stays although the AI creates the document in another, and a presentation asked
// for comes as a Word file that says so. Every file is saved through the save dialog and read back
// by programs no one here wrote: pdftotext and qpdf for PDFs, LibreOffice for Word and Excel.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  click,
  connectOllama,
  dropFile,
  endWithOllama,
  hasTool,
  reloadPage,
  saveShownResult,
  screenshot,
  shownResult,
  skipIntroductionIfShown,
  sourceShown,
  startWithOllama,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { FIXTURES, officeRows } from './result-files-tools.mjs';
import { dialog, gone, SAVE_DIALOG, saveAs } from './save-dialog.mjs';
import { waitFor as waitUntil } from './x11.mjs';

const WORD_MIME = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document';
const hasReaders = hasTool('pdftotext') && hasTool('qpdf') && hasTool('soffice');
const fixture = (name) => readFileSync(join(FIXTURES, name));

// The stand-in AI: asked for an overview as Excel it first creates a Word document, then writes
// a table; asked for a presentation it writes a document. `log` records what it was given.
function answer(log) {
  return ({ messages, input }) => {
    log.push(input);
    const told = messages.find((message) => message.role === 'tool');
    if (input.startsWith('Make an overview of the dates')) {
      if (told === undefined)
        return {
          content: '',
          tool_calls: [{ function: { name: 'create_document', arguments: { format: 'docx' } } }],
        };
      log.push(String(told.content));
      return {
        content: '# Dates\n\n| Day | Topic |\n| --- | --- |\n| Monday | cells |\n| Tuesday | genes |',
      };
    }
    if (input.startsWith('Mach mir eine Präsentation daraus'))
      return { content: '# Zellen\n\nMitochondrien erzeugen ATP.\n\nRibosomen bauen Proteine.' };
    return { content: 'Gern.' };
  };
}

/** A Word file LibreOffice writes from a paragraph of text. */
function officeWord(paragraph) {
  const out = mkdtempSync(join(tmpdir(), 'tavro-office-word-'));
  const profile = join(out, 'profile');
  mkdirSync(profile);
  try {
    writeFileSync(join(out, 'seen.html'), `<html><body><p>${paragraph}</p></body></html>`);
    const converted = spawnSync(
      'soffice',
      [
        `-env:UserInstallation=file://${profile}`,
        '--headless',
        '--norestore',
        '--convert-to',
        'docx:MS Word 2007 XML',
        '--outdir',
        out,
        join(out, 'seen.html'),
      ],
      { encoding: 'utf8', timeout: 120_000 },
    );
    assert.ok(existsSync(join(out, 'seen.docx')), `LibreOffice wrote no Word file: ${converted.stderr}`);
    return readFileSync(join(out, 'seen.docx'));
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

/** The text LibreOffice reads from a Word file. */
function officeText(file) {
  const out = mkdtempSync(join(tmpdir(), 'tavro-office-text-'));
  const profile = join(out, 'profile');
  mkdirSync(profile);
  try {
    const converted = spawnSync(
      'soffice',
      [
        `-env:UserInstallation=file://${profile}`,
        '--headless',
        '--norestore',
        '--convert-to',
        'txt:Text (encoded):UTF8',
        '--outdir',
        out,
        file,
      ],
      { encoding: 'utf8', timeout: 120_000 },
    );
    const name = readdirSync(out).find((entry) => entry.endsWith('.txt'));
    assert.ok(name, `LibreOffice read ${file}: ${converted.stderr}`);
    return readFileSync(join(out, name), 'utf8');
  } finally {
    rmSync(out, { recursive: true, force: true });
  }
}

/** The text pdftotext reads from a PDF that qpdf finds sound. */
function pdfText(file) {
  const check = spawnSync('qpdf', ['--check', file], { encoding: 'utf8' });
  assert.equal(check.status, 0, check.stdout + check.stderr);
  return spawnSync('pdftotext', [file, '-'], { encoding: 'utf8' }).stdout;
}

describe('conversion requests', { skip: !hasReaders && 'pdftotext, qpdf or LibreOffice missing' }, () => {
  let run;
  let app;
  const log = [];

  before(async () => {
    run = await startWithOllama(answer(log), 'tavro-convert-');
    ({ app } = run);
  });
  after(() => endWithOllama(run));

  async function useLanguage(language) {
    await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [language]);
    await skipIntroductionIfShown(app);
    // The sources of earlier requests go: each test chooses its own.
    while (await app.execute("return document.querySelector('.ask-field .source-chip__remove') !== null;"))
      await click(app, '.ask-field .source-chip__remove');
  }

  async function ask(prompt) {
    await type(app, '.ask-field__text', `${prompt}\uE007`);
  }

  // The sources still chosen for the next request, once the workspace stored them so.
  const chosen = (names) =>
    waitUntil(
      async () => {
        const stored = await storedWorkspace(app);
        const selected = (stored?.sources ?? [])
          .filter((source) => source.context.selected)
          .map((source) => source.context.name);
        return JSON.stringify(selected) === JSON.stringify(names) && selected;
      },
      { timeoutMs: 20_000, what: `the chosen sources ${names.join(', ')}` },
    );

  test('a file named among three is converted alone, titled after it, without any AI', async () => {
    await useLanguage('de');
    await dropFile(app, 'notes.docx', fixture('lernzettel.docx'), WORD_MIME);
    await sourceShown(app, 'notes.docx');
    await dropFile(app, 'seen.docx', officeWord('Das Mitochondrium ist das Kraftwerk der Zelle.'), WORD_MIME);
    await sourceShown(app, 'seen.docx');
    await dropFile(app, 'meine-gliederung.md', '# Gliederung\n\nEinleitung zur Photosynthese.\n');
    await sourceShown(app, 'meine-gliederung.md');

    await ask('Konvertiere seen.docx in PDF');
    const shown = await shownResult(app, 'seen');
    await screenshot(app, 'conversion-requests-01-named-pdf');
    assert.equal(shown.format, 'pdf');
    assert.deepEqual(shown.warnings, []);
    assert.match(shown.text, /Mitochondrium/);
    assert.doesNotMatch(shown.text, /Population|Photosynthese/);
    const { path } = await saveShownResult(app, run.folder, 'seen', 'pdf');
    const text = pdfText(path);
    assert.match(text, /Mitochondrium/);
    assert.doesNotMatch(text, /Population|Photosynthese/);
    // The two files not converted are still chosen for the next request.
    await chosen(['notes.docx', 'meine-gliederung.md']);

    // A file's name holds a work word ("gliederung"): it is still a conversion of that file.
    // The next request is asked from the start page, with the files still chosen.
    await reloadPage(app);
    await skipIntroductionIfShown(app);
    await ask('Wandle meine-gliederung.md in ein Word-Dokument um');
    const word = await shownResult(app, 'meine-gliederung');
    await screenshot(app, 'conversion-requests-02-named-word');
    assert.equal(word.format, 'docx');
    assert.deepEqual(word.warnings, []);
    const saved = await saveShownResult(app, run.folder, 'meine-gliederung', 'docx');
    const read = officeText(saved.path);
    assert.match(read, /Einleitung zur Photosynthese/);
    assert.doesNotMatch(read, /Population|Mitochondrium/);
    await chosen(['notes.docx']);
    assert.deepEqual(log, [], 'no AI was asked');
  });

  test('"Convert both files to PDF" converts both, without any AI', async () => {
    await useLanguage('en');
    await dropFile(app, 'alps.md', '# Alps\n\nThe Alps are the highest range in Europe.\n');
    await sourceShown(app, 'alps.md');
    await dropFile(app, 'rain.txt', 'About a thousand millimetres of rain fall in Bern.');
    await sourceShown(app, 'rain.txt');
    await ask('Convert both files to PDF');
    // Several files make one document, titled after the first.
    const shown = await shownResult(app, 'alps');
    await screenshot(app, 'conversion-requests-03-both-pdf');
    assert.equal(shown.format, 'pdf');
    assert.deepEqual(shown.warnings, []);
    const { path, notice } = await saveShownResult(app, run.folder, 'both', 'pdf');
    assert.equal(notice, 'Saved: both.pdf');
    const text = pdfText(path).replace(/\s+/g, ' ');
    assert.match(text, /The Alps are the highest range in Europe\./);
    assert.match(text, /About a thousand millimetres of rain fall in Bern\./);
    assert.deepEqual(log, [], 'no AI was asked');
  });

  test('"Mach aus der CSV eine Excel-Tabelle" makes an Excel file of the CSV', async () => {
    await useLanguage('de');
    await dropFile(app, 'noten.csv', fixture('noten.csv'), 'text/csv');
    await sourceShown(app, 'noten.csv');
    await ask('Mach aus der CSV eine Excel-Tabelle');
    // A spreadsheet's own table is written as it is: the file is the result.
    const card = await waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "return document.querySelector('.result-card h2')?.textContent;",
      { what: 'the finished conversion', timeoutMs: 60_000 },
    );
    assert.match(card, /^noten\.xlsx/);
    await screenshot(app, 'conversion-requests-04-csv-excel');
    await click(app, '.result-card .button-primary');
    const id = await dialog(SAVE_DIALOG, 'save');
    const path = join(run.folder, 'noten.xlsx');
    await saveAs(id, path);
    await gone(id);
    await waitUntil(() => existsSync(path), { what: 'the saved Excel file' });
    const rows = officeRows(run.folder, path, 'de_DE.UTF-8');
    assert.deepEqual(rows[0], ['Fach', 'Note', 'Datum']);
    // The column's numbers share their places: 2 is shown as 2,00 beside 1,5 and 1,75.
    assert.equal(rows[1][0], 'Mathe');
    assert.match(rows[1][1], /^2(,0+)?$/);
    assert.equal(rows.length, 4);
    assert.deepEqual(log, [], 'no AI was asked');
  });

  test('the format the student names stays when the AI creates another', async () => {
    await useLanguage('en');
    await connectOllama(app);
    await dropFile(app, 'dates.txt', 'Monday: cells. Tuesday: genes.');
    await sourceShown(app, 'dates.txt');
    await ask('Make an overview of the dates as an Excel spreadsheet');
    const shown = await shownResult(app, 'Dates');
    await screenshot(app, 'conversion-requests-05-named-format');
    assert.equal(shown.format, 'xlsx');
    assert.deepEqual(shown.warnings, []);
    // The AI was told the format stays.
    assert.ok(
      log.some((entry) => entry.includes('the student asked for Excel, so it stays Excel')),
      log.join('\n'),
    );
    const { path } = await saveShownResult(app, run.folder, 'dates', 'xlsx');
    const rows = officeRows(run.folder, path, 'en_US.UTF-8');
    assert.deepEqual(rows.slice(0, 3), [
      ['Day', 'Topic'],
      ['Monday', 'cells'],
      ['Tuesday', 'genes'],
    ]);
  });

  test('a presentation asked for comes as a Word file that says so', async () => {
    await useLanguage('de');
    await dropFile(app, 'zellen.txt', 'Mitochondrien erzeugen ATP. Ribosomen bauen Proteine.');
    await sourceShown(app, 'zellen.txt');
    await ask('Mach mir eine Präsentation daraus');
    const shown = await shownResult(app, 'Zellen');
    await screenshot(app, 'conversion-requests-06-presentation');
    assert.equal(shown.format, 'docx');
    assert.deepEqual(shown.warnings, [
      'Präsentationen kann Tavro nicht erstellen – Tavro hat den Inhalt als Word-Dokument vorbereitet.',
    ]);
    const { path } = await saveShownResult(app, run.folder, 'zellen', 'docx');
    assert.match(officeText(path), /Ribosomen bauen Proteine\./);
  });
});
