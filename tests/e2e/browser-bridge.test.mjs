// A page sent by the browser extension reaches the running program through tavro-native-host.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

const EXTENSION_ORIGIN = 'chrome-extension://oliefakockbmfonffhbdecmdjghncigm/';

// A host that refuses before it reads, or ends early, closes its standard input: the rest of a
// write then meets a closed pipe. That is the host's own choice, which its exit status and reply
// tell; any other failure of the pipe is the test's.
function toleratePipeClosed(stream, fail) {
  stream.on('error', (error) => {
    if (error.code !== 'EPIPE') fail(error);
  });
}

function frame(value) {
  const body = Buffer.from(JSON.stringify(value), 'utf8');
  const header = Buffer.alloc(4);
  header.writeUInt32LE(body.length);
  return Buffer.concat([header, body]);
}

// Runs the host as the browser would: one framed message in, one framed reply out. The pipe
// stays open, as a browser keeps it.
function runHost(message, timeoutMs = 20_000) {
  const binary = join(process.env.TAVRO_BUILD_DIR, 'native-host', 'tavro-native-host');
  return new Promise((resolve, reject) => {
    const child = spawn(binary, [EXTENSION_ORIGIN], { stdio: ['pipe', 'pipe', 'ignore'] });
    const chunks = [];
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.stdout.on('data', (chunk) => chunks.push(chunk));
    child.on('error', reject);
    toleratePipeClosed(child.stdin, reject);
    child.on('exit', (code) => {
      clearTimeout(timer);
      child.stdin.destroy();
      const out = Buffer.concat(chunks);
      const length = out.length >= 4 ? out.readUInt32LE(0) : 0;
      resolve({ code, reply: out.length >= 4 ? JSON.parse(out.subarray(4, 4 + length)) : null });
    });
    child.stdin.write(frame(message));
  });
}

describe('browser bridge', () => {
  let app;
  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
  });
  after(async () => {
    await app?.end();
  });

  test('a selection sent from the browser arrives in the visible workspace', async () => {
    await app.useWindow('workspace');
    await app.executeAsync(
      'const done = arguments[0]; window.__browserContexts = [];' +
        "window.__TAVRO_NATIVE__.listen('tavro:browser-context', (payload) => " +
        'window.__browserContexts.push(payload)).then(() => done(true));',
    );
    const capture = {
      version: 1,
      title: 'Photosynthese',
      url: 'https://example.org/bio',
      text: 'Licht wird in chemische Energie umgewandelt.',
      capturedAt: new Date().toISOString(),
      scope: 'selection',
    };
    const { code, reply } = await runHost(capture);
    assert.equal(code, 0);
    assert.equal(reply?.ok, true, JSON.stringify(reply));

    let received = [];
    for (let i = 0; i < 50 && received.length === 0; i += 1) {
      received = await app.execute('return window.__browserContexts;');
      if (received.length === 0) await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.equal(received.length, 1);
    assert.equal(received[0].text, capture.text);
    assert.equal(received[0].url, capture.url);
  });

  test('a message from another extension is refused without reaching the program', async () => {
    const binary = join(process.env.TAVRO_BUILD_DIR, 'native-host', 'tavro-native-host');
    const code = await new Promise((resolve, reject) => {
      const child = spawn(binary, ['chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/'], {
        stdio: ['pipe', 'ignore', 'ignore'],
      });
      child.on('error', reject);
      // Refused before its input is read: the host may well have ended before the frame is out.
      toleratePipeClosed(child.stdin, reject);
      child.on('exit', resolve);
      // Larger than a pipe holds, so the closed pipe is met every run, not only on a slow one.
      child.stdin.end(frame({ version: 1, text: 'x'.repeat(256 * 1024) }));
    });
    assert.notEqual(code, 0);
    await app.useWindow('workspace');
    assert.equal((await app.execute('return window.__browserContexts.length;')), 1);
  });
});
