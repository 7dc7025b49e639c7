// The chat, result and editor views in the real program, as a student uses them: a text file
// is added, a question gets a cited answer rendered as text (never raw Markdown), the cited
// passage opens in its source, a result document opens and its title is changed in the editor,
// and the result opened again from the recent list starts at its top under the top bar.
// The AI writes its own sources list under the result; the student adds a paragraph after it in
// the editor with a citation typed as the editor shows citations (the number of the sources
// list), and the PDF, Word and Markdown files saved through the save dialog keep it and print
// the citation as the entry it names (read back with pdftotext and LibreOffice).
// Once in German on the light theme, once in English on the dark theme at 200 % scale, with
// screenshots.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  click,
  connectOllama,
  reloadPage,
  screenshot,
  skipIntroductionIfShown,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { dialog, gone, SAVE_DIALOG, saveAs } from './save-dialog.mjs';
import { DesktopSession } from './webdriver.mjs';
import { desktopWithEnvironment } from './x11.mjs';

const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const NOTES =
  'Mitochondrien sind die Kraftwerke der Zelle. In ihnen läuft die Zellatmung ab, ' +
  'bei der aus Glucose und Sauerstoff Energie in Form von ATP gewonnen wird.';

const STUDENT_CITES = '[S2] zeigt außerdem den Abbau';
const STUDENT_NAMES = 'Siehe auch Sauerstoff';
const OXYGEN = 'Ohne Sauerstoff kann die Zelle keine Glucose vollständig abbauen.';
const hasReaders = ['pdftotext', 'soffice'].every(
  (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0,
);

const line = (content) =>
  JSON.stringify({ message: { role: 'assistant', content }, done: false }) + '\n';

// Answers like Ollama: a cited chat answer, or a result document when asked for a summary. The
// summary cites the excerpt numbered S2 first, so that the sources list numbers differ from the
// excerpts' (`markers` gets each file's excerpt marker), and ends in the AI's own sources list.
function standInOllama(markers) {
  let refusals = 0;
  let cuts = 0;
  return createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', async () => {
      if (req.url === '/api/tags') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
        return;
      }
      const messages = JSON.parse(body).messages;
      const asked = JSON.stringify(messages.at(-1));
      const excerpts = new Map(
        [...messages.map((m) => String(m.content)).join('\n').matchAll(/"(?:kennung|marker)":"(S\d+)","name":"([^"]+)"/g)].map(
          ([, marker, name]) => [name, marker],
        ),
      );
      // Every piece of this answer is cut by a connection that drops mid-stream.
      if (body.includes('Was ist Osmose?')) {
        cuts += 1;
        res.writeHead(200, { 'content-type': 'application/x-ndjson' });
        res.write(line(`Osmose Teil ${cuts}. `));
        await sleep(60);
        res.socket.destroy();
        return;
      }
      if (asked.includes('What is ATP?') && (refusals += 1) === 1) {
        res.writeHead(400, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ error: 'the model stopped unexpectedly' }));
        return;
      }
      const pieces = asked.includes('What is ATP?')
        ? ['ATP is the energy currency of the cell.']
        : asked.includes('Was steht im Lernzettel?')
        ? ['Der Lernzettel nennt das **Biotop** als Lebensraum [S1].']
        : /Zusammenfassung|summary/i.test(asked)
        ? summary(excerpts, markers)
        : ['Mitochondrien sind die **Kraftwerke** ', 'der Zelle [S1].\n\n', 'Sie gewinnen ATP [S1].'];
      res.writeHead(200, { 'content-type': 'application/x-ndjson' });
      for (const piece of pieces) {
        res.write(line(piece));
        await sleep(30);
      }
      res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
    });
  });
}

function summary(excerpts, markers) {
  const files = ['zellatmung.txt', 'sauerstoff.txt'].sort((a, b) =>
    excerpts.get(a) === 'S2' ? -1 : excerpts.get(b) === 'S2' ? 1 : 0,
  );
  for (const file of files) markers[file] = excerpts.get(file);
  const [first, second] = files.map((file) => excerpts.get(file));
  return [
    '# Zellatmung\n\n',
    `Ohne Sauerstoff keine Zellatmung [${first}].\n\n`,
    `Mitochondrien gewinnen **ATP** aus Glucose [${second}].\n\n`,
    '## Ablauf\n\n- Glykolyse\n- Citratzyklus\n\n',
    `## Quellen\n\n- [${first}] ${files[0]}\n- [${second}] ${files[1]}\n`,
  ];
}

// Drops a file onto the page as the file manager would.
function dropFile(app, name, base64, type) {
  return app.execute(
    'const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));' +
      'const data = new DataTransfer();' +
      'data.items.add(new File([bytes], arguments[0], { type: arguments[2] }));' +
      "const main = document.querySelector('main');" +
      "main.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));",
    [name, base64, type],
  );
}

// Waits until the stored result of that title holds a paragraph beginning with `start` and
// ending with the full stop typed last (the autosave may store it while it is still typed).
async function waitUntilStored(app, title, start) {
  for (let i = 0; i < 100; ++i) {
    const stored = await storedWorkspace(app);
    const paragraph = stored?.documents
      ?.find((d) => d.title === title)
      ?.blocks.find((b) => b.type === 'paragraph' && b.text.startsWith(start) && b.text.endsWith('.'));
    if (paragraph) return paragraph;
    await sleep(200);
  }
  const editor = await app.execute("return document.querySelector('.editor-area')?.innerHTML;");
  throw new Error(`the paragraph "${start}" was not stored; the editor holds ${editor}`);
}

// Saves the shown result as PDF, Word and Markdown through the save dialog, checks each notice
// carries no warning, and returns the files' texts (PDF by pdftotext, Word by LibreOffice).
async function savedFiles(app, folder, stem, saved) {
  for (const format of ['pdf', 'docx', 'md']) {
    await click(app, `.result-save button[data-format="${format}"]`);
    const save = await dialog(SAVE_DIALOG, `save as ${format}`);
    const path = join(folder, `${stem}.${format}`);
    await saveAs(save, path);
    await gone(save);
    const notice = await waitFor(
      app,
      "const text = document.querySelector('.toast span')?.textContent ?? '';" +
        `return text.includes(${JSON.stringify(`${stem}.${format}`)}) && text;`,
      { what: `the notice of the saved ${format}` },
    );
    assert.equal(notice, `${saved}: ${stem}.${format}`);
    assert.ok(existsSync(path), `the saved ${format}`);
  }
  const office = spawnSync(
    'soffice',
    [
      `-env:UserInstallation=file://${join(folder, 'office-profile')}`,
      '--headless',
      '--norestore',
      '--convert-to',
      'txt:Text (encoded):UTF8',
      '--outdir',
      join(folder, 'office'),
      join(folder, `${stem}.docx`),
    ],
    { encoding: 'utf8', timeout: 150_000 },
  );
  assert.equal(office.status, 0, office.stderr);
  return {
    pdf: spawnSync('pdftotext', [join(folder, `${stem}.pdf`), '-'], { encoding: 'utf8' }).stdout,
    docx: readFileSync(join(folder, 'office', `${stem}.txt`), 'utf8'),
    md: readFileSync(join(folder, `${stem}.md`), 'utf8'),
  };
}

function clickButton(app, label) {
  return waitFor(
    app,
    'const button = [...document.querySelectorAll("button")].find(' +
      `(b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled);` +
      'if (!button) return false; button.click(); return true;',
    { what: `the button ${label}` },
  );
}

const RUNS = [
  {
    language: 'de',
    theme: 'light',
    edit: 'Bearbeiten',
    title: 'Titel',
    done: 'Fertig',
    newChat: 'Neuer Chat',
    added: 'Das gehoert zur Zellatmung',
    saved: 'Gespeichert',
    remove: (name) => `${name} entfernen`,
  },
  {
    language: 'en',
    theme: 'dark',
    edit: 'Edit',
    title: 'Title',
    done: 'Done',
    newChat: 'New chat',
    added: 'This belongs to cell respiration',
    saved: 'Saved',
    remove: (name) => `Remove ${name}`,
  },
];

describe('chat, result and editor views', () => {
  let server;
  let folder;
  const markers = {};
  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    folder = mkdtempSync(join(tmpdir(), 'tavro-views-'));
    server = standInOllama(markers);
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
  });
  after(async () => {
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  for (const run of RUNS) {
    test(`a cited answer, a result and its title in the editor (${run.language}, ${run.theme})`, async () => {
      // Each run starts from nothing stored: the earlier run's sources of the same names would
      // otherwise go with this run's questions, and the citations' numbers would depend on them.
      await rm(join(DATA, 'workspace.enc'), { force: true });
      const binary =
        run.theme === 'dark'
          ? desktopWithEnvironment({ GTK_THEME: 'Adwaita:dark', GDK_SCALE: '2' })
          : process.env.TAVRO_DESKTOP_BINARY;
      const app = await DesktopSession.start({ binary });
      try {
        await app.pages();
        await app.useWindow('workspace');
        await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [run.language]);
        await skipIntroductionIfShown(app);
        const shot = (name) => screenshot(app, `views-${run.language}-${run.theme}-${name}`);

        await dropFile(app, 'zellatmung.txt', Buffer.from(NOTES).toString('base64'), 'text/plain');
        await waitFor(
          app,
          "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'zellatmung.txt');",
          { what: 'the source chip' },
        );

        const workspace = await storedWorkspace(app);
        if (workspace?.settings?.aiProvider !== 'ollama') await connectOllama(app);

        await type(app, '.ask-field__text', 'Was machen Mitochondrien?\uE007');
        const answer = await waitFor(
          app,
          "if (document.querySelector('[data-run-active]')) return false;" +
            "const body = [...document.querySelectorAll('.chat-message--assistant .chat-message__body')].at(-1);" +
            'return body && { text: body.textContent, bold: body.querySelector("strong")?.textContent,' +
            "  cites: [...body.parentElement.querySelectorAll('.citation')].map((c) => c.textContent) };",
          { what: 'the cited answer', timeoutMs: 60_000 },
        );
        assert.equal(answer.text, 'Mitochondrien sind die Kraftwerke der Zelle.Sie gewinnen ATP.');
        assert.equal(answer.bold, 'Kraftwerke');
        assert.deepEqual(answer.cites, ['S1 · zellatmung.txt']);
        await shot('1-chat-answer');

        await click(app, '.chat-message--assistant .citation');
        const preview = await waitFor(
          app,
          "const dialog = document.querySelector('dialog.source-preview[open]');" +
            "return dialog && dialog.querySelector('.source-preview__text').textContent;",
          { what: 'the source preview' },
        );
        assert.equal(preview, NOTES);
        await shot('2-source-preview');
        await click(app, 'dialog.source-preview .source-preview__head button');
        await waitFor(app, "return document.querySelector('dialog.source-preview') === null;");

        // A second source, so that the summary's excerpts are numbered apart from its list.
        await dropFile(app, 'sauerstoff.txt', Buffer.from(OXYGEN).toString('base64'), 'text/plain');
        await waitFor(
          app,
          "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'sauerstoff.txt');",
          { what: 'the second source chip' },
        );
        await type(app, '.ask-field__text', 'Schreib mir eine Zusammenfassung als Markdown\uE007');
        const heading = await waitFor(
          app,
          "if (document.querySelector('[data-run-active]')) return false;" +
            "return document.querySelector('.result-document .doc-title')?.textContent;",
          { what: 'the result document', timeoutMs: 60_000 },
        );
        assert.equal(heading, 'Zellatmung');
        const shown = await app.execute(
          "const sheet = document.querySelector('.result-document');" +
            "return { text: sheet.textContent, items: sheet.querySelectorAll('li').length };",
        );
        assert.ok(!shown.text.includes('#') && !shown.text.includes('**'), shown.text);
        assert.equal(shown.items, 2);
        await shot('3-result');

        await clickButton(app, run.edit);
        await waitFor(app, "return document.querySelector('.editor-area') !== null;", {
          what: 'the editor',
        });
        const title = `Zellatmung ${run.language}`;
        await type(app, '#editor-title-field', `\uE009a\uE009${title}\uE004`);
        let stored;
        for (let i = 0; i < 50; ++i) {
          stored = await storedWorkspace(app);
          if (stored?.documents?.some((d) => d.title === title)) break;
          await sleep(200);
        }
        assert.ok(stored.documents.some((d) => d.title === title), 'the new title is stored');
        // The editor numbers citations as the sources list does; after the AI's own sources
        // list the student adds a paragraph citing the list's second entry as the editor shows it.
        const [first, second] = Object.entries(markers)
          .sort(([, a], [, b]) => (a === 'S2' ? -1 : b === 'S2' ? 1 : 0))
          .map(([file]) => file);
        const editorText = await app.execute("return document.querySelector('.editor-area').textContent;");
        assert.match(editorText, /Ohne Sauerstoff keine Zellatmung \[S1\]\.Mitochondrien gewinnen ATP aus Glucose \[S2\]\./);
        // Typed at the end of the list's last entry: two Enters leave the list.
        await click(app, '.editor-area > ul:last-of-type > li:last-child p');
        // Lines a student writes there are theirs however they look: one that begins with a
        // citation, a short one naming a source, and the paragraph citing entry 2.
        await type(
          app,
          '.editor-area',
          `\uE010\uE007\uE007${STUDENT_CITES}.\uE007${STUDENT_NAMES}\uE007${run.added} [S2].`,
        );
        await shot('4-editor-typed');
        const added = await waitUntilStored(app, title, run.added);
        assert.equal(added.text, `${run.added} [${markers[second]}].`, 'the typed citation is stored as the passage of entry 2');
        await shot('4-editor');
        await clickButton(app, run.done);
        await waitFor(
          app,
          `return document.querySelector('.result-document .doc-title')?.textContent === ${JSON.stringify(title)};`,
          { what: 'the new title in the result view' },
        );
        await shot('5-result-retitled');

        // The view, the three files and their notices keep the paragraph and print its citation
        // as the second entry of the sources list.
        const view = await app.execute(
          "const paragraphs = [...document.querySelectorAll('.result-document p')];" +
            `const added = paragraphs.find((p) => p.textContent.startsWith(${JSON.stringify(run.added)}));` +
            "return { added: added?.textContent, cites: [...document.querySelectorAll('.result-document .doc-cite')].map((c) => c.textContent)," +
            "  buttons: [...document.querySelectorAll('.citations .citation')].map((b) => b.textContent) };",
        );
        assert.deepEqual(view, {
          added: `${run.added} 2.`,
          cites: ['1', '2', '2', '2'],
          buttons: [`1 · ${first}`, `2 · ${second}`],
        });
        if (hasReaders) {
          const texts = await savedFiles(app, folder, `zellatmung-${run.language}`, run.saved);
          for (const [format, text] of Object.entries(texts)) {
            const flat = text.replace(/\s+/g, ' ');
            // The Markdown writes a citation as the marker of its entry, the others raise it.
            const cite = (number) => (format === 'md' ? ` \\[S${number}\\]` : ` ?${number}`);
            assert.match(flat, new RegExp(`${run.added}${cite(2)}\\.`), `${format}: the added paragraph cites entry 2`);
            assert.match(flat, new RegExp(`Ohne Sauerstoff keine Zellatmung${cite(1)}\\.`), `${format}: entry 1`);
            // Each source once: the AI's own list is gone, the file's list names them in order.
            assert.deepEqual(
              [first, second].map((name) => flat.split(name).length - 1),
              [1, 1],
              `${format}: one sources list`,
            );
            assert.ok(flat.indexOf(first) < flat.indexOf(second), `${format}: the entries in order`);
            // The student's lines stay, and the file has one sources section: Tavro's.
            assert.match(flat, new RegExp(`${format === 'md' ? '\\[S2\\]' : '2'} ?${STUDENT_CITES.slice(5)}`), `${format}: the line that begins with a citation`);
            assert.ok(flat.includes(STUDENT_NAMES), `${format}: the short line naming a source`);
            // The PDF's cover names the sources too; the Markdown's one list is Tavro's heading.
            if (format === 'md') assert.equal(text.match(/^## (?:Quellen|Sources)$/gm)?.length, 1, `${format}: one sources section`);
          }
          // The Markdown's list names each entry by the marker its citations carry.
          assert.match(texts.md, new RegExp(`\\\\\\[S2\\\\\\] ${second.replace('.', '\\.')}`));
        }

        // A cited PDF page opens in the viewer beside its text.
        if (run.language === 'de') {
          await clickButton(app, 'Zum Chat');
          // The second source goes: the answers below cite the one they expect as S1.
          await click(app, `button[aria-label="${run.remove('sauerstoff.txt')}"]`);
          const pdf = await readFile(
            join(import.meta.dirname, '../../web/src/documents/testing/fixtures/lernzettel.pdf'),
          );
          await dropFile(app, 'lernzettel.pdf', pdf.toString('base64'), 'application/pdf');
          await waitFor(
            app,
            "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'lernzettel.pdf');",
            { what: 'the PDF source chip', timeoutMs: 30_000 },
          );
          await type(app, '.ask-field__text', 'Was steht im Lernzettel?\uE007');
          const cite = await waitFor(
            app,
            "if (document.querySelector('[data-run-active]')) return false;" +
              "const buttons = [...document.querySelectorAll('.chat-message--assistant .citation')];" +
              "const button = buttons.find((b) => b.textContent.includes('lernzettel.pdf'));" +
              'if (!button) return false; button.click(); return button.textContent;',
            { what: 'the PDF citation', timeoutMs: 60_000 },
          );
          assert.match(cite, /^S1 · lernzettel\.pdf · S\. 1$/);
          const viewer = await waitFor(
            app,
            "const region = document.querySelector('dialog.source-preview .pdf-viewer');" +
              "return region?.dataset.renderedPage === '1' && {" +
              "  position: region.querySelector('.pdf-viewer__position').textContent," +
              "  text: region.querySelector('.pdf-viewer__page-text')?.textContent ?? ''," +
              "  quote: region.querySelector('.pdf-viewer__quote mark')?.textContent ?? '' };",
            { what: 'the rendered PDF page', timeoutMs: 30_000 },
          );
          assert.equal(viewer.position, 'Seite 1 / 1');
          assert.match(viewer.text, /Biotop/);
          assert.notEqual(viewer.quote, '');
          await shot('6-pdf-source');
          await click(app, 'dialog.source-preview .source-preview__head button');
          await click(app, 'button[aria-label="lernzettel.pdf entfernen"]');

          // An answer the connection cut three times is kept, but marked incomplete.
          await type(app, '.ask-field__text', 'Was ist Osmose?\uE007');
          const cut = await waitFor(
            app,
            "if (document.querySelector('[data-run-active]')) return false;" +
              "const note = document.querySelector('.chat-incomplete');" +
              "const bodies = [...document.querySelectorAll('.chat-message--assistant .chat-message__body')];" +
              'return note && { note: note.textContent, answer: bodies.at(-1)?.textContent };',
            { what: 'the incomplete answer', timeoutMs: 60_000 },
          );
          assert.equal(cut.answer, 'Osmose Teil 1. Osmose Teil 2. Osmose Teil 3.');
          assert.match(cut.note, /^Diese Antwort ist unvollständig.*Nochmal$/);
          await shot('7-incomplete-answer');
        } else {
          // A failed answer is asked again with "Try again", without a second copy of the question.
          await clickButton(app, 'Back to chat');
          // The second source goes: the answers below cite the one they expect as S1.
          await click(app, `button[aria-label="${run.remove('sauerstoff.txt')}"]`);
          await type(app, '.ask-field__text', 'What is ATP?\uE007');
          const failure = await waitFor(
            app,
            "if (document.querySelector('[data-run-active]')) return false;" +
              "return document.querySelector('.chat-failure')?.textContent;",
            { what: 'the failed answer', timeoutMs: 60_000 },
          );
          assert.match(failure, /Try again$/);
          await shot('6-chat-failure');
          await clickButton(app, 'Try again');
          const retried = await waitFor(
            app,
            "if (document.querySelector('[data-run-active]')) return false;" +
              "const bodies = [...document.querySelectorAll('.chat-message--assistant .chat-message__body')];" +
              "const asked = [...document.querySelectorAll('.chat-message--user')].filter((m) => m.textContent === 'What is ATP?');" +
              "return bodies.length > 0 && { answer: bodies.at(-1).textContent, asked: asked.length," +
              "  failed: document.querySelector('.chat-failure') !== null };",
            { what: 'the retried answer', timeoutMs: 60_000 },
          );
          assert.deepEqual(retried, {
            answer: 'ATP is the energy currency of the cell.',
            asked: 1,
            failed: false,
          });
          // The question the failure put back leaves the ask field once it is answered.
          assert.equal(await app.execute("return document.querySelector('.ask-field__text').value;"), '');
        }

        // A result opened from the recent list starts at its top, with the top bar in reach
        // however far the result is scrolled.
        await clickButton(app, run.newChat);
        await waitFor(app, "return document.querySelector('.recent__entry[data-kind=result]') !== null;", {
          what: 'the recent results',
        });
        const homeScrolled = await app.execute(
          "document.querySelector('.recent__entry[data-kind=result]').scrollIntoView({ block: 'end' });" +
            'return window.scrollY;',
        );
        await click(app, '.recent__entry[data-kind=result]');
        await waitFor(app, "return document.querySelector('.result-document .doc-title') !== null;", {
          what: 'the result opened from the recent list',
        });
        const opened = await app.execute(
          "return { scrollY: window.scrollY, bar: document.querySelector('.top-bar').getBoundingClientRect().top };",
        );
        assert.deepEqual(opened, { scrollY: 0, bar: 0 }, `scrolled ${homeScrolled} on the home view`);
        await shot('7-result-from-recent');
        const scrolledBar = await app.execute(
          'window.scrollTo(0, document.documentElement.scrollHeight);' +
            "const bar = document.querySelector('.top-bar').getBoundingClientRect();" +
            'return { scrolled: window.scrollY > 0 || document.documentElement.scrollHeight <= innerHeight, top: bar.top };',
        );
        assert.deepEqual(scrolledBar, { scrolled: true, top: 0 });
        await shot('8-result-scrolled');
      } finally {
        await app.end();
      }
    });
  }
});
