// An installed update is what every start runs: the program started from the build finds a
// newer version in the per-user install tree and hands over to it before anything else, and
// start at login then names the tree's stable `current` program instead of the version folder.
import assert from 'node:assert/strict';
import {
  chmodSync,
  copyFileSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
  symlinkSync,
} from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

const root = join(process.env.HOME, '.local/share/tavro');
const installed = join(root, 'versions/9.0.0/bin/tavro-desktop');
const stable = join(root, 'current/bin/tavro-desktop');

// The processes whose program is `path` (this session's own tree, so no other run's).
function processesOf(path) {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/exe`) === path)
        found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

describe('a newer installed version', () => {
  let app;

  before(async () => {
    // The build's own program stands in as version 9.0.0: it is newer than the build, and once
    // started from the tree it finds itself in `current` and stays.
    mkdirSync(join(root, 'versions/9.0.0/bin'), { recursive: true });
    chmodSync(root, 0o700);
    copyFileSync(process.env.TAVRO_DESKTOP_BINARY, installed);
    chmodSync(installed, 0o755);
    symlinkSync('versions/9.0.0', join(root, 'current'));
    app = await DesktopSession.start();
    await app.pages();
  });

  after(async () => {
    await app?.end();
    rmSync(root, { recursive: true, force: true });
  });

  test('takes over a start of the older program, and login starts `current`', async () => {
    assert.equal(
      processesOf(installed).length,
      1,
      'the installed version runs',
    );
    assert.deepEqual(
      processesOf(process.env.TAVRO_DESKTOP_BINARY),
      [],
      'the build handed over',
    );

    await app.useWindow('workspace');
    const enabled = await app.invoke('set_autostart', { enabled: true });
    assert.ok('ok' in enabled, JSON.stringify(enabled));
    const entry = readFileSync(
      join(process.env.HOME, '.config/autostart/com.tavro.desktop.desktop'),
      'utf8',
    );
    assert.match(entry, new RegExp(`^Exec=${stable} --autostart$`, 'm'));
    assert.ok('ok' in (await app.invoke('set_autostart', { enabled: false })));
  });
});
