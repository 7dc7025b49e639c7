// Settings while another program on the desktop holds Tavro's default shortcut since before
// Tavro started: the rest of the settings are still stored, a new shortcut needs a modifier and
// a key the keyboard has, and numbers beyond a setting's range are refused, not wrapped.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';
import { holdOnDesktop, waitFor, xdotool } from './x11.mjs';

async function visible(app, role) {
  await app.useWindow(role);
  return app.execute('return document.visibilityState === "visible";');
}

describe('settings beside a program that holds Ctrl+Shift+D', () => {
  let app;
  let holder;

  before(async () => {
    holder = await holdOnDesktop('key', 'd', 'Control', 'Shift');
    app = await DesktopSession.start();
    await app.pages();
  });

  after(async () => {
    await app?.end();
    await holder?.release();
  });

  test('settings that keep the held shortcut are stored', async () => {
    await app.useWindow('workspace');
    for (const shortcut of [undefined, 'CommandOrControl+Shift+D']) {
      const settings = { localRetentionDays: 30, alwaysOnTop: true };
      if (shortcut) settings.shortcut = shortcut;
      assert.deepEqual(await app.invoke('configure', { settings }), { ok: null });
    }
  });

  test('a shortcut without a modifier, or with a key the keyboard lacks, is invalid', async () => {
    await app.useWindow('workspace');
    for (const shortcut of ['D', 'Shift+D', 'Ctrl+F13', 'Ctrl+Plus']) {
      const answer = await app.invoke('configure', { settings: { shortcut } });
      assert.deepEqual(
        answer,
        { rejected: { code: 'SHORTCUT_INVALID', message: 'Der Shortcut ist nicht gültig.' } },
        shortcut,
      );
    }
  });

  test('numbers beyond the retention range are refused, not wrapped', async () => {
    await app.useWindow('workspace');
    for (const days of [263, 256, 300, 4294967303]) {
      const answer = await app.invoke('configure', { settings: { localRetentionDays: days } });
      assert.equal(typeof answer.rejected, 'string', `${days}: ${JSON.stringify(answer)}`);
      assert.match(answer.rejected, /expected an integer from 0 to 255/, String(days));
    }
  });

  test('a free shortcut replaces the held one and brings the bar forward', async () => {
    await app.useWindow('workspace');
    assert.deepEqual(
      await app.invoke('configure', { settings: { shortcut: 'Ctrl+Alt+K' } }),
      { ok: null },
    );
    assert.equal(await visible(app, 'bar'), false);
    await xdotool('key', 'ctrl+alt+k');
    await waitFor(() => visible(app, 'bar'), { what: 'the bar shown by Ctrl+Alt+K' });
  });
});
