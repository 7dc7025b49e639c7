// Results the AI wrote from several sources, in the real program with a stand-in AI: one cites
// only the third passage it saw (German), one the second before the first (English), and one in
// each language writes its markers every way small models do: in the title line and a heading,
// in a code block, as a bracket list and a range, repeated out of order, in a table cell, and an
// invented one. Saved as PDF, Word and Markdown through the save dialog, every citation number
// names the list entry of the source cited for its sentence (read back with pdftotext and
// LibreOffice), the preview raises the same numbers, the buttons beside it carry them, and
// neither the result nor a save notice warns about a citation.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  askWithTexts,
  endWithOllama,
  hasTool,
  passagesOf,
  saveShownResult,
  screenshot,
  shownResult,
  startWithOllama,
  storedWorkspace,
  type,
} from './page-actions.mjs';
import { waitFor as waitUntil } from './x11.mjs';

const hasReaders = hasTool('pdftotext') && hasTool('soffice');

// The sources of the cited results and the sentence the stand-in AI writes from each.
const SOURCES = {
  'ebbe.txt': ['Bei Ebbe zieht sich das Meer zurück und legt das Watt frei.', 'Bei Ebbe fällt das Watt trocken'],
  'sterne.txt': ['Die Sonne ist ein Stern wie viele andere am Himmel.', 'Die Sonne ist ein Stern'],
  'mond.txt': ['Der Mond zieht das Wasser der Meere an und erzeugt so Ebbe und Flut.', 'Das Meer folgt dem Mond'],
  'tides.txt': ['The moon pulls the water of the seas and so makes the tides.', 'The sea follows the moon'],
  'stars.txt': ['The sun is a star like many others in the sky.', 'The sun is a star'],
  'blatt.txt': ['Chlorophyll färbt die Blätter grün und fängt das Licht ein.'],
  'gletscher.txt': ['Gletscher schleifen über Jahrtausende tiefe Täler in die Alpen.'],
  'regen.txt': ['In Bern fallen im Jahr etwa tausend Millimeter Regen.'],
  'vulkane.txt': ['Vulkane speien glühende Lava aus dem Inneren der Erde.'],
  'wueste.txt': ['Die Sahara ist die größte heiße Wüste der Erde.'],
  'leaf.txt': ['Chlorophyll makes the leaves green and catches the light.'],
  'glacier.txt': ['Glaciers grind deep valleys into the Alps over thousands of years.'],
  'rain.txt': ['About a thousand millimetres of rain fall in Bern each year.'],
  'volcano.txt': ['Volcanoes spit glowing lava from deep inside the earth.'],
  'desert.txt': ['The Sahara is the largest hot desert on earth.'],
};

// A result citing in every form, in each language: its files in the order they are dropped
// (so the passages are S1 to S5), and what the AI writes. `write` gets the marker of each file
// and returns the answer with `parts`: the body's cited texts in reading order, each with the
// files it cites (the title line and the code block are not among them).
const EVERY_FORM = {
  de: {
    files: ['blatt.txt', 'gletscher.txt', 'regen.txt', 'vulkane.txt', 'wueste.txt'],
    question: 'Fasse die Quellen zur Erdkunde als PDF zusammen',
    title: 'Erdkunde',
    stem: 'erdkunde',
    write: (m) => ({
      text:
        `# Erdkunde [${m('wueste.txt')}]\n\n` +
        `\`\`\`text\nsiehe [${m('blatt.txt')}]\n\`\`\`\n\n` +
        `## Eis der Alpen [${m('gletscher.txt')}]\n\n` +
        `Chlorophyll macht Blätter grün [${m('blatt.txt')}, ${m('regen.txt')}].\n\n` +
        `Wasser und Feuer formen Landschaften [${m('gletscher.txt')}–${m('vulkane.txt').slice(1)}].\n\n` +
        `Lava glüht rot [${m('vulkane.txt')}] [${m('vulkane.txt')}] [${m('blatt.txt')}] [${m('gletscher.txt')}].\n\n` +
        `| Ort | Regen |\n|---|---|\n| Bern | tausend mm [${m('regen.txt')}] |\n\n` +
        'Erfunden ist nur dieser Satz [S9].\n',
      parts: [
        ['Eis der Alpen', ['gletscher.txt']],
        ['Chlorophyll macht Blätter grün', ['blatt.txt', 'regen.txt']],
        ['Wasser und Feuer formen Landschaften', ['gletscher.txt', 'regen.txt', 'vulkane.txt']],
        ['Lava glüht rot', ['vulkane.txt', 'vulkane.txt', 'blatt.txt', 'gletscher.txt']],
        ['tausend mm', ['regen.txt']],
        ['Erfunden ist nur dieser Satz', []],
      ],
    }),
  },
  en: {
    files: ['leaf.txt', 'glacier.txt', 'rain.txt', 'volcano.txt', 'desert.txt'],
    question: 'Summarise the sources on geography as a PDF',
    title: 'Geography',
    stem: 'geography',
    write: (m) => ({
      text:
        `# Geography [${m('desert.txt')}]\n\n` +
        `~~~\nsee [${m('leaf.txt')}]\n~~~\n\n` +
        `## Ice of the Alps [${m('glacier.txt')}]\n\n` +
        `Chlorophyll makes leaves green [${m('leaf.txt')}; ${m('rain.txt')}].\n\n` +
        `Water and fire shape landscapes [${m('glacier.txt')}-${m('volcano.txt')}].\n\n` +
        `Lava glows red [${m('volcano.txt')}] [${m('volcano.txt')}] [${m('leaf.txt')}] [${m('glacier.txt')}].\n\n` +
        `| Place | Rain |\n|---|---|\n| Bern | thousand mm [${m('rain.txt')}] |\n\n` +
        'Only this sentence is made up [S9].\n',
      parts: [
        ['Ice of the Alps', ['glacier.txt']],
        ['Chlorophyll makes leaves green', ['leaf.txt', 'rain.txt']],
        ['Water and fire shape landscapes', ['glacier.txt', 'rain.txt', 'volcano.txt']],
        ['Lava glows red', ['volcano.txt', 'volcano.txt', 'leaf.txt', 'glacier.txt']],
        ['thousand mm', ['rain.txt']],
        ['Only this sentence is made up', []],
      ],
    }),
  },
};

// Answers like Ollama with a result that cites the excerpts the page numbered for it: on the
// tides the last one only, on tides and stars the second and then the first. `cited` gets the
// passages it cited, in order, as {marker, name, sentence}; `written` gets each result in every
// form as {language, parts} (see EVERY_FORM).
function answer(cited, written) {
  return ({ input: asked }) => {
    const excerpts = passagesOf(asked).map(({ marker, name }) => ({
      marker,
      name,
      sentence: SOURCES[name]?.[1],
    }));
    let text = 'Gern.';
    if (asked.includes('Gezeiten') && excerpts.length === 3) {
      const chosen = [excerpts[2]];
      cited.push(...chosen);
      text = `# Gezeiten\n\n${chosen[0].sentence} [${chosen[0].marker}].\n\nDas gilt an jeder Küste.\n`;
    } else if (asked.includes('tides and stars') && excerpts.length === 2) {
      const chosen = [excerpts[1], excerpts[0]];
      cited.push(...chosen);
      text = `# Tides and stars\n\n${chosen.map((c) => `${c.sentence} [${c.marker}].`).join(' ')}\n`;
    } else {
      for (const [language, form] of Object.entries(EVERY_FORM)) {
        if (!asked.includes(form.question) || excerpts.length !== form.files.length) continue;
        const markers = new Map(excerpts.map(({ marker, name }) => [name, marker]));
        // The range in the answer cites the second to the fourth file: their passages follow
        // one another.
        const order = form.files.map((name) => markers.get(name));
        if (order.join() !== 'S1,S2,S3,S4,S5') throw new Error(`unexpected passages ${order}`);
        const answer = form.write((name) => markers.get(name));
        written.push({ language, parts: answer.parts });
        text = answer.text;
      }
    }
    return { content: text };
  };
}

/**
 * For every cited passage: the list entry (a source's file name) that the number printed after
 * its sentence names. `number` finds that number after the sentence, `entry` the entry's name.
 */
function attributions(text, cited, number, entry) {
  const flat = text.replace(/\s+/g, ' ');
  return cited.map(({ sentence }) => {
    const shown = number(sentence).exec(flat)?.[1];
    return { sentence, shown, entry: shown === undefined ? undefined : entry(shown).exec(flat)?.[1] };
  });
}

/**
 * For every cited text of a result in every form: the numbers printed after it and the list
 * entries (file names) they name, in the PDF's or Word file's text or the Markdown (`format`).
 */
function everyNumber(flat, parts, format) {
  return parts.map(([text]) => {
    let shown = [];
    if (format === 'md') {
      const marks = new RegExp(`${text} ((?:\\[S\\d+\\] ?)+)`).exec(flat)?.[1] ?? '';
      shown = [...marks.matchAll(/\d+/g)].map(([number]) => number);
    } else {
      const numbers = new RegExp(`${text} ?(\\d+(?: ?, ?\\d+)*)`).exec(flat)?.[1];
      shown = numbers === undefined ? [] : numbers.split(/ ?, ?/);
    }
    const entry = format === 'md' ? markedEntry : listed;
    return { text, shown, entries: shown.map((number) => entry(number).exec(flat)?.[1]) };
  });
}

const printed = (sentence) => new RegExp(`${sentence} ?(\\d+)\\.`);
const listed = (shown) => new RegExp(`\\b0?${shown} ?([\\w-]+\\.txt)`);
const marked = (sentence) => new RegExp(`${sentence} \\[S(\\d+)\\]`);
const markedEntry = (shown) => new RegExp(`\\\\\\[S${shown}\\\\\\] ([\\w-]+\\.txt)`);

describe('cited results in every file', () => {
  let run;
  let app;
  const cited = [];
  const written = [];

  before(async () => {
    run = await startWithOllama(answer(cited, written), 'tavro-cited-');
    ({ app } = run);
  });

  after(() => endWithOllama(run));

  // Asks the stand-in AI for a result from the files, saves it as PDF, Word and Markdown through
  // the save dialog and returns the passages it cited (one marker per bracket), what the result
  // view shows, the stored result and the three files' texts.
  async function citedResult({ language, files, question, title, stem }) {
    await askWithTexts(app, language, files.map((name) => [name, SOURCES[name][0]]));

    const before = cited.length;
    await type(app, '.ask-field__text', `${question}\uE007`);
    const { cites, buttons, warnings } = await shownResult(app, title);
    const shown = { cites, buttons, warnings };
    // The view shows the result before the workspace is saved with it.
    const stored = await waitUntil(
      async () => (await storedWorkspace(app))?.documents.find((d) => d.title === title),
      { timeoutMs: 20_000, what: `the stored result ${title}` },
    );
    await screenshot(app, `cited-results-1-result-${stem}`);

    const texts = {};
    for (const format of ['pdf', 'docx', 'md']) {
      const { notice } = await saveShownResult(app, run.folder, stem, format);
      // The notice would carry an export warning on a second line: there is none.
      assert.equal(notice, `${language === 'de' ? 'Gespeichert' : 'Saved'}: ${stem}.${format}`);
    }
    await screenshot(app, `cited-results-2-saved-${stem}`);
    texts.pdf = spawnSync('pdftotext', [join(run.folder, `${stem}.pdf`), '-'], { encoding: 'utf8' }).stdout;
    const office = spawnSync(
      'soffice',
      [
        `-env:UserInstallation=file://${join(run.folder, 'office-profile')}`,
        '--headless',
        '--norestore',
        '--convert-to',
        'txt:Text (encoded):UTF8',
        '--outdir',
        join(run.folder, 'office'),
        join(run.folder, `${stem}.docx`),
      ],
      { encoding: 'utf8', timeout: 150_000 },
    );
    assert.equal(office.status, 0, office.stderr);
    texts.docx = readFileSync(join(run.folder, 'office', `${stem}.txt`), 'utf8');
    texts.md = readFileSync(join(run.folder, `${stem}.md`), 'utf8');
    return { passages: cited.slice(before), shown, stored, texts };
  }

  /** Every cited sentence shows its place in order of first use and names its own source. */
  function assertFaithful({ passages, shown, stored, texts }) {
    // The preview raises the same numbers, the buttons carry them, and the run's own file
    // brought no warning.
    assert.deepEqual(shown, {
      cites: passages.map((_, index) => String(index + 1)),
      buttons: passages.map(({ name }, index) => `${index + 1} · ${name}`),
      warnings: [],
    });
    assert.deepEqual(
      stored.sourceRefs.map((reference) => reference.label),
      passages.map(({ marker, name }) => `${marker} · ${name}`),
      'the result keeps the cited sources in the order first cited',
    );
    const faithful = passages.map(({ sentence, name }, index) => ({
      sentence,
      shown: String(index + 1),
      entry: name,
    }));
    assert.deepEqual(attributions(texts.pdf, passages, printed, listed), faithful, texts.pdf);
    assert.deepEqual(attributions(texts.docx, passages, printed, listed), faithful, texts.docx);
    assert.deepEqual(attributions(texts.md, passages, marked, markedEntry), faithful, texts.md);
  }

  test(
    'a German result citing only the third passage names its source in every file',
    { skip: !hasReaders && 'pdftotext or LibreOffice is not installed' },
    async () => {
      const result = await citedResult({
        language: 'de',
        files: ['ebbe.txt', 'sterne.txt', 'mond.txt'],
        question: 'Fasse die Quellen zu den Gezeiten als PDF zusammen',
        title: 'Gezeiten',
        stem: 'gezeiten',
      });
      assert.deepEqual(
        result.passages.map(({ marker }) => marker),
        ['S3'],
        'the AI cites the third passage it saw',
      );
      assertFaithful(result);
    },
  );

  test(
    'an English result citing the second passage before the first names their sources in every file',
    { skip: !hasReaders && 'pdftotext or LibreOffice is not installed' },
    async () => {
      const result = await citedResult({
        language: 'en',
        files: ['tides.txt', 'stars.txt'],
        question: 'Summarise the sources on tides and stars as a PDF',
        title: 'Tides and stars',
        stem: 'tides-and-stars',
      });
      assert.deepEqual(
        result.passages.map(({ marker }) => marker),
        ['S2', 'S1'],
      );
      assertFaithful(result);
    },
  );

  for (const [language, form] of Object.entries(EVERY_FORM)) {
    test(
      `${language === 'de' ? 'a German' : 'an English'} result citing in every form names the sources of each sentence in every file`,
      { skip: !hasReaders && 'pdftotext or LibreOffice is not installed' },
      async () => {
        const before = written.length;
        const result = await citedResult({ language, ...form });
        assert.equal(written.length, before + 1, 'the AI wrote the result once');
        const { parts } = written.at(-1);
        // The sources list: the files the body cites, in the order it first cites them; the
        // file cited only in the title line and in code is not among them.
        const listedFiles = [...new Set(parts.flatMap(([, files]) => files))];
        const position = (name) => String(listedFiles.indexOf(name) + 1);
        assert.deepEqual(
          result.stored.sourceRefs.map((reference) => reference.label),
          listedFiles.map((name) => `S${form.files.indexOf(name) + 1} · ${name}`),
        );
        // The preview sets a comma before a marker that follows another without a blank.
        const cites = result.shown.cites.map((cite) => cite.replace(/^,/, ''));
        assert.deepEqual({ ...result.shown, cites }, {
          cites: parts.flatMap(([, files]) => files.map(position)),
          buttons: listedFiles.map((name) => `${position(name)} · ${name}`),
          warnings: [],
        });
        const faithful = parts.map(([text, files]) => ({
          text,
          shown: files.map(position),
          entries: files,
        }));
        for (const format of ['pdf', 'docx', 'md']) {
          const flat = result.texts[format].replace(/\s+/g, ' ');
          assert.deepEqual(everyNumber(flat, parts, format), faithful, `${format}:\n${flat}`);
          assert.ok(!/S9/.test(flat), `the invented marker is gone from the ${format}`);
        }
      },
    );
  }
});
