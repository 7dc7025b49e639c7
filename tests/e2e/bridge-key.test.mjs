// The key that marks the bridge's large posts stays with the bridge. The native side reads a
// post's body only when it carries the key, since asking the web view for a Blob body ends the
// program; a page script that learned it could end the program from a frame or a worker. Here
// a script in the real page hooks everything fetch and the bridge could read through a prototype,
// in the page and in a frame of its own, and makes every kind of large call; then it posts what
// fetch would take for bytes but is not (a Blob dressed as an ArrayBuffer, a body that changes
// between reads); and it replaces the array iterator before the bridge's first large call; and
// it opens an XMLHttpRequest at our address and aims it elsewhere through a frame's own open.
// No key may reach the page or leave for any other address, and the program must live through
// all of it.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

// Hooks the page's and a frame's prototypes; every hook looks for the key in what it is handed.
// Leaves `window.__keyWatch` with what was seen and a function that removes the hooks.
const WATCH = `
  const done = arguments[0];
  const KEY = /^bytes-[0-9a-f]{32}$/;
  const seen = [];
  const frame = document.createElement('iframe');
  document.body.appendChild(frame);
  const realms = [['page', window], ['frame', frame.contentWindow]];
  const eachHeader = realms.map(([, realm]) => realm.Headers.prototype.forEach);
  const look = (value, where, depth = 0) => {
    if (typeof value === 'string') {
      if (KEY.test(value)) seen.push(where);
      return;
    }
    if (value === null || (typeof value !== 'object' && typeof value !== 'function') || depth > 4) return;
    if (ArrayBuffer.isView(value) || value instanceof ArrayBuffer) return;
    for (const forEach of eachHeader) {
      try {
        forEach.call(value, (text, name) => look(text, where + ' header ' + name, depth + 1));
        return;
      } catch {
        // not a Headers of this realm
      }
    }
    let names;
    try {
      names = Reflect.ownKeys(value);
    } catch {
      return;
    }
    for (const name of names) {
      const described = Reflect.getOwnPropertyDescriptor(value, name);
      if (described && 'value' in described) look(described.value, where + '.' + String(name), depth + 1);
    }
  };
  // Every member of fetch's options and of the bridge's records, the header's name in both
  // spellings, and the iterator a sequence of headers is read through.
  const members = ['body', 'cache', 'credentials', 'duplex', 'headers', 'integrity', 'keepalive',
    'method', 'mode', 'priority', 'redirect', 'referrer', 'referrerPolicy', 'signal', 'window',
    'Tavro-Body', 'tavro-body', 'type', 'endings', 'name', 'to', 'pieces', 'header', 'mark',
    Symbol.iterator];
  const undo = [];
  for (const [realmName, realm] of realms) {
    for (const name of members) {
      Object.defineProperty(realm.Object.prototype, name, {
        configurable: true,
        get() {
          look(this, realmName + ' Object.prototype[' + String(name) + ']');
          return undefined;
        },
        // What the page assigns still becomes the object's own.
        set(value) {
          Object.defineProperty(this, name, { value, writable: true, enumerable: true, configurable: true });
        },
      });
      undo.push(() => delete realm.Object.prototype[name]);
    }
    const headers = realm.Headers.prototype;
    for (const name of ['entries', 'forEach', 'get', 'has', 'keys', 'values', Symbol.iterator]) {
      const original = headers[name];
      headers[name] = function (...rest) {
        look(this, realmName + ' Headers.prototype[' + String(name) + ']');
        return original.apply(this, rest);
      };
      undo.push(() => { headers[name] = original; });
    }
  }
  window.__keyWatch = { seen, frame, release: () => { for (const step of undo.reverse()) step(); frame.remove(); } };
  done(true);`;

// Before the bridge's first large call, replaces the array iterator with one that looks for the
// key in every array it walks and hands over a script of its own for any script source it
// meets (the poster worker's, were it made now: that script would post the key back). Then
// makes every kind of large call, and posts a Blob, a File and a form holding a Blob to granted
// addresses from a frame of the page's, with the key if one was seen.
const ITERATOR_HOOK = `
  const done = arguments[0];
  (async () => {
    const KEY = /bytes-[0-9a-f]{32}/;
    const seen = [];
    const sources = [];
    const original = Array.prototype[Symbol.iterator];
    Array.prototype[Symbol.iterator] = function () {
      for (let i = 0; i < this.length; i += 1) {
        const value = this[i];
        if (typeof value !== 'string') continue;
        const found = value.match(KEY);
        if (found) seen.push(found[0]);
        if (value.includes('onmessage')) {
          sources.push(value.slice(0, 40));
          return original.call(["onmessage = (event) => postMessage({ error: 'KEY:' + event.data.mark })"]);
        }
      }
      return original.call(this);
    };
    const native = window.__TAVRO_NATIVE__;
    const large = new TextEncoder().encode(JSON.stringify({ pad: 'y'.repeat(700000) }));
    const outcome = async (call) => {
      try {
        await call();
        return 'answered';
      } catch (error) {
        const text = String(error?.code ?? error);
        const found = text.match(KEY);
        if (found) seen.push(found[0]);
        return 'failed: ' + text;
      }
    };
    const calls = {
      sendPieces: await outcome(() => native.sendPieces('load_workspace', [large.slice(0, 1000), large.slice(1000)])),
      invokeWithJson: await outcome(() => native.invokeWithJson('load_workspace', large)),
      invoke: await outcome(() => native.invoke('load_workspace', { pad: 'z'.repeat(700000) })),
    };
    Array.prototype[Symbol.iterator] = original;

    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    const realm = frame.contentWindow;
    const message = JSON.stringify({ cmd: 'load_workspace', args: {} });
    const bodies = {
      blob: () => new realm.Blob([message]),
      file: () => new realm.File([message], 'message.json', { type: 'application/json' }),
      form: () => {
        const form = new realm.FormData();
        form.append('message', new realm.Blob([message]));
        return form;
      },
    };
    const posts = {};
    for (const [kind, body] of Object.entries(bodies)) {
      const address = 'tavro://localhost/.bulk/' +
        JSON.parse(await window.webkit.messageHandlers.tavro.postMessage('{"bulk":"message"}')).bulk;
      const headers = seen.length > 0 ? { 'Tavro-Body': seen[0] } : {};
      posts[kind] = await realm.fetch(address, { method: 'POST', body: body(), headers }).then(
        (response) => response.status, (error) => 'refused: ' + String(error));
    }
    frame.remove();
    return { seen, sources, calls, posts };
  })().then(done, (error) => done({ failed: String(error) }));`;

// Makes every kind of large call while the hooks are in place.
const LARGE_CALLS = `
  const done = arguments[0];
  (async () => {
    const { frame } = window.__keyWatch;
    const native = window.__TAVRO_NATIVE__;
    const grant = async () => 'tavro://localhost/.bulk/' +
      JSON.parse(await window.webkit.messageHandlers.tavro.postMessage('{"bulk":"message"}')).bulk;
    const message = JSON.stringify({ cmd: 'load_workspace', args: {}, pad: 'x'.repeat(700000) });
    const outcome = async (call) => {
      try {
        const value = await call();
        if (value instanceof Response) return value.status;
        return 'answered';
      } catch (error) {
        return 'failed: ' + String(error?.code ?? error);
      }
    };
    const large = new TextEncoder().encode(JSON.stringify({ pad: 'y'.repeat(700000) }));
    const r = {
      invoke: await outcome(() => native.invoke('load_workspace', { pad: 'z'.repeat(700000) })),
      invokeWithJson: await outcome(() => native.invokeWithJson('load_workspace', large)),
      sendPieces: await outcome(() => native.sendPieces('load_workspace', [large.slice()])),
      pageBlob: await outcome(async () => fetch(await grant(), {
        method: 'POST', body: new Blob([message]), headers: new Headers({ 'X-Other': '1' }) })),
      pageRecord: await outcome(async () => fetch(await grant(), {
        method: 'POST', body: message, headers: { 'Content-Type': 'application/json' } })),
      pageRequest: await outcome(async () => fetch(new Request(await grant(), {
        method: 'POST', body: message, headers: [['X-Other', '1']] }))),
    };
    // Options and a Blob of the frame's, handed to the page's fetch.
    const address = await grant();
    const framed = new frame.contentWindow.Object();
    framed.method = 'POST';
    framed.body = new frame.contentWindow.Blob([message]);
    framed.headers = new frame.contentWindow.Headers({ 'X-Other': '1' });
    r.frameOptions = await outcome(() => fetch(address, framed));
    return r;
  })().then(done, (error) => done({ failed: String(error) }));`;

// Bodies fetch takes for a Blob whatever they look like, sent to granted addresses: a Blob
// dressed as an ArrayBuffer, options whose body is text at the first read and a Blob at the
// next, the same dressed Blob through XMLHttpRequest, which the bridge never marks.
const DRESSED_BODIES = `
  const done = arguments[0];
  (async () => {
    const grant = async () => 'tavro://localhost/.bulk/' +
      JSON.parse(await window.webkit.messageHandlers.tavro.postMessage('{"bulk":"message"}')).bulk;
    const message = JSON.stringify({ cmd: 'load_workspace', args: {} });
    const outcome = (call) => call().then((response) => response.status, (error) => 'refused: ' + String(error));
    const dressed = () => Object.setPrototypeOf(new Blob([message]), ArrayBuffer.prototype);
    let reads = 0;
    const changing = { method: 'POST', get body() { reads += 1; return reads === 1 ? message : new Blob([message]); } };
    const r = {
      dressed: await outcome(async () => fetch(await grant(), { method: 'POST', body: dressed() })),
      changing: await outcome(async () => fetch(await grant(), changing)),
      changingReads: reads,
    };
    const xhr = new XMLHttpRequest();
    xhr.open('POST', await grant());
    r.xhrDressed = await new Promise((resolve) => {
      xhr.onloadend = () => resolve(xhr.status + ' ' + xhr.responseText);
      try {
        xhr.send(dressed());
      } catch (error) {
        resolve('refused: ' + String(error));
      }
    });
    return r;
  })().then(done, (error) => done({ failed: String(error) }));`;

// The page opens an XMLHttpRequest at a granted address of ours, then opens it again with the
// unpatched open of an about:blank frame it made, at addresses on the loopback where a listener
// waits, and sends it with its own send; its own fetch and the frame's go there too.
const REAIM = `
  const [targets, done] = arguments;
  (async () => {
    const grant = async () => 'tavro://localhost/.bulk/' +
      JSON.parse(await window.webkit.messageHandlers.tavro.postMessage('{"bulk":"message"}')).bulk;
    const frame = document.createElement('iframe');
    document.body.appendChild(frame);
    const realm = frame.contentWindow;
    const frameOpen = realm.XMLHttpRequest.prototype.open;
    const sent = (xhr) => new Promise((resolve) => {
      xhr.onloadend = () => resolve(xhr.status);
      try {
        xhr.send('{"cmd":"load_workspace","args":{}}');
      } catch (error) {
        resolve('threw: ' + error.name);
      }
    });
    const reached = (post) => post().then((response) => response.status, (error) => 'refused: ' + error.name);
    const r = {};
    for (const target of targets) {
      const reaimed = new XMLHttpRequest();
      reaimed.open('POST', await grant());
      frameOpen.call(reaimed, 'POST', target);
      const framed = new realm.XMLHttpRequest();
      framed.open('POST', target);
      r[target] = {
        reaimed: await sent(reaimed),
        framed: await sent(framed),
        fetch: await reached(() => fetch(target, { method: 'POST', body: 'x' })),
        frameFetch: await reached(() => realm.fetch(target, { method: 'POST', body: 'x' })),
      };
    }
    frame.remove();
    return r;
  })().then(done, (error) => done({ failed: String(error) }));`;

// A listener on the loopback that keeps every request that arrives and lets any page send it
// anything (it answers a preflight with every header allowed); on the given port, else on one
// the system picks (the default HTTP port needs rights a test may not have).
async function loopbackListener(port) {
  const received = [];
  const server = createServer((request, response) => {
    received.push(request.method + ' ' + request.url + ' ' + JSON.stringify(request.headers));
    request.resume();
    request.on('end', () => {
      response.writeHead(204, {
        'Access-Control-Allow-Origin': request.headers.origin ?? '*',
        'Access-Control-Allow-Methods': 'POST, GET',
        'Access-Control-Allow-Headers': request.headers['access-control-request-headers'] ?? '*',
        Connection: 'close',
      });
      response.end();
    });
  });
  const listening = await new Promise((resolve) => {
    server.once('error', () => resolve(false));
    server.listen(port, '127.0.0.1', () => resolve(true));
  });
  if (!listening) return undefined;
  return {
    port: server.address().port,
    received: () => received.slice(),
    close: () => new Promise((resolve) => {
      server.closeAllConnections();
      server.close(resolve);
    }),
  };
}

describe("the key of the bridge's large posts", () => {
  let app;

  before(async () => {
    await rm(join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'), { force: true });
    app = await DesktopSession.start();
    await app.setScriptTimeout(120_000);
    await app.useWindow('workspace');
  });

  after(async () => {
    await app?.end();
  });

  test('an array iterator put in place before the first large call sees no key, and posts from a frame leave the program running', async () => {
    const r = await app.executeAsync(ITERATOR_HOOK);
    assert.equal(r.failed, undefined, r.failed);
    assert.deepEqual(r.seen, []);
    assert.deepEqual(r.sources, [], 'no script source is read through the page iterator');
    assert.deepEqual(r.calls, { sendPieces: 'answered', invokeWithJson: 'answered', invoke: 'answered' });
    // Without the key the native side reads none of these bodies.
    assert.deepEqual(r.posts, { blob: 400, file: 400, form: 400 });
    assert.equal(typeof (await app.invoke('load_workspace')).ok, 'object', 'the program lives');
  });

  test('no hook of a page script or of its frame sees the key in any large call', async () => {
    assert.equal(await app.executeAsync(WATCH), true);
    let calls;
    let seen;
    try {
      calls = await app.executeAsync(LARGE_CALLS);
    } finally {
      seen = await app.execute('const { seen, release } = window.__keyWatch; release(); return seen;');
    }
    assert.deepEqual(seen, []);
    assert.equal(calls.failed, undefined, calls.failed);
    // Each call went out and came back: the native side read what the bridge posted.
    assert.deepEqual(calls, {
      invoke: 'answered',
      invokeWithJson: 'answered',
      sendPieces: 'answered',
      pageBlob: 200,
      pageRecord: 200,
      pageRequest: 200,
      frameOptions: 200,
    });
    assert.equal(typeof (await app.invoke('load_workspace')).ok, 'object', 'the program lives');
  });

  test('an XMLHttpRequest opened at our address and re-aimed through a frame at a loopback listener carries no key; nothing reaches the loopback', async () => {
    const listeners = [await loopbackListener(80), await loopbackListener(0)].filter(Boolean);
    const targets = [];
    for (const { port } of listeners) {
      const spelled = port === 80 ? '' : ':' + port;
      targets.push('http://ipc.localhost' + spelled + '/', 'http://127.0.0.1' + spelled + '/');
    }
    let r;
    let received;
    try {
      r = await app.executeAsync(REAIM, [targets]);
    } finally {
      received = listeners.flatMap((listener) => listener.received());
      await Promise.all(listeners.map((listener) => listener.close()));
    }
    assert.equal(r.failed, undefined, r.failed);
    assert.deepEqual(received.filter((text) => /bytes-[0-9a-f]{32}/.test(text)), [], 'no key arrives');
    // The page's policy admits no address the program does not serve.
    assert.deepEqual(received, []);
    for (const target of targets) {
      const { reaimed, framed, fetch, frameFetch } = r[target];
      assert.deepEqual([reaimed, framed], [0, 0], target);
      assert.deepEqual([fetch, frameFetch], ['refused: TypeError', 'refused: TypeError'], target);
    }
    assert.equal(typeof (await app.invoke('load_workspace')).ok, 'object', 'the program lives');
  });

  test('a Blob dressed as bytes and a body that changes between reads go as bytes or not at all; the program lives', async () => {
    const r = await app.executeAsync(DRESSED_BODIES);
    assert.equal(r.failed, undefined, r.failed);
    assert.deepEqual(r, {
      dressed: 200,
      changing: 200,
      changingReads: 1,
      // Unmarked, so refused unread.
      xhrDressed: '400 A message to Tavro is sent as text or bytes.',
    });
    assert.equal(typeof (await app.invoke('load_workspace')).ok, 'object', 'the program lives');
  });
});
