// A workspace the previous version stored, opened by this one in the real program: five of the
// student's files beside seven revision copies that version kept among the sources (twelve
// places, the limit), and a result holding the AI's own sources list with five kinds of lines
// the student wrote after it. Opened, edited in the editor and saved as PDF, Word and Markdown
// through the save dialog: every line the student wrote is in each file (read back with
// pdftotext, LibreOffice and the file), the AI's list is gone, the revision copies are no
// sources any more (not shown, not counted: a sixth file is accepted), and the result's citation
// of one of them still opens it. German and English.
import assert from 'node:assert/strict';
import { createHash, randomUUID } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  click,
  dropFile,
  endWithOllama,
  hasTool,
  reloadPage,
  saveShownResult,
  screenshot,
  skipIntroductionIfShown,
  sourceShown,
  startWithOllama,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { FIXTURES } from './result-files-tools.mjs';
import { waitFor as waitUntil } from './x11.mjs';

const hasReaders = hasTool('pdftotext') && hasTool('soffice');

// The student's five files: a note, a PDF, a CSV, a Word file and their own Markdown.
const FILES = [
  ['notiz.txt', 'Die Flut kommt zweimal am Tag an die Küste.', 'text/plain'],
  ['lernzettel.pdf', readFileSync(join(FIXTURES, 'lernzettel.pdf')), 'application/pdf'],
  ['noten.csv', readFileSync(join(FIXTURES, 'noten.csv')), 'text/csv'],
  [
    'lernzettel.docx',
    readFileSync(join(FIXTURES, 'lernzettel.docx')),
    'application/vnd.openxmlformats-officedocument.wordprocessingml.document',
  ],
  ['eigene.md', '# Eigene Notizen\n\nEbbe und Flut wechseln sich ab.\n', 'text/markdown'],
];

// Per language: how the previous version named a revision copy's scope, the result's lines, the
// five kinds of lines the student wrote after the AI's list, the line typed now, and the page's
// words.
const CASES = {
  de: {
    scope: 'Tavro-Ergebnis · Stand 16.12.2026, 09:0',
    title: 'Gezeiten',
    body: 'Die Flut kommt zweimal am Tag',
    earlier: 'So stand es in der früheren Fassung',
    heading: 'Quellen',
    student: [
      ['paragraph', '[S2] zeigt außerdem, dass die Flut steigt.'],
      ['paragraph', 'Siehe auch notiz.txt'],
      ['heading', 'Ergänzung'],
      ['paragraph', 'Mehr dazu steht im Heft.'],
      ['paragraph', 'Laut meiner Notiz kommt die Flut zweimal [S1].'],
    ],
    typed: 'Das habe ich heute ergänzt',
    edit: 'Bearbeiten',
    done: 'Fertig',
    saved: 'Gespeichert',
  },
  en: {
    scope: 'Tavro result · as of 12/16/2026, 9:0',
    title: 'Tides',
    body: 'The tide comes in twice a day',
    earlier: 'So it said in the earlier version',
    heading: 'Sources',
    student: [
      ['paragraph', '[S2] also shows that the tide rises.'],
      ['paragraph', 'See also notiz.txt'],
      ['heading', 'Addendum'],
      ['paragraph', 'More on this is in my exercise book.'],
      ['paragraph', 'My note says the tide comes twice [S1].'],
    ],
    typed: 'I added this today',
    edit: 'Edit',
    done: 'Done',
    saved: 'Saved',
  },
};

/** A line as it reads in a file: without its marker (the files print it as a number). */
const words = (text) => text.replace(/\s*\[S\d\]\s*/g, ' ').replace(/[.]$/, '').trim();

/**
 * The stored workspace `stored` (this page's, with the five files) in the previous version's
 * form: seven revision copies among its sources, and a result that cites the note, the PDF and
 * one copy, with the AI's list and then the student's lines, never marked as read.
 */
function previousForm(stored, form) {
  const [note, pdf] = stored.sources;
  const copies = Array.from({ length: 7 }, (_, index) => ({
    context: {
      id: randomUUID(),
      kind: 'document',
      name: form.title,
      capturedAt: '2026-12-16T09:00:00.000Z',
      hash: createHash('sha256').update(`${form.title} ${index}`).digest('hex'),
      scope: `${form.scope}${index}`,
      text: `# ${form.title}\n\n${form.earlier} ${index}.`,
      selected: false,
      operations: ['preview', 'ask'],
    },
    storedAt: '2026-12-16T09:00:00.000Z',
    warnings: [],
  }));
  const reference = (marker, source, quote) => ({
    contextId: source.context.id,
    hash: source.context.hash,
    label: `S${marker} · ${source.context.name}`,
    quote,
  });
  const id = randomUUID();
  const now = '2026-12-16T10:00:00.000Z';
  const document = {
    id,
    title: form.title,
    blocks: [
      { type: 'paragraph', text: `${form.body} [S1].` },
      { type: 'paragraph', text: `${form.earlier} [S3].` },
      { type: 'heading', level: 2, text: form.heading },
      {
        type: 'list',
        ordered: false,
        items: [`[S1] ${note.context.name}`, `[S2] ${pdf.context.name}`, `[S3] ${form.title}`],
      },
      ...form.student.map(([type, text]) =>
        type === 'heading' ? { type, level: 3, text } : { type, text },
      ),
    ],
    sourceRefs: [
      reference(1, note, note.context.text.slice(0, 30)),
      reference(2, pdf, (pdf.context.pages?.[0]?.text ?? pdf.context.text).trim().slice(0, 20)),
      reference(3, copies[2], form.earlier),
    ],
    createdAt: now,
    updatedAt: now,
  };
  const { resultCopies: _none, activeDoc: _doc, activeSource: _source, ...rest } = stored;
  return {
    ...rest,
    sources: [...stored.sources.slice(0, 2), ...copies.slice(0, 4), ...stored.sources.slice(2), ...copies.slice(4)],
    documents: [document],
    messages: [],
    resultIds: [id],
  };
}

describe('a workspace stored by the previous version', () => {
  let run;
  let app;

  before(async () => {
    run = await startWithOllama(() => ({ content: 'Gern.' }), 'tavro-older-');
    ({ app } = run);
  });

  after(() => endWithOllama(run));

  for (const [language, form] of Object.entries(CASES)) {
    test(
      `${language === 'de' ? 'German' : 'English'}: opened, edited and saved, it keeps every line the student wrote and frees the copies' places`,
      { skip: !hasReaders && 'pdftotext or LibreOffice is not installed' },
      async () => {
        await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [language]);
        await skipIntroductionIfShown(app);
        while (await app.execute("return document.querySelector('.ask-field .source-chip__remove') !== null;"))
          await click(app, '.ask-field .source-chip__remove');
        for (const [name, bytes, mime] of FILES) {
          await dropFile(app, name, bytes, mime);
          await sourceShown(app, name);
        }
        const stored = await waitUntil(
          async () => {
            const loaded = (await app.invoke('load_workspace')).ok;
            return loaded && JSON.parse(loaded).sources.length === FILES.length && loaded;
          },
          { timeoutMs: 30_000, what: 'the five files stored' },
        );
        const text = JSON.stringify(previousForm(JSON.parse(stored), form));
        const saved = await app.invoke('save_workspace', {
          data: text,
          expectedHash: createHash('sha256').update(stored, 'utf8').digest('hex'),
        });
        assert.ok('ok' in saved, JSON.stringify(saved));
        await reloadPage(app);

        // The copies are no sources: none is shown, and a sixth file takes a free place.
        await waitFor(app, "return document.querySelector('.recent__entry[data-kind=result]') !== null;", {
          what: 'the stored result in the recent list',
        });
        const chips = await app.execute(
          "return [...document.querySelectorAll('.ask-field .source-chip__name')].map((n) => n.textContent);",
        );
        assert.deepEqual(chips.sort(), FILES.map(([name]) => name).sort());
        await dropFile(app, 'extra.txt', 'Der Mond zieht das Wasser an.');
        await sourceShown(app, 'extra.txt');
        const notice = await app.execute("return document.querySelector('.toast span')?.textContent ?? '';");
        assert.ok(!/12/.test(notice), `no refusal: ${notice}`);

        // The result: opened, its citation of a copy still opens it, a line typed in the editor.
        await click(app, '.recent__entry[data-kind=result]');
        await waitFor(
          app,
          `return document.querySelector('.result-document .doc-title')?.textContent === ${JSON.stringify(form.title)};`,
          { what: 'the result' },
        );
        await waitFor(
          app,
          "const button = [...document.querySelectorAll('.citations .citation')]" +
            `.find((b) => b.textContent.endsWith(${JSON.stringify(` · ${form.title}`)}));` +
            'if (!button) return false; button.click(); return true;',
          { what: 'the citation of the earlier version' },
        );
        const preview = await waitFor(
          app,
          "return document.querySelector('dialog.source-preview[open]')?.textContent;",
          { what: 'the earlier version opened from its citation' },
        );
        assert.ok(preview.includes(form.earlier), preview);
        await screenshot(app, `older-workspace-1-copy-${language}`);
        await app.execute("document.querySelector('dialog.source-preview').dispatchEvent(new Event('cancel'));");
        await waitFor(app, "return document.querySelector('dialog.source-preview[open]') === null;", {
          what: 'the preview closed',
        });

        await waitFor(
          app,
          'const edit = [...document.querySelectorAll("button")].find(' +
            `(b) => b.textContent.trim() === ${JSON.stringify(form.edit)} && !b.disabled);` +
            'if (!edit) return false; edit.click(); return true;',
          { what: 'the edit button' },
        );
        await waitFor(app, "return document.querySelector('.editor-area') !== null;", { what: 'the editor' });
        await click(app, '.editor-area > p:last-of-type');
        await type(app, '.editor-area', `\uE010\uE007${form.typed}.`);
        await waitUntil(
          async () =>
            (await storedWorkspace(app))?.documents[0]?.blocks.some((b) => b.text === `${form.typed}.`),
          { timeoutMs: 30_000, what: 'the typed line stored' },
        );
        await waitFor(
          app,
          'const done = [...document.querySelectorAll("button")].find(' +
            `(b) => b.textContent.trim() === ${JSON.stringify(form.done)} && !b.disabled);` +
            'if (!done) return false; done.click(); return true;',
          { what: 'the done button' },
        );

        // Stored: six sources, the copies apart, every line of the student's, the AI's list gone.
        const state = await storedWorkspace(app);
        assert.deepEqual(
          state.sources.map((source) => source.context.name).sort(),
          [...FILES.map(([name]) => name), 'extra.txt'].sort(),
        );
        assert.equal(state.resultCopies?.length, 7);
        const blocks = state.documents[0].blocks;
        const lines = blocks.map((block) => block.text ?? block.items);
        for (const [, line] of form.student) assert.ok(lines.includes(line), `${line} stored`);
        assert.ok(!blocks.some((block) => block.type === 'list'), JSON.stringify(blocks));

        for (const format of ['pdf', 'docx', 'md']) {
          const { notice } = await saveShownResult(app, run.folder, `older-${language}`, format);
          assert.equal(notice, `${form.saved}: older-${language}.${format}`);
        }
        await screenshot(app, `older-workspace-2-saved-${language}`);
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
            join(run.folder, `older-${language}.docx`),
          ],
          { encoding: 'utf8', timeout: 150_000 },
        );
        assert.equal(office.status, 0, office.stderr);
        const texts = {
          pdf: spawnSync('pdftotext', [join(run.folder, `older-${language}.pdf`), '-'], { encoding: 'utf8' }).stdout,
          docx: readFileSync(join(run.folder, 'office', `older-${language}.txt`), 'utf8'),
          md: readFileSync(join(run.folder, `older-${language}.md`), 'utf8'),
        };
        for (const [format, text] of Object.entries(texts)) {
          const flat = text.replace(/\s+/g, ' ').replace(/\u00a0/g, ' ');
          for (const [, line] of [...form.student, ['paragraph', form.typed]])
            assert.ok(flat.includes(words(line)), `${format}: "${words(line)}" in\n${flat}`);
          // One sources list: the PDF's name once, in Tavro's.
          assert.equal(flat.split('lernzettel.pdf').length - 1, 1, `${format}: one sources list\n${flat}`);
        }
      },
    );
  }
});
