// A student's way through the workspace window of the real program: a page sent from the
// browser becomes a source, is saved sealed and survives a restart, the bar hears the save;
// Ollama is connected in the settings against a stand-in server on loopback; a question gets
// a chat answer (while Tavro searches the sources first, the thinking bubble's mascot shows
// it searching), also to a question sent while a file was still read, and a request for a
// summary leaves a result document in the stored workspace.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { click, screenshot, skipIntroduction, storedWorkspace, type, waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

const EXTENSION_ORIGIN = 'chrome-extension://oliefakockbmfonffhbdecmdjghncigm/';
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function frame(value) {
  const body = Buffer.from(JSON.stringify(value), 'utf8');
  const header = Buffer.alloc(4);
  header.writeUInt32LE(body.length);
  return Buffer.concat([header, body]);
}

function sendFromBrowser(message) {
  const binary = join(process.env.TAVRO_BUILD_DIR, 'native-host', 'tavro-native-host');
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [EXTENSION_ORIGIN], { stdio: ['pipe', 'pipe', 'ignore'] });
    const chunks = [];
    const timer = setTimeout(() => child.kill('SIGKILL'), 20_000);
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    child.on('exit', (code) => {
      clearTimeout(timer);
      child.stdin.destroy();
      const out = Buffer.concat(chunks);
      resolve({ code, reply: out.length >= 4 ? JSON.parse(out.subarray(4)) : null });
    });
    child.stdin.write(frame(message));
  });
}

function line(content) {
  return JSON.stringify({ message: { role: 'assistant', content }, done: false }) + '\n';
}

// Answers like Ollama: the model list, and chat turns streamed line by line.
// Lets the stand-in's answer after the search go.
const searched = {};
searched.held = new Promise((resolve) => (searched.release = resolve));

function standInOllama(chats) {
  return createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', async () => {
      if (req.url === '/api/tags') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ models: [{ name: 'nomic-embed-text' }, { name: 'qwen3:8b' }] }));
        return;
      }
      chats.push(JSON.parse(body));
      const asked = JSON.stringify(chats.at(-1).messages.at(-1));
      // This question is first answered by a search in the sources; the answer after it waits
      // until the test lets it go.
      const question = chats.at(-1).messages.findLast((message) => message.role === 'user');
      if (String(question?.content).includes('Atmungskette')) {
        res.writeHead(200, { 'content-type': 'application/x-ndjson' });
        if (!chats.at(-1).messages.some((message) => message.role === 'tool')) {
          const call = { function: { name: 'search_sources', arguments: { query: 'Atmungskette' } } };
          res.write(JSON.stringify({ message: { role: 'assistant', content: '', tool_calls: [call] }, done: false }) + '\n');
        } else {
          await searched.held;
          res.write(line('Sie liefert ATP.'));
        }
        res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
        return;
      }
      const pieces = asked.includes('Zusammenfassung')
        ? ['# Photosynthese\n\n', 'Pflanzen wandeln Licht ', 'in chemische Energie um.']
        : ['Licht wird in ', 'chemische Energie ', 'umgewandelt.'];
      res.writeHead(200, { 'content-type': 'application/x-ndjson' });
      for (const piece of pieces) {
        res.write(line(piece));
        await sleep(30);
      }
      res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
    });
  });
}

describe('workspace flows', () => {
  let app;
  let server;
  const chats = [];

  before(async () => {
    // Earlier test files share this HOME and may have stored a draft of their own.
    await rm(join(DATA, 'workspace.enc'), { force: true });
    server = standInOllama(chats);
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
    app = await DesktopSession.start();
    await app.pages();
  });

  after(async () => {
    await app?.end();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  });

  test('a page from the browser becomes a source, saved sealed and heard by the bar', async () => {
    await app.useWindow('bar');
    await app.executeAsync(
      'const done = arguments[0]; window.__updates = [];' +
        "window.__TAVRO_NATIVE__.listen('tavro:workspace-updated', (p) => window.__updates.push(p))" +
        '.then(() => done(true));',
    );
    await app.useWindow('workspace');
    await waitFor(app, "return document.querySelector('.ask-field__text') !== null;");
    await skipIntroduction(app);

    const title = 'Photosynthese – Wikipedia';
    const { code, reply } = await sendFromBrowser({
      version: 1,
      title,
      url: 'https://de.wikipedia.org/wiki/Photosynthese',
      text: 'Bei der Photosynthese wird Lichtenergie in chemische Energie umgewandelt.',
      capturedAt: '2027-03-15T12:30:00+02:00',
      scope: 'selection',
    });
    assert.equal(code, 0);
    assert.equal(reply?.ok, true, JSON.stringify(reply));

    await waitFor(
      app,
      `return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === ${JSON.stringify(title)});`,
      { what: 'the source chip' },
    );
    await screenshot(app, 'workspace-01-source-added');

    let workspace;
    for (let i = 0; i < 50; ++i) {
      workspace = await storedWorkspace(app);
      if (workspace?.sources?.length === 1) break;
      await sleep(200);
    }
    assert.equal(workspace.sources.length, 1);
    assert.equal(workspace.sources[0].context.kind, 'browser');
    assert.equal(workspace.sources[0].context.capturedAt, '2027-03-15T10:30:00.000Z');

    const file = await readFile(join(DATA, 'workspace.enc'));
    assert.equal(file.subarray(0, 6).toString('latin1'), 'TAVRO\x01');
    assert.equal(file.includes(Buffer.from('Lichtenergie')), false, 'sealed on disk');

    await app.useWindow('bar');
    const updates = await waitFor(app, 'return window.__updates.length > 0 && window.__updates;');
    assert.deepEqual(updates.at(-1), { windowLabel: 'workspace' });
  });

  test('Ollama is connected in the settings and answers a question in the chat', async () => {
    await app.useWindow('workspace');
    await click(app, '.top-bar__settings');
    await click(app, '.settings-section > summary');
    await click(app, '.ai-card[data-provider="ollama"] .ai-card__head');
    await click(app, '.ai-card[data-provider="ollama"] button[type="submit"]');
    const connected = await waitFor(
      app,
      "return document.querySelector('.ai-panel__success')?.textContent;",
      { what: 'the connection confirmed' },
    );
    assert.match(connected, /· qwen3:8b$/);
    await screenshot(app, 'workspace-02-ollama-connected');
    await click(app, '.settings-layer__bar > button');

    await type(app, '.ask-field__text', 'Was passiert bei der Photosynthese?\uE007');
    const answer = await waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "return document.querySelector('.chat-message--assistant .chat-message__body')?.textContent;",
      { what: 'the chat answer', timeoutMs: 60_000 },
    );
    assert.equal(answer, 'Licht wird in chemische Energie umgewandelt.');
    await screenshot(app, 'workspace-03-chat-answer');
    assert.equal(chats[0].model, 'qwen3:8b');
    assert.ok(JSON.stringify(chats[0]).includes('Lichtenergie'), 'the source went with the question');
  });

  test('while Tavro searches the sources, the chat shows its mascot searching', async () => {
    await app.useWindow('workspace');
    await type(app, '.ask-field__text', 'Was ist die Atmungskette?\uE007');
    try {
      const mascot = await waitFor(
        app,
        "const m = document.querySelector('.chat-thinking [data-avatar-renderer]');" +
          "return m?.dataset.avatarActivity && { state: m.dataset.avatarState, activity: m.dataset.avatarActivity," +
          "  label: m.getAttribute('aria-label') };",
        { what: 'the thinking mascot at its search', timeoutMs: 30_000 },
      );
      assert.deepEqual(mascot, {
        state: 'reading',
        activity: 'searching',
        label: 'Tavro: Reading the document · searching',
      });
      await screenshot(app, 'workspace-03b-chat-searching');
    } finally {
      // The later questions are not held up, whatever happened here.
      searched.release();
    }
    const answer = await waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "return [...document.querySelectorAll('.chat-message--assistant .chat-message__body')].at(-1)?.textContent;",
      { what: 'the answer after the search', timeoutMs: 60_000 },
    );
    assert.equal(answer, 'Sie liefert ATP.');
  });

  test('Enter while a file is read sends the question once, alone, when the reading ended', async () => {
    await app.useWindow('workspace');
    // A file whose reading the test ends: its content is handed over only on release.
    await app.execute(
      'const file = new File([arguments[0]], "Atmung.csv", { type: "text/csv" });' +
        'const read = file.arrayBuffer.bind(file);' +
        'const held = new Promise((resolve) => { window.__releaseRead = resolve; });' +
        'file.arrayBuffer = () => held.then(read);' +
        'const data = new DataTransfer(); data.items.add(file);' +
        "document.querySelector('main').dispatchEvent(" +
        "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
        'return true;',
      ['Stoff;Ort\nATP;Mitochondrien Energie\n'],
    );
    await waitFor(app, "return document.querySelector('.source-chip--reading') !== null;", {
      what: 'the field saying "Reading …"',
    });
    const asked = chats.length;
    const answersBefore = await app.execute(
      "return document.querySelectorAll('.chat-message--assistant').length;",
    );
    await type(app, '.ask-field__text', 'Was ist Zellatmung?\uE007');
    // Taken at once and said so; nothing goes out before the file is read.
    const waiting = await waitFor(
      app,
      "const hint = document.querySelector('.hint')?.textContent;" +
        "return hint && { hint, field: document.querySelector('.ask-field__text').value," +
        " reading: document.querySelector('.source-chip--reading') !== null };",
      { what: 'the hint that the question waits' },
    );
    assert.deepEqual(waiting, {
      hint: waiting.hint.startsWith('One') ? "One moment – I'm still reading the file …"
        : 'Einen Moment – ich lese die Datei noch fertig ein …',
      field: '',
      reading: true,
    });
    await screenshot(app, 'workspace-03b-question-waits-for-reading');
    // What the student types next starts a question of its own.
    await type(app, '.ask-field__text', 'Und danach?');
    await sleep(300);
    assert.equal(chats.length, asked, 'nothing was sent while the file was read');

    await app.execute('window.__releaseRead(); return true;');
    const answered = await waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "const answers = document.querySelectorAll('.chat-message--assistant .chat-message__body');" +
        `return answers.length > ${answersBefore} && answers[answers.length - 1].textContent;`,
      { what: 'the answer to the waiting question', timeoutMs: 60_000 },
    );
    assert.equal(answered, 'Licht wird in chemische Energie umgewandelt.');
    assert.equal(chats.length, asked + 1, 'the question went out once');
    const question = chats.at(-1).messages.filter((m) => m.role === 'user').at(-1);
    assert.match(JSON.stringify(question.content), /Was ist Zellatmung\?/);
    assert.doesNotMatch(JSON.stringify(chats.at(-1)), /Und danach/);
    assert.ok(JSON.stringify(chats.at(-1)).includes('Mitochondrien Energie'), 'with the file read');
    assert.equal(
      await app.execute("return document.querySelector('.ask-field__text').value;"),
      'Und danach?',
    );
    await screenshot(app, 'workspace-03c-waiting-question-answered');
    // The next tests start from the browser page alone and an empty field.
    await click(app, 'button.source-chip__remove[aria-label*="Atmung.csv"]');
    await app.execute(
      "const field = document.querySelector('.ask-field__text');" +
        "Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set.call(field, '');" +
        "field.dispatchEvent(new Event('input', { bubbles: true })); return true;",
    );
  });

  test('a request for a summary leaves a result document in the stored workspace', async () => {
    await app.useWindow('workspace');
    await type(app, '.ask-field__text', 'Schreib mir eine Zusammenfassung als Markdown\uE007');
    await waitFor(app, "return document.querySelector('.result-document h1')?.textContent;", {
      what: 'the result document',
      timeoutMs: 60_000,
    });
    await screenshot(app, 'workspace-04-result');
    let workspace;
    for (let i = 0; i < 50; ++i) {
      workspace = await storedWorkspace(app);
      if (workspace?.documents?.length === 1) break;
      await sleep(200);
    }
    assert.equal(workspace.documents[0].title, 'Photosynthese');
    assert.deepEqual(workspace.resultIds, [workspace.documents[0].id]);
  });

  test('the source survives a restart of the program', async () => {
    await app.end();
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await waitFor(app, "return document.querySelector('.ask-field__text') !== null;");
    const workspace = await storedWorkspace(app);
    assert.equal(workspace.sources.length, 1);
    assert.equal(workspace.settings.aiProvider, 'ollama');
    await screenshot(app, 'workspace-05-after-restart');
  });
});
