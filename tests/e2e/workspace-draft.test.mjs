// The workspace draft in the real program: saved from one window's page, sealed on disk under
// the data folder, loaded by the other window, and announced to both.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { chmodSync, readdirSync, readFileSync, readlinkSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  screenshot,
  skipIntroductionIfShown,
  storedWhen,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { catching, ended, quitLines, start } from './program-end.mjs';
import { DesktopSession } from './webdriver.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

describe('workspace draft', () => {
  let app;

  before(async () => {
    // Earlier test files share this HOME and may have left a draft of their own.
    await rm(join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'), { force: true });
    app = await DesktopSession.start();
  });

  after(async () => {
    await app?.end();
  });

  test('saved from the bar, stored sealed, loaded by the workspace', async () => {
    await app.useWindow('workspace');
    assert.deepEqual(await app.invoke('load_workspace'), { ok: null });

    const listening = await app.executeAsync(
      'const done = arguments[0]; window.__draftUpdates = [];' +
        "window.__TAVRO_NATIVE__.listen('tavro:workspace-updated', (p) => window.__draftUpdates.push(p))" +
        '.then(() => done(true), (error) => done(String(error)));',
    );
    assert.equal(listening, true);

    await app.useWindow('bar');
    const draft = JSON.stringify({ chat: ['Grüße aus der Leiste'], sources: [], n: 1 });
    const saved = await app.invoke('save_workspace', { data: draft, expectedHash: null });
    assert.deepEqual(saved, { ok: createHash('sha256').update(draft, 'utf8').digest('hex') });

    const file = await readFile(
      join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'),
    );
    assert.equal(file.subarray(0, 6).toString('latin1'), 'TAVRO\x01');
    assert.equal(file.length, Buffer.byteLength(draft) + 34);
    assert.equal(file.includes(Buffer.from('Leiste')), false, 'the draft is not readable on disk');

    await app.useWindow('workspace');
    assert.deepEqual(await app.invoke('load_workspace'), { ok: draft });

    let updates = [];
    for (let i = 0; i < 50 && updates.length === 0; ++i) {
      updates = await app.execute('return window.__draftUpdates;');
      if (updates.length === 0) await sleep(100);
    }
    assert.deepEqual(updates, [{ windowLabel: 'bar' }]);

    // A save from the stale revision is refused; the stored draft stays.
    const stale = await app.invoke('save_workspace', { data: '[]', expectedHash: null });
    assert.equal(stale.rejected?.code, 'WORKSPACE_CONFLICT');
    assert.deepEqual(await app.invoke('load_workspace'), { ok: draft });
  });
});

// Drafts of several MB go through the program's own address as bytes: the same replies and
// errors, byte for byte, and tokens that serve only their own window, once.
describe('a large workspace draft', () => {
  let app;
  const STORE = join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc');

  // Built in the page so that only digests cross the driver. Version 2 keeps both pages from
  // taking it as their state and saving over it.
  const BUILD_AND_SAVE = `
    const [megabytes, done] = arguments;
    const line = 'Grüße "zitiert" \\\\ \\u2028 😀 Photosynthese\\n';
    const text = line.repeat(Math.ceil((megabytes * 1e6) / line.length));
    const draft = JSON.stringify({ version: 2, sources: [], documents: [], messages: [{ text }] });
    window.__bigDraft = draft;
    crypto.subtle.digest('SHA-256', new TextEncoder().encode(draft)).then((digest) => {
      const hash = Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join('');
      window.__TAVRO_NATIVE__.invoke('save_workspace', { data: draft, expectedHash: null }).then(
        (value) => done({ saved: value, hash, bytes: new TextEncoder().encode(draft).length }),
        (error) => done({ error }));
    });`;
  const LOAD_DIGEST = `
    const done = arguments[0];
    window.__TAVRO_NATIVE__.invoke('load_workspace').then(async (text) => {
      const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(text));
      done(Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, '0')).join(''));
    }, (error) => done({ error }));`;
  // Talks to the channel directly, as the bridge does, to see the tokens themselves.
  const RAW = `
    const [message, done] = arguments;
    window.webkit.messageHandlers.tavro.postMessage(message).then((reply) =>
      done(typeof reply === 'string' ? JSON.parse(reply) : { bareLength: reply[0].length }));`;
  const FETCH = `
    const [token, method, done] = arguments;
    fetch('tavro://localhost/.bulk/' + token, { method, body: method === 'POST' ? '{"cmd":"load_workspace"}' : undefined })
      .then(async (response) => done({ status: response.status, length: (await response.text()).length }),
            (error) => done({ failed: String(error) }));`;

  before(async () => {
    await rm(STORE, { force: true });
    app = await DesktopSession.start();
    await app.setScriptTimeout(120_000);
  });

  after(async () => {
    await app?.end();
  });

  test('a 4 MB draft is saved, survives a restart and loads intact', async () => {
    await app.useWindow('workspace');
    const result = await app.executeAsync(BUILD_AND_SAVE, [4]);
    assert.equal(result.error, undefined, JSON.stringify(result.error));
    assert.equal(result.saved, result.hash);
    assert.ok(result.bytes > 4e6);
    assert.equal((await readFile(STORE)).length, result.bytes + 34);

    // Errors are the command's own, whichever way the message travelled.
    const conflict = await app.executeAsync(
      'const done = arguments[0];' +
        "window.__TAVRO_NATIVE__.invoke('save_workspace', { data: window.__bigDraft + ' ', expectedHash: null })" +
        '.then((v) => done({ ok: v }), (e) => done({ rejected: e }));',
    );
    assert.equal(conflict.rejected?.code, 'WORKSPACE_CONFLICT');
    const missing = await app.executeAsync(
      'const done = arguments[0];' +
        "window.__TAVRO_NATIVE__.invoke('save_workspace', { expectedHash: 'x'.repeat(600000) })" +
        '.then((v) => done({ ok: v }), (e) => done({ rejected: e }));',
    );
    assert.deepEqual(missing, { rejected: 'command save_workspace missing required key data' });

    await app.end();
    app = await DesktopSession.start();
    await app.setScriptTimeout(120_000);
    await app.useWindow('bar');
    assert.equal(await app.executeAsync(LOAD_DIGEST), result.hash);
  });

  test('a transfer token serves its own window once', async () => {
    await app.useWindow('workspace');
    // The stored draft comes as the string itself, in parts each taken by its own message;
    // other large replies wait behind a token.
    const draft = await app.executeAsync(RAW, ['{"cmd":"load_workspace","args":{}}']);
    assert.ok(draft.parts.length >= 2);
    const takePart = (token) => app.executeAsync(RAW, [`{"part":"${token}"}`]);
    await app.useWindow('bar');
    assert.equal((await takePart(draft.parts[0])).ok, false);
    await app.useWindow('workspace');
    assert.equal((await takePart(draft.parts[0])).ok, false); // spent by the other window's asking
    assert.ok((await takePart(draft.parts[1])).bareLength > 1e6);
    assert.equal((await takePart(draft.parts[1])).ok, false); // once
    const unknown = JSON.stringify({ cmd: 'x'.repeat(600_000), args: {} });
    const reply = await app.executeAsync(RAW, [unknown]);
    assert.match(reply.bulk, /^[0-9a-f]{64}$/);
    const grant = await app.executeAsync(RAW, ['{"bulk":"message"}']);
    assert.match(grant.bulk, /^[0-9a-f]{64}$/);

    // The other window gets nothing, and the tokens are spent by its asking.
    await app.useWindow('bar');
    assert.deepEqual(await app.executeAsync(FETCH, [reply.bulk, 'GET']), { status: 404, length: 0 });
    assert.deepEqual(await app.executeAsync(FETCH, [grant.bulk, 'POST']), { status: 404, length: 0 });
    await app.useWindow('workspace');
    assert.equal((await app.executeAsync(FETCH, [reply.bulk, 'GET'])).status, 404);

    const fresh = await app.executeAsync(RAW, [unknown]);
    const first = await app.executeAsync(FETCH, [fresh.bulk, 'GET']);
    assert.equal(first.status, 200);
    assert.ok(first.length > 600_000);
    assert.equal((await app.executeAsync(FETCH, [fresh.bulk, 'GET'])).status, 404);
    assert.equal((await app.executeAsync(FETCH, ['0'.repeat(64), 'GET'])).status, 404);
  });

  // The web view hands a Blob posted to our address to the native side only as a reference
  // whose reading would end the program. The page posts every kind of body to granted
  // addresses, and so do a worker and a frame it makes itself, which have the web view's own
  // fetch (the native side reads only bodies the bridge marked as bytes); then a beacon.
  const PAGE_POSTS = `
    const [addresses, done] = arguments;
    (async () => {
      const message = '{"cmd":"load_workspace","args":{}}';
      const outcome = async (post) => {
        try {
          const response = await post();
          return { status: response.status, length: (await response.text()).length };
        } catch (error) {
          return { threw: String(error) };
        }
      };
      const form = new FormData();
      form.append('message', message);
      // XMLHttpRequest goes unmarked (the bridge never hands it its key): refused unread.
      const xhr = new XMLHttpRequest();
      xhr.open('POST', addresses[3]);
      const xhrBlob = await new Promise((resolve) => {
        xhr.onloadend = () => resolve({ status: xhr.status, text: xhr.responseText });
        try { xhr.send(new Blob([message])); } catch (error) { resolve({ threw: String(error) }); }
      });
      const capital = (address) => address.replace('tavro://localhost', 'tavro://LOCALHOST');
      const r = {
        blob: await outcome(() => fetch(addresses[0], { method: 'POST', body: new Blob([message]) })),
        capitalBlob: await outcome(() => fetch(capital(addresses[8]), {
          method: 'POST', headers: { 'Tavro-Body': 'bytes' }, body: new Blob([message]) })),
        typedBlob: await outcome(() =>
          fetch(addresses[1], { method: 'POST', body: new Blob([message], { type: 'application/json' }) })),
        request: await outcome(() => fetch(new Request(addresses[2], { method: 'POST', body: new Blob([message]) }))),
        form: await outcome(() => fetch(addresses[3], { method: 'POST', body: form })),
        xhrBlob,
      };
      const poster = 'fetch(' + JSON.stringify(addresses[4]) + ', { method: "POST", body: new Blob([' +
        JSON.stringify(message) + ']) }).then(async (r) => postMessage(r.status + " " + await r.text()),' +
        ' (e) => postMessage(String(e)));';
      r.blobWorker = await new Promise((resolve) => {
        try {
          const worker = new Worker(URL.createObjectURL(new Blob([poster], { type: 'text/javascript' })));
          worker.onmessage = (event) => { worker.terminate(); resolve('ran: ' + event.data); };
          worker.onerror = () => { worker.terminate(); resolve('refused'); };
        } catch (error) {
          resolve('refused: ' + error.name);
        }
      });
      // The host in capitals and the mark set by hand: the page's own Blob is still read into
      // bytes; a worker's and a frame's are refused unread (they lack the bridge's mark). The
      // program lives, and the addresses still take the page's post.
      const markedPoster = poster
        .replace(JSON.stringify(addresses[4]), JSON.stringify(capital(addresses[7])))
        .replace('body: new Blob([', 'headers: { "Tavro-Body": "bytes" }, body: new Blob([')
        .replace('r.status + " " + await r.text()', 'r.status');
      r.capitalWorker = await new Promise((resolve) => {
        const worker = new Worker(URL.createObjectURL(new Blob([markedPoster], { type: 'text/javascript' })));
        worker.onmessage = (event) => { worker.terminate(); resolve(event.data); };
        worker.onerror = (event) => { worker.terminate(); resolve('failed: ' + event.message); };
      });
      r.afterCapitalWorker = await outcome(() => fetch(addresses[7], { method: 'POST', body: message }));
      // What the frame posts is refused unread, and the address stays good for a post as bytes.
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      const framed = (body) => frame.contentWindow.fetch(addresses[6], { method: 'POST', body }).then(
        async (response) => ({ status: response.status, text: await response.text() }),
        (error) => ({ threw: String(error) }));
      r.frameBlob = await framed(new frame.contentWindow.Blob([message]));
      r.frameBytes = await framed(new TextEncoder().encode(message));
      r.frameCapitalBlob = await frame.contentWindow.fetch(capital(addresses[6]), {
        method: 'POST', headers: { 'Tavro-Body': 'bytes' }, body: new frame.contentWindow.Blob([message]),
      }).then(async (response) => ({ status: response.status, text: await response.text() }),
              (error) => ({ threw: String(error) }));
      frame.remove();
      r.afterFrame = await outcome(() => fetch(addresses[6], { method: 'POST', body: message }));
      try {
        r.beacon = navigator.sendBeacon(addresses[5], new Blob([message]));
      } catch (error) {
        r.beacon = String(error);
      }
      r.afterBeacon = (await fetch(addresses[5], { method: 'POST', body: message })).status;
      return r;
    })().then(done, (error) => done({ failed: String(error) }));`;

  test("the page's Blob is read into bytes, its host in any case; a form and the posts of its own worker and frame are refused, the mark set by hand included; the program lives", async () => {
    await app.useWindow('workspace');
    const addresses = [];
    for (let i = 0; i < 9; ++i) {
      const grant = await app.executeAsync(RAW, ['{"bulk":"message"}']);
      addresses.push('tavro://localhost/.bulk/' + grant.bulk);
    }
    const r = await app.executeAsync(PAGE_POSTS, [addresses]);
    assert.equal(r.failed, undefined, r.failed);
    for (const kind of ['blob', 'typedBlob', 'request', 'capitalBlob']) {
      assert.equal(r[kind].status, 200, `${kind}: ${JSON.stringify(r[kind])}`);
      assert.ok(r[kind].length > 4e6, kind);
    }
    const refused = 'TypeError: A message to Tavro is sent as text or bytes.';
    assert.deepEqual(r.form, { threw: refused });
    assert.deepEqual(r.xhrBlob, { status: 400, text: 'A message to Tavro is sent as text or bytes.' });
    assert.equal(r.blobWorker, 'ran: 400 A message to Tavro is sent as text or bytes.');
    assert.equal(r.capitalWorker, 400);
    assert.equal(r.afterCapitalWorker.status, 200);
    assert.ok(r.afterCapitalWorker.length > 4e6);
    for (const kind of ['frameBlob', 'frameBytes', 'frameCapitalBlob']) {
      assert.deepEqual(r[kind], { status: 400, text: 'A message to Tavro is sent as text or bytes.' }, kind);
    }
    assert.equal(r.afterFrame.status, 200);
    // A beacon goes only over the web's own schemes: it never reaches our address, whose grant
    // is still unspent after it.
    assert.match(String(r.beacon), /TypeError/);
    assert.equal(r.afterBeacon, 200);
    assert.match(await app.executeAsync(LOAD_DIGEST), /^[0-9a-f]{64}$/);
  });

  test('large replies of commands that ran all wait for the page; the rest are refused first', async () => {
    await app.useWindow('workspace');
    // 40 commands at once, each with a large reply, none fetched before all have answered.
    const unknown = JSON.stringify({ cmd: 'x'.repeat(600_000), args: {} });
    const replies = await app.executeAsync(
      'const [message, done] = arguments;' +
        'const post = (text) => window.webkit.messageHandlers.tavro.postMessage(text).then(JSON.parse);' +
        'Promise.all(Array.from({ length: 40 }, () => post(message))).then(done);',
      [unknown],
    );
    const held = replies.filter((reply) => typeof reply.bulk === 'string');
    const refused = replies.filter((reply) => reply.ok === false);
    assert.equal(held.length + refused.length, 40);
    assert.ok(held.length >= 1 && held.length <= 16, `${held.length} held`);
    for (const reply of refused) assert.equal(reply.value.code, 'NATIVE_BUSY');
    for (const reply of held) {
      const fetched = await app.executeAsync(FETCH, [reply.bulk, 'GET']);
      assert.equal(fetched.status, 200, 'no held reply gave way to another');
      assert.ok(fetched.length > 600_000);
    }
    // The slots are free again.
    assert.match((await app.executeAsync(RAW, [unknown])).bulk, /^[0-9a-f]{64}$/);
  });
});

// The bar adds a source while the student is still typing in the workspace's ask field: the
// two saves do not collide, so the workspace takes the source and keeps saving the prompt.
describe('a source from the bar while typing in the workspace', () => {
  let app;
  const TEXT = 'Ribosomen bauen aus Aminosäuren die Proteine der Zelle zusammen.';

  before(async () => {
    await rm(join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'), {
      force: true,
    });
    app = await DesktopSession.start();
    await app.pages();
  });

  after(async () => {
    await app?.end();
  });

  test('no conflict banner, the source is shown and the latest prompt is stored', async () => {
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    await type(app, '.ask-field__text', 'Wie entstehen');
    // The closed introduction and the first words are saved before the bar comes in.
    assert.equal((await storedWhen(app, 'Wie entstehen'))?.draftPrompt, 'Wie entstehen');
    await app.executeAsync(
      'const done = arguments[0]; window.__draftUpdates = [];' +
        "window.__TAVRO_NATIVE__.listen('tavro:workspace-updated', (p) => window.__draftUpdates.push(p))" +
        '.then(() => done(true));',
    );
    // Keystrokes faster than the autosave delay keep this window's change unsaved for as long
    // as the bar takes to save its own.
    await app.execute(
      "const field = document.querySelector('.ask-field__text');" +
        'const setValue =' +
        "  Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;" +
        "const more = ' eigentlich Proteine in der Zelle und wozu braucht man sie'.split('');" +
        'window.__typing = setInterval(() => {' +
        '  setValue.call(field, field.value + (more.shift() ?? "."));' +
        "  field.dispatchEvent(new Event('input', { bubbles: true }));" +
        '}, 100);' +
        'return true;',
    );
    await waitFor(
      app,
      "return document.querySelector('.ask-field__text').value !== 'Wie entstehen';",
      { what: 'typing under way' },
    );

    await app.useWindow('bar');
    await app.execute(
      'const data = new DataTransfer();' +
        "data.setData('text/plain', arguments[0]);" +
        "const island = document.querySelector('[data-testid=widget-island]');" +
        'island.dispatchEvent(' +
        "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
        'return true;',
      [TEXT],
    );
    await waitFor(
      app,
      'return document.querySelector("[data-testid=desktop-widget]")?.dataset.widgetDrop' +
        " === 'accepted';",
      { what: 'the bar taking the text' },
    );

    await app.useWindow('workspace');
    await waitFor(app, 'return window.__draftUpdates.some((p) => p.windowLabel === "bar");', {
      what: "the bar's save announced",
    });
    // Still typing while the announcement arrived; the student finishes the question by hand.
    await app.execute('clearInterval(window.__typing); return true;');
    await type(app, '.ask-field__text', ' Ende');

    await waitFor(
      app,
      "return [...document.querySelectorAll('.source-chip__name')]" +
        ".some((n) => n.textContent.startsWith('Ribosomen bauen'));",
      { what: 'the source chip from the bar' },
    );
    const prompt = await app.execute("return document.querySelector('.ask-field__text').value;");
    assert.match(prompt, /^Wie entstehen e.* Ende$/);
    const stored = await storedWhen(app, prompt);
    assert.equal(stored?.draftPrompt, prompt, 'the latest prompt is stored');
    assert.deepEqual(stored.sources.map((source) => source.context.text), [TEXT]);
    const banner = await app.execute("return document.querySelector('.save-banner') === null;");
    assert.equal(banner, true, 'no conflict banner');
    await screenshot(app, 'workspace-draft-merged-bar-source');
  });
});

// A fresh session whose bar records the phases of each drop in `window.__drops`.
async function startWatchingBarDrops() {
  await rm(join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'), {
    force: true,
  });
  const app = await DesktopSession.start();
  await app.pages();
  await app.useWindow('workspace');
  await skipIntroductionIfShown(app);
  await app.useWindow('bar');
  await app.execute(
    'window.__drops = [];' +
      'const root = document.querySelector("[data-testid=desktop-widget]");' +
      'new MutationObserver(() => window.__drops.push(root.dataset.widgetDrop))' +
      '  .observe(root, { attributes: true, attributeFilter: ["data-widget-drop"] });' +
      'return true;',
  );
  return app;
}

// Waits in the workspace for the chip whose name begins with `name`.
function waitForChip(app, name) {
  return waitFor(
    app,
    "return [...document.querySelectorAll('.source-chip__name')]" +
      `.some((chip) => chip.textContent.startsWith(${JSON.stringify(name)}));`,
    { what: `the chip of ${name}` },
  );
}

// In the workspace, once the chip whose name begins with `name` is shown: at the time `at` on
// the page's clock, removes that source and types `prompt` into the ask field.
async function removeAndTypeAt(app, name, prompt, at) {
  await app.useWindow('workspace');
  await waitForChip(app, name);
  await app.execute(
    "const field = document.querySelector('.ask-field__text');" +
      "const setValue = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;" +
      'setTimeout(() => {' +
      "  const chip = [...document.querySelectorAll('.source-chip')].find((c) =>" +
      "    c.querySelector('.source-chip__name').textContent.startsWith(arguments[0]));" +
      "  chip.querySelector('.source-chip__remove').click();" +
      '  setValue.call(field, arguments[1]);' +
      "  field.dispatchEvent(new Event('input', { bubbles: true }));" +
      '}, arguments[2] - Date.now());' +
      'return true;',
    [name, prompt, at],
  );
}

// Drops a text on the bar (the current window) at the time `at` on the page's clock; resolves
// with the drop's outcome, "accepted" or "error".
async function dropOnBarAt(app, text, at, what) {
  await app.execute(
    'window.__drops.length = 0;' +
      'setTimeout(() => {' +
      '  const data = new DataTransfer();' +
      "  data.setData('text/plain', arguments[0]);" +
      "  document.querySelector('[data-testid=widget-island]').dispatchEvent(" +
      "    new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
      '}, arguments[1] - Date.now());' +
      'return true;',
    [text, at],
  );
  return waitFor(
    app,
    "return window.__drops.find((phase) => phase === 'accepted' || phase === 'error');",
    { what: `the bar's answer to ${what}` },
  );
}

// The workspace's prompt and the bar's drop race each other: at some gaps the workspace's save
// lands first and the bar merges, at others the bar's does and the workspace merges. Either way
// every dropped text is stored, the stored prompt is the one typed, and neither window stops.
describe('the workspace types while the bar takes a drop, at gaps from 0 to 1,000 ms', () => {
  let app;
  const GAPS_MS = [0, 150, 300, 430, 480, 520, 700, 1_000];
  // Both pages read the same clock: each is given the moment to act, ahead of time, so the gap
  // between typing and dropping does not depend on how long switching windows takes here.
  const LEAD_MS = 1_500;

  before(async () => {
    app = await startWatchingBarDrops();
  });

  after(async () => {
    await app?.end();
  });

  test('every drop is stored with the typed prompt and neither window stays paused', async () => {
    const dropped = [];
    for (const [round, gap] of GAPS_MS.entries()) {
      const prompt = `Runde ${round}: Wie hängen die Quellen zusammen?`;
      const text = `Abgelegter Text der Runde ${round}, ${gap} ms nach dem Tippen.`;
      const at = Date.now() + LEAD_MS;
      await app.useWindow('workspace');
      await app.execute(
        "const field = document.querySelector('.ask-field__text');" +
          "const setValue = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(field), 'value').set;" +
          'setTimeout(() => {' +
          '  setValue.call(field, arguments[0]);' +
          "  field.dispatchEvent(new Event('input', { bubbles: true }));" +
          '}, arguments[1] - Date.now());' +
          'return true;',
        [prompt, at],
      );
      await app.useWindow('bar');
      const outcome = await dropOnBarAt(app, text, at + gap, `the drop at ${gap} ms`);
      assert.equal(outcome, 'accepted', `the drop at ${gap} ms`);
      dropped.push(text);

      await app.useWindow('workspace');
      let stored = null;
      for (const deadline = Date.now() + 20_000; ; await sleep(150)) {
        stored = await storedWorkspace(app);
        const texts = stored?.sources.map((source) => source.context.text) ?? [];
        if (stored?.draftPrompt === prompt && dropped.every((t) => texts.includes(t))) break;
        if (Date.now() > deadline) {
          assert.fail(`the prompt and ${dropped.length} sources stored (gap ${gap} ms): ` +
            JSON.stringify({ prompt: stored?.draftPrompt, texts }));
        }
      }
      assert.equal(stored.sources.length, dropped.length, `no source twice (gap ${gap} ms)`);
      assert.equal(
        await app.execute("return document.querySelector('.save-banner')?.textContent ?? null;"),
        null,
        `no conflict in the workspace (gap ${gap} ms)`,
      );
    }
    await app.useWindow('bar');
    const shown = await app.execute(
      'return document.querySelector("[data-testid=desktop-widget]").textContent;',
    );
    assert.doesNotMatch(shown, /pausiert|paused|anderes Tavro-Fenster|Another Tavro window/);
    await app.useWindow('workspace');
    await waitFor(
      app,
      `return document.querySelectorAll('.source-chip__name').length === ${dropped.length};`,
      { what: 'every source shown in the workspace' },
    );
    await screenshot(app, 'workspace-draft-drops-while-typing');
  });

  // The same text taken by the workspace and, 0.3 to 0.55 s later, by the bar: each window's
  // copy check sees only its own state, and whichever save lands second joins the two.
  test('the same text dropped in both windows is stored once', async () => {
    for (const [round, gap] of [300, 400, 470, 550].entries()) {
      const text = `Derselbe Text in beiden Fenstern, Runde ${round}: erst der Arbeitsbereich, ${gap} ms später die Leiste.`;
      const at = Date.now() + LEAD_MS;
      await app.useWindow('workspace');
      await app.execute(
        'setTimeout(() => {' +
          '  const data = new DataTransfer();' +
          "  data.setData('text/plain', arguments[0]);" +
          "  document.querySelector('[data-testid=workspace-view]').dispatchEvent(" +
          "    new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
          '}, arguments[1] - Date.now());' +
          'return true;',
        [text, at],
      );
      await app.useWindow('bar');
      await waitFor(
        app,
        'return document.querySelector("[data-testid=desktop-widget]").dataset.widgetDrop === "idle";',
        { what: 'the bar ready for a drop' },
      );
      const outcome = await dropOnBarAt(app, text, at + gap, `the same text ${gap} ms later`);
      assert.equal(outcome, 'accepted', `the bar's drop ${gap} ms later`);

      // Once the workspace has saved its own addition (or the two joined), the store holds it once.
      await app.useWindow('workspace');
      let stored = null;
      for (const deadline = Date.now() + 20_000; ; await sleep(150)) {
        stored = await storedWorkspace(app);
        const settledPage = await app.execute(
          "return document.querySelector('.top-bar .quiet-status') === null &&" +
            " document.querySelectorAll('.source-chip').length === arguments[0];",
          [stored?.sources.length ?? -1],
        );
        if (settledPage && stored?.sources.some((source) => source.context.text === text)) break;
        if (Date.now() > deadline) assert.fail(`round ${round}: the text stored and shown`);
      }
      const copies = stored.sources.filter((source) => source.context.text === text);
      assert.equal(copies.length, 1, `one source for the text (gap ${gap} ms)`);
      assert.equal(new Set(stored.sources.map((source) => source.context.hash)).size, stored.sources.length);
      assert.equal(
        await app.execute("return document.querySelector('.save-banner')?.textContent ?? null;"),
        null,
        `no conflict in the workspace (gap ${gap} ms)`,
      );
      assert.ok(
        stored.activeSource === undefined || stored.sources.some((s) => s.context.id === stored.activeSource),
        'the selection names a stored source',
      );
    }
    await screenshot(app, 'workspace-draft-same-text-both-windows');
  });
});

// Texts dropped on the bar while the workspace removes a source and types, at gaps around the
// workspace's save (450 ms after its last change): whichever save lands first, the other window
// merges. Every dropped text is stored, every removed source stays removed, and neither window
// is left unable to save.
describe('the workspace removes a source while the bar takes a drop, at gaps around its save', () => {
  let app;
  const GAPS_MS = [380, 430, 455, 480, 505, 530];
  const LEAD_MS = 1_500;

  // Drops a text on the bar at the given time and resolves with the drop's outcome.
  async function dropOnBar(text, at) {
    await app.useWindow('bar');
    // The widget takes the next drop once it is back at rest from the last one.
    await waitFor(
      app,
      'return document.querySelector("[data-testid=desktop-widget]").dataset.widgetDrop === "idle";',
      { what: 'the bar ready for a drop' },
    );
    return dropOnBarAt(app, text, at, `"${text}"`);
  }

  // The stored workspace once `done` holds for it, read through the workspace's own window.
  async function storedOnce(done, what) {
    await app.useWindow('workspace');
    let stored = null;
    for (const deadline = Date.now() + 20_000; ; await sleep(150)) {
      stored = await storedWorkspace(app);
      if (stored !== null && done(stored)) return stored;
      if (Date.now() > deadline) {
        assert.fail(`${what}: ${JSON.stringify({
          prompt: stored?.draftPrompt,
          texts: stored?.sources.map((source) => source.context.text),
        })}`);
      }
    }
  }

  const texts = (stored) => stored.sources.map((source) => source.context.text);

  before(async () => {
    app = await startWatchingBarDrops();
  });

  after(async () => {
    await app?.end();
  });

  test('every dropped text is stored, the removed sources stay removed, neither window pauses', async () => {
    // One source per round for the workspace to remove, each the first words of its text.
    const seeds = GAPS_MS.map((_, round) => `Entfernen ${round}: eine Quelle, die gleich geht.`);
    for (const seed of seeds) assert.equal(await dropOnBar(seed, Date.now()), 'accepted');
    await storedOnce((stored) => seeds.every((seed) => texts(stored).includes(seed)), 'the seeds');

    const dropped = [];
    for (const [round, gap] of GAPS_MS.entries()) {
      const prompt = `Runde ${round}: Was bleibt übrig?`;
      const text = `Abgelegt in Runde ${round}, ${gap} ms nach dem Entfernen.`;
      const at = Date.now() + LEAD_MS;
      await removeAndTypeAt(app, `Entfernen ${round}:`, prompt, at);
      assert.equal(await dropOnBar(text, at + gap), 'accepted', `the drop at ${gap} ms`);
      dropped.push(text);

      const removed = seeds.slice(0, round + 1);
      const stored = await storedOnce(
        (candidate) =>
          candidate.draftPrompt === prompt &&
          dropped.every((t) => texts(candidate).includes(t)) &&
          removed.every((seed) => !texts(candidate).includes(seed)),
        `round ${round} (gap ${gap} ms): the prompt, ${dropped.length} drops, ${removed.length} removals`,
      );
      assert.equal(stored.sources.length, seeds.length - removed.length + dropped.length);
      assert.equal(
        await app.execute("return document.querySelector('.save-banner')?.textContent ?? null;"),
        null,
        `nothing in the workspace says it cannot save (gap ${gap} ms)`,
      );
      await app.useWindow('bar');
      const status = await app.execute(
        'return document.querySelector("[data-testid=widget-status]")?.textContent ?? "";',
      );
      assert.doesNotMatch(status, /Nicht gespeichert|Not saved/, `the bar saves (gap ${gap} ms)`);
    }

    // Neither window is paused: a later drop and later typing are stored as well.
    const last = 'Abgelegt nach dem letzten Durchgang.';
    assert.equal(await dropOnBar(last, Date.now()), 'accepted');
    await app.useWindow('workspace');
    await type(app, '.ask-field__text', ' Fertig.');
    const final = await storedOnce(
      (stored) => stored.draftPrompt?.endsWith('Fertig.') && texts(stored).includes(last),
      'the last drop and the last typing',
    );
    assert.deepEqual(texts(final).sort(), [...dropped, last].sort());
    await waitFor(
      app,
      `return document.querySelectorAll('.source-chip__name').length === ${dropped.length + 1};`,
      { what: 'every stored source shown in the workspace' },
    );
    await screenshot(app, 'workspace-draft-removal-beside-drops');
  });
});

// The program ends moments after the student changed something: "Quit Tavro" in the status
// item's menu, SIGTERM as the desktop sends it at shutdown, or a logout, at which SIGHUP follows
// SIGTERM at once. Both pages write what they hold first, so the next start has it. Each
// round's next start is the next round's program.
describe('what the pages hold when the program ends', () => {
  const texts = (stored) => stored.sources.map((source) => source.context.text);

  test('a question typed and a source removed 100 to 400 ms before Quit, SIGTERM or a logout are stored', async () => {
    const { statusMenu, clickStatusMenu } = await import('./status_menu.mjs');
    const rounds = [
      { end: 'quit', gap: 120 },
      { end: 'logout', gap: 300 },
      { end: 'quit', gap: 390 },
      { end: 'SIGTERM', gap: 100 },
    ];
    let { app, pid } = await start(startWatchingBarDrops);
    const seeds = rounds.map((_, round) => `Quelle ${round}: bis kurz vor dem Ende.`);
    const kept = 'Diese Quelle bleibt.';
    await app.useWindow('bar');
    for (const seed of [...seeds, kept]) {
      await waitFor(
        app,
        'return document.querySelector("[data-testid=desktop-widget]").dataset.widgetDrop === "idle";',
        { what: 'the bar ready for a drop' },
      );
      assert.equal(await dropOnBarAt(app, seed, Date.now(), seed), 'accepted');
    }
    await app.useWindow('workspace');
    for (let stored = null; ; await sleep(150)) {
      stored = await storedWorkspace(app);
      if (stored && [...seeds, kept].every((seed) => texts(stored).includes(seed))) break;
    }
    const quitsBefore = (await quitLines()).length;
    try {
      for (const [round, { end, gap }] of rounds.entries()) {
        const prompt = `Runde ${round}: Was fehlt noch?`;
        await app.useWindow('workspace');
        await waitForChip(app, `Quelle ${round}:`);
        const menu = end === 'quit' ? await statusMenu() : null;
        await catching(pid);
        assert.ok(pid, 'the program is found');
        // The page removes the source and types the question at a set time; the program is
        // told to end `gap` ms later.
        const at = Date.now() + 800;
        await removeAndTypeAt(app, `Quelle ${round}:`, prompt, at);
        await sleep(at + gap - Date.now());
        if (end === 'quit') {
          await clickStatusMenu(menu.entries[2].label);
        } else {
          process.kill(pid, 'SIGTERM');
          if (end === 'logout') {
            await sleep(5);
            process.kill(pid, 'SIGHUP');
          }
        }
        assert.ok(await ended(pid), `the program ends after ${end} (round ${round})`);
        await app.end().catch(() => {});
        ({ app, pid } = await start());
        await app.pages();
        await app.useWindow('workspace');
        const stored = await storedWorkspace(app);
        assert.equal(stored?.draftPrompt, prompt, `the question typed ${gap} ms before ${end}`);
        assert.deepEqual(
          texts(stored),
          [...seeds.slice(round + 1), kept],
          `the source removed ${gap} ms before ${end} stays removed`,
        );
        // The page shows what was stored.
        await waitFor(
          app,
          `return document.querySelector('.ask-field__text')?.value === ${JSON.stringify(prompt)} &&` +
            ` document.querySelectorAll('.ask-field .source-chip__name').length === ${rounds.length - round};`,
          { what: `round ${round} shown after the new start` },
        );
      }
      await screenshot(app, 'workspace-after-quit-and-sigterm');
      // Every end waited for both pages' word: nothing was cut short.
      assert.deepEqual((await quitLines()).slice(quitsBefore), []);
    } finally {
      await app.end();
    }
  });

  // The store's folder made unwritable: by its mode, or, where the test runs as root (whom
  // modes do not stop), by a plain file put in its place while the folder waits beside it.
  // Gives the undo.
  function makeUnwritable(folder) {
    if (process.getuid() !== 0) {
      chmodSync(folder, 0o555);
      return () => chmodSync(folder, 0o755);
    }
    renameSync(folder, `${folder}.kept`);
    writeFileSync(folder, '');
    return () => {
      rmSync(folder, { force: true });
      renameSync(`${folder}.kept`, folder);
    };
  }

  test('a last write that fails at SIGTERM (the store made unwritable just before) is logged and told at the next start', async () => {
    const data = join(process.env.HOME, '.local/share/com.tavro.desktop');
    let { app, pid } = await start();
    let undo = null;
    try {
      await app.pages();
      await app.useWindow('workspace');
      await skipIntroductionIfShown(app);
      const left = await app.execute("return document.querySelector('.ask-field__text')?.value.length ?? 0;");
      await type(app, '.ask-field__text', `${'\uE003'.repeat(left)}ro-b`);
      assert.equal((await storedWhen(app, 'ro-b'))?.draftPrompt, 'ro-b');
      await catching(pid);
      const quitsBefore = (await quitLines()).length;
      undo = makeUnwritable(data);
      await type(app, '.ask-field__text', 'eim-ende');
      process.kill(pid, 'SIGTERM');
      assert.ok(await ended(pid), 'the program ends after SIGTERM');
      undo();
      undo = null;
      // Logged: which page could not write, and why the program ended.
      assert.deepEqual(
        (await quitLines()).slice(quitsBefore).map((line) => line.replace(/^.* arch=\S+ /, '')),
        ['ended=answered unanswered="" unsaved="workspace" requests="term"'],
      );
      await app.end().catch(() => {});

      ({ app, pid } = await start());
      await app.pages();
      await app.useWindow('workspace');
      const said = await waitFor(
        app,
        "return document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';",
        { what: 'the failed last save told' },
      );
      assert.match(
        said,
        /Deine letzten Änderungen konnten beim Beenden von Tavro nicht gespeichert werden|Your last changes could not be saved when Tavro ended/,
      );
      await screenshot(app, 'workspace-unsaved-at-end-told');
      // The last good file was kept and is what the page shows.
      assert.equal((await storedWorkspace(app))?.draftPrompt, 'ro-b');
      await waitFor(app, "return document.querySelector('.ask-field__text')?.value === 'ro-b';", {
        what: 'the last stored draft shown',
      });
    } finally {
      if (undo !== null) undo();
      await app.end().catch(() => {});
    }
  });

  test("with pages that cannot answer, a logout's two signals wait for the bound (told at the next start), and a second Ctrl+C ends at once", async () => {
    // The pages' web processes (children of the program), stopped so they cannot answer.
    const webProcesses = (pid) =>
      readdirSync('/proc')
        .filter((entry) => /^\d+$/.test(entry))
        .filter((entry) => {
          try {
            const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
            return stat.includes('(WebKitWebProces') && Number(stat.split(') ')[1].split(' ')[1]) === pid;
          } catch {
            return false;
          }
        })
        .map(Number);
    for (const twice of [false, true]) {
      const [first, second, gap] = twice ? ['SIGINT', 'SIGINT', 300] : ['SIGTERM', 'SIGHUP', 5];
      const { app, pid } = await start();
      await app.pages();
      assert.ok(pid, 'the program is found');
      if (twice) {
        // The end before did not have the pages' word within its bound: this start says that
        // the last changes may not have been stored.
        await app.useWindow('workspace');
        const said = await waitFor(
          app,
          "return document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';",
          { what: 'the unconfirmed last save told' },
        );
        assert.match(
          said,
          /^Tavro wurde beendet, bevor bestätigt war, dass deine letzten Änderungen gespeichert sind\.|^Tavro ended before it was confirmed that your last changes were saved\./,
        );
        await screenshot(app, 'workspace-unconfirmed-at-end-told');
      }
      const before = (await quitLines()).length;
      await catching(pid);
      const stopped = webProcesses(pid);
      assert.ok(stopped.length >= 1, 'the pages run in web processes of the program');
      for (const child of stopped) process.kill(child, 'SIGSTOP');
      try {
        const signalled = Date.now();
        process.kill(pid, first);
        await sleep(gap);
        process.kill(pid, second);
        assert.ok(await ended(pid), 'the program ends');
        const took = Date.now() - signalled;
        const lines = (await quitLines()).slice(before);
        assert.equal(lines.length, 1, `${first} and ${second}, ended after ${took} ms`);
        // The log names the end, the pages it ended without and the requests that came.
        assert.match(
          lines[0],
          twice
            ? / quit .*ended=again unanswered="bar,workspace" requests="int,int"$/
            : / quit .*ended=bound unanswered="bar,workspace" requests="term,hup"$/,
        );
      } finally {
        for (const child of stopped) {
          try {
            process.kill(child, 'SIGKILL');
          } catch {
            // gone with the program
          }
        }
        await app.end().catch(() => {});
      }
    }
  });
});
