// The workspace draft in the real program: saved from one window's page, sealed on disk under
// the data folder, loaded by the other window, and announced to both.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFile, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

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
