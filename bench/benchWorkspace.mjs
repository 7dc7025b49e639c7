// The stored workspace the benchmarks start from: the introduction finished (a new student
// sees the introduction instead of the home view) and, when asked, a conversation that makes
// the stored workspace a given number of megabytes.
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';

export const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

export async function untilTrue(app, script, timeoutMs = 60_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await app.execute(script);
    if (value) return value;
    if (Date.now() > deadline) throw new Error('timed out');
    await sleep(10);
  }
}

// Builds the messages in the page (no megabytes through the driver) and saves them over the
// stored workspace, from the stored revision.
const FILL =
  'const [megabytes, done] = arguments;' +
  "window.__TAVRO_NATIVE__.invoke('load_workspace').then(async (text) => {" +
  '  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));' +
  '  const hash = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");' +
  '  const workspace = JSON.parse(text);' +
  '  const line = "Die Zellatmung gewinnt Energie aus Glukose; dabei entsteht ATP. ";' +
  '  const piece = line.repeat(Math.ceil(65536 / line.length)).slice(0, 65536);' +
  '  const count = Math.round((megabytes * 1048576) / 65536);' +
  '  workspace.messages = Array.from({ length: count }, (_, n) => ({' +
  '    id: "bench-" + n, createdAt: new Date(Date.UTC(2026, 0, 1, 0, n)).toISOString(),' +
  '    role: n % 2 === 0 ? "user" : "assistant", text: piece }));' +
  "  return window.__TAVRO_NATIVE__.invoke('save_workspace', { data: JSON.stringify(workspace), expectedHash: hash });" +
  '}).then(() => done(true), (error) => done(String(error && (error.message || error.code) || error)));';

/** Prepares the stored workspace; `megabytes` of conversation when more than 0. */
export async function prepareWorkspace({ megabytes = 0 } = {}) {
  await rm(join(DATA, 'workspace.enc'), { force: true });
  const app = await DesktopSession.start();
  try {
    await app.pages();
    await app.useWindow('workspace');
    await untilTrue(app, "return document.querySelector('.intro__footer > button') !== null;");
    await app.execute("document.querySelector('.intro__footer > button').click();");
    let onboarded = false;
    for (let i = 0; i < 100 && !onboarded; i += 1) {
      const loaded = await app.invoke('load_workspace');
      onboarded = loaded.ok && JSON.parse(loaded.ok).settings.onboarded === true;
      if (!onboarded) await sleep(100);
    }
    if (!onboarded) throw new Error('the finished introduction was not stored');
    if (megabytes > 0) {
      await app.setScriptTimeout(120_000);
      const filled = await app.executeAsync(FILL, [megabytes]);
      if (filled !== true) throw new Error(`the workspace of ${megabytes} MB was not stored: ${filled}`);
    }
  } finally {
    await app.end();
  }
}
