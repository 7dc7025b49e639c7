// Start-up on a desktop whose keyring is locked (auto-login, start at login): storing the
// bridge key waits behind the keyring's unlock prompt, and the windows must answer meanwhile.
// The program gets a D-Bus session of its own whose keyring daemon started locked; the rest of
// the test session keeps its unlocked one.
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import { DesktopSession } from './webdriver.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts a process in its own group, so that it and what it starts can be ended together.
function startGroup(command, args, env) {
  return spawn(command, args, { env, detached: true, stdio: ['ignore', 'pipe', 'ignore'] });
}

function endGroup(child) {
  if (!child || child.exitCode !== null) return;
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    // already gone
  }
}

async function hasOwner(env, name) {
  try {
    const { stdout } = await run(
      'gdbus',
      ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path',
        '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', name],
      { env },
    );
    return stdout.includes('true');
  } catch {
    return false;
  }
}

async function waitFor(condition, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (await condition()) return true;
    await sleep(100);
  }
  return false;
}

describe('a start with a locked keyring', () => {
  let scratch;
  let bus;
  let keyring;
  let busEnv;
  let app;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavro-locked-keyring-'));
    const home = join(scratch, 'home');
    const runtime = join(scratch, 'runtime');
    mkdirSync(home);
    mkdirSync(runtime, { mode: 0o700 });

    bus = startGroup('dbus-daemon', ['--session', '--nofork', '--print-address=1'], process.env);
    const address = await new Promise((resolve, reject) => {
      let text = '';
      bus.stdout.on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) resolve(text.trim());
      });
      bus.once('exit', () => reject(new Error('dbus-daemon ended')));
    });
    busEnv = { ...process.env, DBUS_SESSION_BUS_ADDRESS: address };
    // No password on standard input: the daemon starts with its keyring locked.
    keyring = startGroup(
      'gnome-keyring-daemon',
      ['--foreground', '--components=secrets'],
      { ...busEnv, HOME: home, XDG_RUNTIME_DIR: runtime },
    );
    assert.ok(await waitFor(() => hasOwner(busEnv, 'org.freedesktop.secrets'), 10_000));

    const wrapper = join(scratch, 'tavro-desktop');
    writeFileSync(
      wrapper,
      `#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='${address}' exec '${process.env.TAVRO_DESKTOP_BINARY}' "$@"\n`,
    );
    chmodSync(wrapper, 0o755);
    app = await DesktopSession.start({ binary: wrapper });
  });

  after(async () => {
    // Ending the bus ends the waiting keychain call, so the program can quit.
    endGroup(keyring);
    endGroup(bus);
    await app?.end();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  test('both pages boot and the workspace answers while the keyring still waits', async () => {
    await app.pages();
    // The keyring is asking to be unlocked, so the bridge key is still waiting to be stored.
    assert.ok(
      await waitFor(() => hasOwner(busEnv, 'org.gnome.keyring.SystemPrompter'), 10_000),
      'the keyring prompts for its password',
    );
    await app.useWindow('workspace');
    const info = await app.invoke('app_info');
    assert.ok('ok' in info, `app_info answered ${JSON.stringify(info)}`);
    // No one unlocks the keyring: an answer while its prompt is still up did not wait for it,
    // however long a loaded machine took to give it.
    assert.ok(
      await hasOwner(busEnv, 'org.gnome.keyring.SystemPrompter'),
      'the keyring still prompts after the answer',
    );
  });
});
