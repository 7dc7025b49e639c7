// Start-up of the real program: which window shows, start at login, and a second start.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

async function visible(app, role) {
  await app.useWindow(role);
  const answer = await app.invoke('plugin:window|is_visible');
  assert.ok('ok' in answer, `is_visible answered ${JSON.stringify(answer)}`);
  return answer.ok;
}

async function hasFocus(app, role) {
  await app.useWindow(role);
  return app.execute('return document.hasFocus();');
}

function logSize() {
  const log = join(process.env.HOME, '.local/state/com.tavro.desktop/logs/tavro.log');
  return existsSync(log) ? statSync(log).size : 0;
}

// Runs the program once more; resolves with its exit status (null if it had to be killed).
function startAgain(args, timeoutMs = 20_000) {
  return new Promise((resolve) => {
    const child = spawn(process.env.TAVRO_DESKTOP_BINARY, args, { stdio: 'ignore' });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

describe('a normal start', () => {
  let app;
  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
  });
  after(async () => {
    await app?.end();
  });

  test('shows the workspace and keeps the bar hidden', async () => {
    assert.equal(await visible(app, 'workspace'), true);
    assert.equal(await visible(app, 'bar'), false);
  });

  test('a second start hands over and ends at once, and the first logs nothing new', async () => {
    const before = logSize();
    const started = Date.now();
    const status = await startAgain([]);
    assert.equal(status, 0);
    assert.ok(Date.now() - started < 10_000, 'the second start ended promptly');
    assert.equal(logSize(), before);
    assert.equal(await visible(app, 'workspace'), true, 'the first one still runs');
  });
});

describe('a start at login', () => {
  let app;
  before(async () => {
    app = await DesktopSession.start({ args: ['--autostart'] });
    await app.pages();
  });
  after(async () => {
    await app?.end();
  });

  test('shows the bar without the focus and keeps the workspace hidden', async () => {
    assert.equal(await visible(app, 'bar'), true);
    assert.equal(await visible(app, 'workspace'), false);
    assert.equal(await hasFocus(app, 'bar'), false);
    await app.useWindow('workspace');
    const info = await app.invoke('app_info');
    assert.equal(info.ok?.autostarted, true);
  });
});
