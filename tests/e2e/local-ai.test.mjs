// A model turn in the real program: the workspace page starts a turn with the local Ollama
// provider, a stand-in server on 127.0.0.1:11434 streams its reply line by line, and the page
// hears the text and the closing event through its native event listener.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const REQUEST_ID = '3f1c2a9e-7b7d-4f0e-9a51-0c1d2e3f4a5b';

function line(content) {
  return JSON.stringify({ message: { role: 'assistant', content }, done: false }) + '\n';
}

describe('local AI turn', () => {
  let app;
  let server;
  const requests = [];

  before(async () => {
    server = createServer((req, res) => {
      let body = '';
      req.on('data', (chunk) => (body += chunk));
      req.on('end', async () => {
        requests.push({ method: req.method, url: req.url, headers: req.headers, body });
        res.writeHead(200, { 'content-type': 'application/x-ndjson' });
        for (const piece of ['Zellen ', 'teilen ', 'sich.']) {
          res.write(line(piece));
          await sleep(50);
        }
        res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
      });
    });
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
    app = await DesktopSession.start();
  });

  after(async () => {
    await app?.end();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  });

  test('streamed text, then one closing event', async () => {
    await app.useWindow('workspace');
    const listening = await app.executeAsync(
      'const done = arguments[0]; window.__aiEvents = [];' +
        "window.__TAVRO_NATIVE__.listen('tavro:local-ai', (p) => window.__aiEvents.push(p))" +
        '.then(() => done(true), (error) => done(String(error)));',
    );
    assert.equal(listening, true);

    const started = await app.invoke('start_local_ai', {
      requestId: REQUEST_ID,
      provider: 'ollama',
      model: 'llama3.2',
      effort: 'low',
      maxTokens: 1024,
      messages: [{ role: 'user', content: 'Wie teilen sich Zellen?' }],
    });
    assert.deepEqual(started, { ok: null });

    let events = [];
    for (let i = 0; i < 100; ++i) {
      events = await app.execute('return window.__aiEvents;');
      if (events.some((e) => e.kind !== 'text')) break;
      await sleep(100);
    }
    const closing = events.at(-1);
    assert.equal(closing?.kind, 'done', JSON.stringify(events));
    assert.deepEqual(closing.turn, { toolCalls: [], finishReason: 'stop' });
    const texts = events.slice(0, -1);
    assert.ok(texts.every((e) => e.kind === 'text' && e.requestId === REQUEST_ID));
    assert.equal(texts.map((e) => e.text).join(''), 'Zellen teilen sich.');

    assert.equal(requests.length, 1);
    assert.equal(requests[0].url, '/api/chat');
    assert.equal(requests[0].headers.accept, 'application/x-ndjson');
    assert.equal(JSON.parse(requests[0].body).model, 'llama3.2');
  });
});
