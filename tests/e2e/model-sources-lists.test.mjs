// The AI's own sources list never reaches a file, whatever form it writes it in: in the real
// program with a stand-in AI that answers a question and three revisions in the student's words,
// each time with its own list beside the text (under a heading in the middle, under a bold
// label, under a plain label as "[1] …" lines, and as a numbered list of the sources' names
// closing the answer), numbered against Tavro's order and naming a source the text never cites.
// Every result is saved as PDF, Word and Markdown through the save dialog and read back
// (pdftotext, LibreOffice, the file): each holds one sources section, Tavro's, and every
// sentence's number names its own source there. German and English.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  askWithTexts,
  click,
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

// Per language: three sources (dropped in this order), the sentence the AI writes from each of
// the first two, and the question and instructions with the title and list form of each answer.
// `list` gets the files and their markers and writes them the model's way: against Tavro's
// order, with the uncited third file among them.
const CASES = {
  de: {
    files: [
      ['ebbe.txt', 'Bei Ebbe zieht sich das Meer zurück und legt das Watt frei.'],
      ['mond.txt', 'Der Mond zieht das Wasser der Meere an und erzeugt so Ebbe und Flut.'],
      ['sterne.txt', 'Die Sonne ist ein Stern wie viele andere am Himmel.'],
    ],
    sentences: { 'ebbe.txt': 'Bei Ebbe fällt das Watt trocken', 'mond.txt': 'Das Meer folgt dem Mond' },
    saved: 'Gespeichert',
    answers: [
      {
        ask: 'Fasse die Quellen zu den Gezeiten als PDF zusammen',
        title: 'Gezeiten',
        middle: true,
        list: (names, marker) => `## Quellen\n\n${names.map((name, i) => `${i + 1}. ${marker(name)}${name}`).join('\n')}`,
      },
      {
        ask: 'mach das bitte etwas kürzer und schreib einfacher',
        title: 'Gezeiten kurz',
        list: (names) => `**Quellen:**\n\n${names.map((name) => `- ${name}`).join('\n')}`,
      },
      {
        ask: 'kannst du noch ein fazit am ende dazuschreiben',
        title: 'Gezeiten mit Fazit',
        list: (names) => `Quellen:\n${names.map((name, i) => `[${i + 1}] ${name}`).join('\n')}`,
      },
      {
        ask: 'bitte noch eine überschrift für jeden absatz',
        title: 'Gezeiten gegliedert',
        list: (names) => `${names.map((name, i) => `${i + 1}. ${name}`).join('\n')}\n\nViel Erfolg beim Lernen!`,
      },
    ],
  },
  en: {
    files: [
      ['tides.txt', 'The moon pulls the water of the seas and so makes the tides.'],
      ['stars.txt', 'The sun is a star like many others in the sky.'],
      ['shore.txt', 'At low tide the sea draws back and lays the mudflats bare.'],
    ],
    sentences: { 'tides.txt': 'The sea follows the moon', 'stars.txt': 'The sun is a star' },
    saved: 'Saved',
    answers: [
      {
        ask: 'Summarise the sources on tides and stars as a PDF',
        title: 'Tides and stars',
        middle: true,
        list: (names, marker) => `### References\n\n${names.map((name) => `- ${marker(name)}${name}`).join('\n')}`,
      },
      {
        ask: 'make it shorter pls and simpler words',
        title: 'Tides and stars, short',
        list: (names) => `**Sources:**\n${names.map((name, i) => `[${i + 1}] ${name}`).join('\n')}`,
      },
      {
        ask: 'add a conclusion at the end',
        title: 'Tides and stars, concluded',
        list: (names) => `Sources:\n\n${names.map((name, i) => `${i + 1}. ${name}`).join('\n')}`,
      },
      {
        ask: 'give every paragraph a heading please',
        title: 'Tides and stars, headed',
        list: (names) => `${names.map((name) => `- ${name}`).join('\n')}\n\nHope this helps!`,
      },
    ],
  },
};

// Answers like Ollama: the answer whose question or instruction the request carries, citing the
// second file's passage before the first's, with the model's own list.
function answer(log) {
  return ({ input }) => {
    for (const [language, form] of Object.entries(CASES)) {
      const at = form.answers.findLastIndex(({ ask }) => input.includes(ask));
      if (at < 0) continue;
      const { title, list, middle } = form.answers[at];
      const markers = new Map(passagesOf(input).map(({ marker, name }) => [name, marker]));
      const [first, second, third] = form.files.map(([name]) => name);
      if (!markers.has(first) || !markers.has(second)) continue;
      log.push({ language, title });
      const cite = (name) => `${form.sentences[name]} [${markers.get(name)}].`;
      // The model lists all three files in its own order, against Tavro's (second, first), the
      // cited ones with their markers where its form has them.
      const own = list([first, second, third], (name) => (name === third ? '' : `[${markers.get(name)}] `));
      const rest = language === 'de' ? '## Ausblick\n\nDas gilt an jeder Küste.' : '## Outlook\n\nThis holds on every coast.';
      const body = `# ${title}\n\n${cite(second)}\n\n${cite(first)}`;
      return { content: middle ? `${body}\n\n${own}\n\n${rest}\n` : `${body}\n\n${rest}\n\n${own}\n` };
    }
    return { content: 'Gern.' };
  };
}

describe("the AI's own sources list in no file", () => {
  let run;
  let app;
  const log = [];

  before(async () => {
    run = await startWithOllama(answer(log), 'tavro-model-lists-');
    ({ app } = run);
  });

  after(() => endWithOllama(run));

  for (const [language, form] of Object.entries(CASES)) {
    test(
      `${language === 'de' ? 'German' : 'English'}: a question and three revisions, each list form gone from PDF, Word and Markdown`,
      { skip: !hasReaders && 'pdftotext or LibreOffice is not installed' },
      async () => {
        await askWithTexts(app, language, form.files);
        const [first, second, third] = form.files.map(([name]) => name);
        const stems = [];
        for (const [index, { ask, title }] of form.answers.entries()) {
          const before = log.length;
          if (index === 0) await type(app, '.ask-field__text', `${ask}\uE007`);
          else {
            await type(app, '#revision-text', ask);
            await click(app, '.revision-form button[type="submit"]');
          }
          const shown = await shownResult(app, title);
          assert.equal(log.length, before + 1, `the AI answered "${ask}" once`);
          // The view shows Tavro's list alone: second file first, as the text first cites it.
          assert.deepEqual(shown.buttons, [`1 · ${second}`, `2 · ${first}`], title);
          assert.ok(!shown.text.includes(third), `${title}: the view names no uncited file`);
          const stored = await waitUntil(
            async () => (await storedWorkspace(app))?.documents.find((d) => d.title === title),
            { timeoutMs: 20_000, what: `the stored result ${title}` },
          );
          assert.ok(!JSON.stringify(stored.blocks).includes(third), `${title}: the stored result holds no model list`);
          const stem = `${language}-${index + 1}`;
          for (const format of ['pdf', 'docx', 'md']) {
            const { notice } = await saveShownResult(app, run.folder, stem, format);
            assert.equal(notice, `${form.saved}: ${stem}.${format}`);
          }
          stems.push({ stem, title });
        }
        await screenshot(app, `model-sources-lists-${language}`);

        const office = spawnSync(
          'soffice',
          [
            `-env:UserInstallation=file://${join(run.folder, 'office-profile')}`,
            '--headless',
            '--norestore',
            '--convert-to',
            'txt:Text (encoded):UTF8',
            '--outdir',
            join(run.folder, `office-${language}`),
            ...stems.map(({ stem }) => join(run.folder, `${stem}.docx`)),
          ],
          { encoding: 'utf8', timeout: 300_000 },
        );
        assert.equal(office.status, 0, office.stderr);
        for (const { stem, title } of stems) {
          const texts = {
            pdf: spawnSync('pdftotext', [join(run.folder, `${stem}.pdf`), '-'], { encoding: 'utf8' }).stdout,
            docx: readFileSync(join(run.folder, `office-${language}`, `${stem}.txt`), 'utf8'),
            md: readFileSync(join(run.folder, `${stem}.md`), 'utf8'),
          };
          for (const [format, text] of Object.entries(texts)) {
            const flat = text.replace(/\s+/g, ' ');
            const where = `${title}, ${format}:\n${flat}`;
            // One sources section: each cited file once, the uncited one nowhere.
            assert.deepEqual(
              [second, first, third].map((name) => flat.split(name).length - 1),
              [1, 1, 0],
              where,
            );
            assert.ok(!/\[[123]\] \w+\.txt/.test(flat), `${where}\n: no "[1] …" entry of the model's`);
            // Each sentence's number names its own source in that one list.
            const cite = (number) => (format === 'md' ? ` \\[S${number}\\]` : ` ?${number}`);
            const entry = (number, name) =>
              format === 'md' ? `\\\\\\[S${number}\\\\\\] ${name}` : `\\b0?${number} ?${name}`;
            for (const [number, name] of [[1, second], [2, first]]) {
              assert.match(flat, new RegExp(`${form.sentences[name]}${cite(number)}\\.`), where);
              assert.match(flat, new RegExp(entry(number, name.replace('.', '\\.'))), where);
            }
          }
        }
      },
    );
  }
});
