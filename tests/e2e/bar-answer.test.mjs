// A question asked in the bar in the real program: its live answer keeps the newest line in view
// while older lines leave at the top, above the ask field, and every fixed status line of the
// pill fits its 200 px whole in German and English. The question is stored when it is asked and
// the answer while it streams, not only once it is finished. Screenshots are kept for review.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  connectOllama,
  screenshot,
  skipIntroductionIfShown,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import { findWindow, sleep, windowGeometry, xdotool } from './x11.mjs';

const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const LINES = 24;

// Answers like Ollama, one line of a long answer at a time.
function standInOllama() {
  return createServer((req, res) => {
    req.resume();
    req.on('end', async () => {
      if (req.url === '/api/tags') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
        return;
      }
      res.writeHead(200, { 'content-type': 'application/x-ndjson' });
      for (let n = 1; n <= LINES; ++n) {
        const content = `Zeile ${n}: Die Zellatmung gewinnt Energie aus Glucose.\n`;
        res.write(JSON.stringify({ message: { role: 'assistant', content }, done: false }) + '\n');
        await sleep(250);
      }
      res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
    });
  });
}

// The pill's fixed status lines, as the bar shows them.
const STATUS_LINES = {
  de: ['Loslassen …', 'Nimmt an …', 'Aufgenommen', 'Bitte ansehen', 'Tavro arbeitet …',
    'Schreibt …', 'Hat geantwortet', 'Fertig!', 'Braucht dich kurz', 'Hinweis ansehen',
    '12 Dateien bereit', '12 Texte bereit', '12 Links bereit', '12 Quellen bereit', 'Bereit',
    'Nimmt etwas an', 'Liest …', 'Überlegt …', 'Schau mal rein', 'Ruht'],
  en: ['Let go …', 'Taking it …', 'Added', 'Please have a look', 'Tavro is working …',
    'Writing …', 'Answered', 'Done!', 'Needs you briefly', 'See the note', '12 files ready',
    '12 texts ready', '12 links ready', '12 sources ready', 'Ready', 'Taking something',
    'Reading …', 'Thinking …', 'Have a look', 'Resting'],
};

// Waits for what `script` looks for in the bar; a run that failed instead ends the wait at once
// with the line the bar shows for it.
async function answerOrFailure(app, script, what) {
  const seen = await waitFor(
    app,
    "const failed = document.querySelector('[data-widget-view=failed] .widget-failed');" +
      'if (failed) return { failed: failed.textContent };' +
      `const found = (() => { ${script} })(); return found && { found };`,
    { what, timeoutMs: 60_000 },
  );
  if ('failed' in seen) assert.fail(`the run failed before ${what}: ${seen.failed}`);
  return seen.found;
}

describe('a question asked in the bar', () => {
  let app;
  let server;
  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    server = standInOllama();
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
    app = await DesktopSession.start({ args: ['--autostart'] });
    await app.pages();
  });
  after(async () => {
    await xdotool('mousemove', 0, 0).catch(() => {}); // off the island for the tests after
    await app?.end();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  });

  test('shows the newest line of its live answer above the ask field', async () => {
    await app.useWindow('workspace');
    await app.invoke('open_workspace', {});
    await skipIntroductionIfShown(app);
    await connectOllama(app);

    await app.useWindow('bar');
    // The choice reaches the bar with the workspace's next save; asked before, the bar has no AI.
    await waitFor(
      app,
      "return document.querySelector('[data-testid=bar-view]')?.dataset.aiProvider === 'ollama';",
      { what: 'the bar to have the provider chosen in the workspace' },
    );
    const bar = await findWindow('Tavro — Avatar');
    const g = await windowGeometry(bar);
    await xdotool('mousemove', g.x + 160, g.y + 14);
    await waitFor(app, "return document.querySelector('[data-testid=widget-ask]') !== null;", {
      what: 'the open island',
    });
    await type(app, '[data-testid=widget-ask]', 'Erklär mir die Zellatmung\uE007');

    // Well into the answer: more lines than the panel holds.
    const live = await answerOrFailure(
      app,
      "const live = document.querySelector('.widget-live');" +
        `if (!live || !live.textContent.includes('Zeile 12:')) return false;` +
        "const box = live.getBoundingClientRect();" +
        "const newest = live.querySelector('.widget-live__text > span:last-child').getClientRects();" +
        "const last = newest[newest.length - 1];" +
        "const ask = document.querySelector('.widget-ask').getBoundingClientRect();" +
        'return { overflowing: live.scrollHeight > live.clientHeight,' +
        '  newestShown: last.top >= box.top - 0.5 && last.bottom <= box.bottom + 0.5,' +
        '  aboveAsk: box.bottom <= ask.top, text: live.textContent };',
      'the live answer past its twelfth line',
    );
    assert.deepEqual(
      { overflowing: live.overflowing, newestShown: live.newestShown, aboveAsk: live.aboveAsk },
      { overflowing: true, newestShown: true, aboveAsk: true },
      live.text,
    );
    // Stored while it streams (read before the screenshot, which waits for the page to settle):
    // the question, and the lines of all but the last 2 s or so.
    const question = 'Erklär mir die Zellatmung';
    const lines = (text) => text.match(/Zeile \d+:/g)?.length ?? 0;
    const during = await storedWorkspace(app);
    const asked = during.messages.findLastIndex((message) => message.text === question);
    assert.ok(asked >= 0, 'the question is stored');
    const streaming = during.messages[asked + 1];
    assert.equal(streaming?.unfinished, true, `stored as still being written: ${JSON.stringify(streaming)}`);
    assert.ok(lines(streaming.text) >= 3, `${lines(streaming.text)} lines stored of 12 shown`);
    await screenshot(app, 'bar-answer-live-de');
    await answerOrFailure(
      app,
      "return document.querySelector('[data-widget-view=reply]') !== null;",
      'the finished answer',
    );
    for (const deadline = Date.now() + 5_000; ; await sleep(200)) {
      const answer = (await storedWorkspace(app)).messages.find((m) => m.id === streaming.id);
      if (lines(answer.text) === LINES && answer.unfinished === undefined) break;
      assert.ok(Date.now() < deadline, `the finished answer stored: ${JSON.stringify(answer)}`);
    }
    await xdotool('mousemove', g.x + 160, g.y + 400);
  });

  test('every status line fits the pill whole, in German and English', async () => {
    await app.useWindow('bar');
    const cut = await app.execute(
      "const status = document.querySelector('[data-testid=widget-status]');" +
        'const shown = status.textContent; const cut = [];' +
        'for (const line of arguments[0]) { status.textContent = line;' +
        '  if (status.scrollWidth > status.clientWidth) cut.push(line); }' +
        'status.textContent = shown; return cut;',
      [[...STATUS_LINES.de, ...STATUS_LINES.en]],
    );
    assert.deepEqual(cut, []);
    await app.execute(
      "document.querySelector('[data-testid=widget-status]').textContent = 'Needs you briefly'; return true;",
    );
    await screenshot(app, 'bar-answer-status-en');
  });
});
