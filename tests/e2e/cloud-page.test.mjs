// The cloud as a student meets it in the real program: the connection is checked and taken
// over in the settings, sign-in with an e-mail code in the workspace reaches the bar's page,
// a question runs as a cloud task whose answer and citations stream into the chat, a stream
// that drops mid-way resumes without repeating text, and signing out in the workspace signs
// the bar out too. The service is a stand-in on loopback under a public name.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { click, screenshot, skipIntroductionIfShown, type, waitFor } from './page-actions.mjs';
import { startWithStandIn } from './stand-in.mjs';

const HOST = 'api.tavro.app';
const ORIGIN = `https://${HOST}`;
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const USER = {
  id: '6f1c2d9e-4a8b-4c1d-9e2f-3a4b5c6d7e8f',
  email: 'lena@example.org',
};
const CODE = '482913';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const piece = (value) => Buffer.from(JSON.stringify(value)).toString('base64url');
const token = (claims) => `${piece({ alg: 'HS256', typ: 'JWT' })}.${piece(claims)}.c2lnbmF0dXJl`;
const ANON_KEY = token({ role: 'anon', iss: 'tavro-e2e' });

function session(serial) {
  const now = Math.floor(Date.now() / 1000);
  return {
    access_token: token({
      sub: USER.id,
      email: USER.email,
      role: 'authenticated',
      exp: now + 3600,
      n: serial,
    }),
    token_type: 'bearer',
    expires_in: 3600,
    expires_at: now + 3600,
    refresh_token: `refresh-${serial}`,
    user: {
      id: USER.id,
      aud: 'authenticated',
      role: 'authenticated',
      email: USER.email,
      app_metadata: {},
      user_metadata: {},
      created_at: '2026-12-01T10:00:00Z',
    },
  };
}

const CONFIG = {
  version: 1,
  auth: true,
  ai: true,
  research: false,
  limits: {
    fileBytes: 26214400,
    requestBytes: 2097152,
    contexts: 12,
    contextCharacters: 200000,
    outputTokens: 8192,
    timeoutMs: 180000,
  },
  login: { supabaseUrl: ORIGIN, supabaseAnonKey: ANON_KEY },
};

const CITATION = {
  contextId: '0b7e3c1a-2f4d-4e6a-8b9c-1d2e3f4a5b6c',
  quote: 'Pflanzen wandeln Lichtenergie in chemische Energie um.',
  label: 'Lexikon: Photosynthese',
  sourceUrl: 'https://lexikon.example.org/photosynthese',
  retrievedAt: '2026-12-13T09:00:00Z',
  sourceHash: 'a'.repeat(64),
};

// The events of one cloud task; the answer text arrives in three pieces.
function taskEvents(taskId, words) {
  return [
    { type: 'start', taskId },
    { type: 'progress', message: 'Quellen werden gelesen' },
    ...words.map((text) => ({ type: 'text', text })),
    { type: 'citation', citation: CITATION },
    // Neither a sent source nor a retrieved one: the page drops it.
    {
      type: 'citation',
      citation: {
        contextId: '11111111-2222-4333-8444-555555555555',
        quote: 'erfunden',
        label: 'x',
      },
    },
    { type: 'done', taskId },
  ];
}

describe('cloud in the pages', () => {
  let app;
  let stand;
  const seen = [];
  const tasks = [];
  let signedIn = new Set();
  let serial = 0;
  let dropNext = false;
  // The first quota request waits for the test and then fails; later ones answer.
  let quotaHeld;
  let quotaAsked = 0;

  function json(res, status, value) {
    res.writeHead(status, { 'content-type': 'application/json' });
    res.end(value === undefined ? '' : JSON.stringify(value));
  }

  function serveTask(req, res, body) {
    const resumeAfter = req.headers['last-event-id'] ?? null;
    tasks.push({
      authorization: req.headers.authorization,
      resumeAfter,
      body: JSON.parse(body),
    });
    const request = tasks.at(-1).body;
    let state = tasks.find((t) => t.body.requestId === request.requestId && t.state)?.state;
    if (state === undefined) {
      const taskId = crypto.randomUUID();
      const words =
        tasks.length === 1 ? ['Licht ', 'wird ', 'umgewandelt.'] : ['Erst ', 'dann ', 'weiter.'];
      state = { taskId, events: taskEvents(taskId, words), drop: dropNext };
      dropNext = false;
      tasks.at(-1).state = state;
    }
    res.writeHead(200, {
      'content-type': 'text/event-stream',
      'cache-control': 'no-store',
    });
    // A resumption repeats the event before the cursor, as a service may.
    const after = resumeAfter === null ? 0 : Math.max(0, Number(resumeAfter.split(':')[1]) - 1);
    const write = async () => {
      for (let index = after; index < state.events.length; index += 1) {
        res.write(
          `id: ${state.taskId}:${index + 1}\ndata: ${JSON.stringify(state.events[index])}\n\n`,
        );
        await sleep(40);
        if (state.drop && index === 3) {
          state.drop = false;
          res.socket.destroy();
          return;
        }
      }
      res.end();
    };
    void write();
  }

  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    await rm(join(DATA, 'session.enc'), { force: true });
    stand = await startWithStandIn(HOST, (req, res) => {
      let body = '';
      req.on('data', (chunk) => (body += chunk));
      req.on('end', () => {
        const path = req.url;
        seen.push(`${req.method} ${path.split('?')[0]}`);
        const bearer = (req.headers.authorization ?? '').replace(/^Bearer /, '');
        if (path === '/v1/config') return json(res, 200, CONFIG);
        if (path === '/auth/v1/otp') return json(res, 200, {});
        if (path.startsWith('/auth/v1/verify')) {
          const sent = JSON.parse(body);
          if (sent.token !== CODE || sent.email !== USER.email)
            return json(res, 403, {
              code: 'otp_expired',
              msg: 'Token has expired or is invalid',
            });
          const made = session(++serial);
          signedIn.add(made.access_token);
          return json(res, 200, made);
        }
        if (path.startsWith('/auth/v1/user')) {
          return signedIn.has(bearer)
            ? json(res, 200, session(0).user)
            : json(res, 401, { code: 'bad_jwt', msg: 'invalid JWT' });
        }
        if (path.startsWith('/auth/v1/logout')) {
          if (!path.includes('scope=local')) signedIn = new Set();
          res.writeHead(204);
          return res.end();
        }
        if (path === '/v1/usage') {
          quotaAsked += 1;
          if (quotaAsked === 1) {
            quotaHeld = () => json(res, 503, { error: { message: 'busy' } });
            return undefined;
          }
          return json(res, 200, {
            period: '2026-12',
            usage: { used_tokens: 12500, reserved_tokens: 800 },
            limits: { monthly_tokens: 500000, parallel_tasks: 2 },
          });
        }
        if (path === '/v1/account/retention') return json(res, 200, { contentRetentionDays: 30 });
        if (path === '/v1/tasks' && req.method === 'POST') return serveTask(req, res, body);
        return json(res, 404, { error: { message: 'not here' } });
      });
    });
    app = stand.app;
    await app.pages();
  });

  after(async () => {
    await stand?.end();
    // Later test files start from a program without a cloud connection.
    await rm(join(DATA, 'workspace.enc'), { force: true });
    await rm(join(DATA, 'session.enc'), { force: true });
  });

  const barSession = async () => {
    await app.useWindow('bar');
    return app.executeAsync(
      "const done = arguments[0]; import('/assets/cloud.js').then((m) => done(m.barSessionState()), (e) => done({ failed: String(e) }));",
    );
  };

  async function waitForBar(check, what) {
    for (let i = 0; i < 100; i += 1) {
      const state = await barSession();
      if (check(state)) return state;
      await sleep(150);
    }
    throw new Error(`the bar never showed ${what}: ${JSON.stringify(await barSession())}`);
  }

  test('the connection is checked and taken over in the settings', async () => {
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    await click(app, '.top-bar__settings');
    // The built-in AI answers through the cloud: its card is offered only once one is set up.
    const builtInCard =
      "return document.querySelector('.settings-layer .ai-card[data-provider=\"tavro\"]') !== null;";
    assert.equal(await app.execute(builtInCard), false);
    await click(app, '.settings-fold:has([data-testid="cloud-section-connection"]) > summary');
    await click(app, '[data-testid="cloud-section-connection"] > summary');
    await type(
      app,
      '[data-testid="cloud-connection"] input[name="apiUrl"]',
      `https://${HOST.toUpperCase()}/`,
    );
    await click(app, '[data-testid="cloud-connection"] .cloud-actions .button-primary');
    const found = await waitFor(
      app,
      'return document.querySelector(\'[data-testid="cloud-found"]\')?.innerText;',
      { what: 'the found connection' },
    );
    assert.match(found, new RegExp(ORIGIN.replace(/\./g, '\\.')));
    await screenshot(app, 'cloud-01-endpoint-checked');
    await click(app, '[data-testid="cloud-found"] button');
    await waitFor(
      app,
      'return document.querySelector(\'[data-testid="cloud-sign-in"]\') !== null;',
      { what: 'the sign-in form' },
    );
    assert.ok(seen.includes('GET /v1/config'));
    await waitFor(app, builtInCard, { what: 'the built-in AI offered with the cloud' });
  });

  test('signing in with an e-mail code in the workspace reaches the bar', async () => {
    await waitForBar((state) => state.status === 'ready', 'a login client');
    await app.useWindow('workspace');
    await type(app, '[data-testid="cloud-sign-in"] input[name="email"]', USER.email);
    await click(app, '[data-testid="cloud-sign-in"] button[type="submit"]');
    // A wrong code is told in the page's own words, never the service's English.
    await type(app, '[data-testid="cloud-sign-in"] input[name="code"]', '000000');
    await click(app, '[data-testid="cloud-sign-in"] button[type="submit"]');
    const refused = await waitFor(
      app,
      "return document.querySelector('.toast[role=\"alert\"]')?.textContent;",
      { what: 'the refused code' },
    );
    assert.match(refused, /Der Code stimmt nicht oder ist abgelaufen|The code is wrong or has expired/);
    assert.doesNotMatch(refused, /Token has expired/);
    await screenshot(app, 'cloud-02-wrong-code');
    await type(app, '[data-testid="cloud-sign-in"] input[name="code"]', `\uE009a\uE009${CODE}`);
    await screenshot(app, 'cloud-02-code-entered');
    await click(app, '[data-testid="cloud-sign-in"] button[type="submit"]');
    const who = await waitFor(
      app,
      'return document.querySelector(\'[data-testid="cloud-signed-in"]\')?.innerText;',
      { what: 'the signed-in account' },
    );
    assert.match(who, new RegExp(USER.email));
    // While the quota loads the panel says so; a failed read offers to ask again.
    await waitFor(
      app,
      'return document.querySelector(\'[data-testid="cloud-usage-loading"]\') !== null;',
      { what: 'the quota loading line' },
    );
    await screenshot(app, 'cloud-03-quota-loading');
    for (let i = 0; i < 100 && quotaHeld === undefined; ++i) await sleep(100);
    quotaHeld();
    await waitFor(
      app,
      'const retry = [...document.querySelectorAll(\'[data-testid="cloud-account"] button\')].find(' +
        "(b) => /^(Erneut versuchen|Try again)$/.test(b.textContent));" +
        'if (!retry) return false; retry.click(); return true;',
      { what: 'the quota retry' },
    );
    const usage = await waitFor(
      app,
      'return document.querySelector(\'[data-testid="cloud-usage"]\')?.innerText;',
      { what: 'the quota' },
    );
    assert.match(usage, /12[.,]500/);
    await screenshot(app, 'cloud-03-signed-in');

    // The cloud documents are switched on here, once signed in.
    assert.equal(
      await app.execute('return document.querySelector(\'[data-testid="cloud-section-documents"]\');'),
      null,
    );
    await click(app, '[data-testid="cloud-section-account"] button[role="switch"]');
    await waitFor(
      app,
      'return document.querySelector(\'[data-testid="cloud-section-documents"]\') !== null;',
      { what: 'the cloud documents panel' },
    );
    await screenshot(app, 'cloud-03-documents-on');
    const stored = await app.invoke('get_session', { supabaseUrl: ORIGIN });
    assert.equal(JSON.parse(stored.ok).user.email, USER.email);

    const bar = await waitForBar((state) => state.email !== null, 'the session');
    assert.deepEqual(bar, {
      status: 'ready',
      userId: USER.id,
      email: USER.email,
    });
  });

  test('a question runs as a cloud task and its answer streams into the chat with a citation', async () => {
    await app.useWindow('workspace');
    await click(app, '.settings-layer__bar > button');
    await type(app, '.ask-field__text', 'Was passiert bei der Photosynthese?\uE007');
    const answer = await waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "const body = [...document.querySelectorAll('.chat-message--assistant .chat-message__body')].at(-1);" +
        'return body && body.textContent;',
      { what: 'the cloud answer', timeoutMs: 60_000 },
    );
    assert.equal(answer, 'Licht wird umgewandelt.');
    await screenshot(app, 'cloud-04-cloud-answer');
    assert.equal(tasks.length, 1);
    assert.match(tasks[0].authorization, /^Bearer [\w-]+\.[\w-]+\.[\w-]+$/);
    assert.match(tasks[0].body.prompt, /Photosynthese/);
    assert.equal(tasks[0].body.research, false);

    let message;
    for (let i = 0; i < 50 && message?.sourceRefs === undefined; i += 1) {
      const loaded = await app.invoke('load_workspace');
      message = JSON.parse(loaded.ok ?? '{"messages":[]}').messages.find(
        (m) => m.role === 'assistant' && m.text !== '',
      );
      await sleep(150);
    }
    assert.equal(message.sourceRefs.length, 1, 'the unbacked citation is dropped');
    assert.equal(message.sourceRefs[0].url, CITATION.sourceUrl);
  });

  test('a stream that drops mid-way resumes the same task without repeating text', async () => {
    dropNext = true;
    const before = tasks.length;
    await app.useWindow('workspace');
    await type(app, '.ask-field__text', 'Und wie geht es weiter?\uE007');
    const answer = await waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "const texts = [...document.querySelectorAll('.chat-message--assistant .chat-message__body')];" +
        'return texts.length > 1 && texts.at(-1).textContent;',
      { what: 'the resumed answer', timeoutMs: 60_000 },
    );
    assert.equal(answer, 'Erst dann weiter.');
    await screenshot(app, 'cloud-05-resumed-answer');
    const resumed = tasks.slice(before);
    assert.ok(resumed.length >= 2, `${resumed.length} requests`);
    assert.equal(resumed[0].resumeAfter, null);
    assert.equal(resumed.at(-1).resumeAfter, `${resumed[0].state.taskId}:4`);
    assert.equal(resumed.at(-1).body.requestId, resumed[0].body.requestId);
  });

  test('signing out in the workspace signs the bar out', async () => {
    await app.useWindow('workspace');
    await click(app, '.top-bar__settings');
    await click(app, '.settings-fold:has([data-testid="cloud-section-connection"]) > summary');
    await click(app, '[data-testid="cloud-signed-in"] button');
    await waitFor(
      app,
      'return document.querySelector(\'[data-testid="cloud-sign-in"]\') !== null;',
      { what: 'the sign-in form again' },
    );
    await screenshot(app, 'cloud-06-signed-out');
    const stored = await app.invoke('get_session', { supabaseUrl: ORIGIN });
    assert.equal(stored.ok, null);
    const bar = await waitForBar((state) => state.email === null, 'the sign-out');
    assert.equal(bar.status, 'ready');
  });
});
