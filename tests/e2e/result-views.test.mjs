// The chat, result and editor views in the real program, as a student uses them: a text file
// is added, a question gets a cited answer rendered as text (never raw Markdown), the cited
// passage opens in its source, a result document opens and its title is changed in the editor,
// and the result opened again from the recent list starts at its top under the top bar.
// Once in German on the light theme, once in English on the dark theme at 200 % scale, with
// screenshots.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { readFile, rm } from 'node:fs/promises';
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
import { DesktopSession } from './webdriver.mjs';
import { desktopWithEnvironment } from './x11.mjs';

const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const NOTES =
  'Mitochondrien sind die Kraftwerke der Zelle. In ihnen läuft die Zellatmung ab, ' +
  'bei der aus Glucose und Sauerstoff Energie in Form von ATP gewonnen wird.';

const line = (content) =>
  JSON.stringify({ message: { role: 'assistant', content }, done: false }) + '\n';

// Answers like Ollama: a cited chat answer, or a result document when asked for a summary.
function standInOllama() {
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
      const asked = JSON.stringify(JSON.parse(body).messages.at(-1));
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
        ? ['# Zellatmung\n\n', 'Mitochondrien gewinnen **ATP** aus Glucose [S1].\n\n', '## Ablauf\n\n- Glykolyse\n- Citratzyklus\n']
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
  { language: 'de', theme: 'light', edit: 'Bearbeiten', title: 'Titel', done: 'Fertig', newChat: 'Neuer Chat' },
  { language: 'en', theme: 'dark', edit: 'Edit', title: 'Title', done: 'Done', newChat: 'New chat' },
];

describe('chat, result and editor views', () => {
  let server;
  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    server = standInOllama();
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
  });
  after(async () => {
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  });

  for (const run of RUNS) {
    test(`a cited answer, a result and its title in the editor (${run.language}, ${run.theme})`, async () => {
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
        await shot('4-editor');
        await clickButton(app, run.done);
        await waitFor(
          app,
          `return document.querySelector('.result-document .doc-title')?.textContent === ${JSON.stringify(title)};`,
          { what: 'the new title in the result view' },
        );
        await shot('5-result-retitled');

        // A cited PDF page opens in the viewer beside its text.
        if (run.language === 'de') {
          await clickButton(app, 'Zum Chat');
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
