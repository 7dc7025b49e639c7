// e2e: shared network
// One Tavro per user, whatever another user does. Abstract Unix socket names are shared by every
// user of one network namespace, so this file runs in the machine's own network (run-e2e.sh
// reads the first line): there another user can hold every abstract name the program might use
// — the name it once used, its application name, and its socket path as an abstract name — and
// still neither split Tavro into two programs nor hear what a start hands over. It acts as the
// other user (nobody) through setpriv, which needs root.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession, instanceSocketPath, programRunning } from './webdriver.mjs';

const NOBODY = 65534;
const AS_NOBODY = ['--reuid', String(NOBODY), '--regid', String(NOBODY), '--clear-groups'];
// The system's Python: one under root's home is out of the other user's reach.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const runtime = process.env.XDG_RUNTIME_DIR ?? '';

function whyNot() {
  if (process.getuid() !== 0) return 'acting as another user needs root';
  if (process.env.TAVRO_IN_NET_NAMESPACE) return 'abstract names are private to this network namespace';
  if (spawnSync('setpriv', [...AS_NOBODY, PYTHON, '--version']).status !== 0) {
    return 'setpriv and a Python that another user can run are needed';
  }
  return false;
}

// The names the program used before, and might be expected to use: all taken as abstract names.
function abstractNames() {
  let hash = 14695981039346656037n;
  for (const byte of Buffer.from(runtime)) {
    hash = ((hash ^ BigInt(byte)) * 1099511628211n) & 0xffffffffffffffffn;
  }
  return [
    `com.tavro.desktop-${process.getuid()}-${hash.toString(16).padStart(16, '0')}`,
    'com.tavro.desktop',
    instanceSocketPath(),
  ];
}

// Listens as nobody on every name, counting the bytes anyone sends; prints "L" once listening
// and the count when it is told to stop (a line on its input).
const SQUATTER = `
import select, socket, sys
names = sys.argv[1:]
servers = []
for name in names:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind("\\0" + name)
    s.listen(8)
    servers.append(s)
print("L", flush=True)
received = 0
peers = []
while True:
    ready, _, _ = select.select(servers + peers + [sys.stdin], [], [])
    if sys.stdin in ready:
        break
    for s in ready:
        if s in servers:
            peers.append(s.accept()[0])
        else:
            data = s.recv(65536)
            received += len(data)
            if not data:
                peers.remove(s)
print(received, flush=True)
`;

function startSquatter() {
  const child = spawn(
    'setpriv',
    [...AS_NOBODY, PYTHON, '-c', SQUATTER, ...abstractNames()],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  let output = '';
  const lines = new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      output += chunk;
      resolve();
    });
    child.on('exit', (code) => reject(new Error(`the other user's listener ended (${code})`)));
  });
  return {
    listening: lines.then(() => assert.equal(output.trim(), 'L')),
    async received() {
      const ended = new Promise((resolve) => child.on('exit', resolve));
      child.stdin.end('stop\n');
      await ended;
      return Number(output.trim().split('\n').at(-1));
    },
  };
}

// Runs the program once more with the session's environment and `changes`; its exit status and
// standard error.
function startAgain(changes = {}, timeoutMs = 20_000) {
  return new Promise((resolve) => {
    const child = spawn(process.env.TAVRO_DESKTOP_BINARY, [], {
      env: { ...process.env, ...changes },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve({ code, stderr });
    });
  });
}

function listeners() {
  const path = instanceSocketPath();
  return readFileSync('/proc/net/unix', 'utf8')
    .split('\n')
    .filter((line) => line.endsWith(` ${path}`) && line.trim().split(/\s+/)[3] === '00010000')
    .length;
}

describe('another user on the same machine', { skip: whyNot() }, () => {
  let app;
  let squatter;

  before(async () => {
    squatter = startSquatter();
    await squatter.listening;
    app = await DesktopSession.start();
    await app.pages();
  });

  after(async () => {
    await app?.end();
  });

  test('holding every abstract name does not make a second start run beside the first', async () => {
    assert.ok(programRunning(), 'the first start is the running instance');
    await app.useWindow('bar');
    const bar = () => app.invoke('plugin:window|is_visible');
    assert.deepEqual(await bar(), { ok: false });

    const started = Date.now();
    const second = await startAgain();
    assert.equal(second.code, 0, second.stderr);
    assert.ok(Date.now() - started < 10_000, 'the second start ended promptly');
    // It was handed to the first one, which shows the bar.
    for (let i = 0; i < 100 && (await bar()).ok !== true; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    assert.deepEqual(await bar(), { ok: true });
    assert.equal(listeners(), 1, 'one program listens');
    assert.equal(await squatter.received(), 0, 'the other user heard nothing');
  });

  test('a start that cannot reach the running one refuses instead of writing beside it', async () => {
    // A runtime folder others may enter is not used; that start ends up in one of its own.
    const open = mkdtempSync(join(tmpdir(), 'tavro-open-runtime-'));
    chmodSync(open, 0o777);
    try {
      const third = await startAgain({ XDG_RUNTIME_DIR: open });
      assert.equal(third.code, 1);
      assert.match(third.stderr, /^Tavro: Tavro (läuft|is already running)/);
      assert.ok(programRunning(), 'the first one still runs');
    } finally {
      rmSync(open, { recursive: true, force: true });
    }
  });
});
