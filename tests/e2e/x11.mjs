// X11 helpers for the window tests: a second X client (xdotool, wmctrl) that moves the pointer,
// clicks, presses keys and reads window geometry, whole-screen screenshots, and a watch on a part
// of the screen that catches frames shown only for a moment.
import { execFile, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function xdotool(...args) {
  const { stdout } = await run('xdotool', args.map(String));
  return stdout.trim();
}

// The visible window whose title is exactly `title` (nothing when none).
export async function findWindow(title, { timeoutMs = 10_000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const ids = (await xdotool('search', '--onlyvisible', '--name', `^${title}$`)).split('\n');
      if (ids[0]) return ids[0];
    } catch {
      // none yet
    }
    if (Date.now() > deadline) return null;
    await sleep(100);
  }
}

// { x, y, width, height } of a window on the screen.
export async function windowGeometry(id) {
  const out = await xdotool('getwindowgeometry', '--shell', id);
  const value = (key) => Number(out.match(new RegExp(`^${key}=(-?\\d+)`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

// Polls until check() gives a truthy value.
export async function waitFor(check, { timeoutMs = 10_000, pollMs = 100, what = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(pollMs);
  }
}

// Drags with the primary button from the drag source's window (tavro-drag-source at 0,600) onto
// a workspace window moved to 200,100, in steps slow enough for the drag to be seen.
export async function dragFromSourceOntoWorkspace() {
  await xdotool('mousemove', 60, 660);
  await xdotool('mousedown', 1);
  for (const [x, y] of [[80, 640], [150, 560], [300, 400], [500, 300], [600, 320], [601, 321]]) {
    await xdotool('mousemove', x, y);
    await sleep(150);
  }
  await sleep(300);
  await xdotool('mouseup', 1);
}

// Saves the whole screen as PNG under the build folder's e2e-screenshots/.
export async function screenshot(name) {
  const folder = join(process.env.TAVRO_BUILD_DIR ?? '.', 'e2e-screenshots');
  mkdirSync(folder, { recursive: true });
  const file = join(folder, `${name}.png`);
  await run('import', ['-window', 'root', file]);
  return file;
}

// Paints the desktop's background (the root window) in one colour, so that a window showing black
// stands out from what lies behind it.
export async function paintDesktop(colour) {
  const file = join(mkdtempSync(join(tmpdir(), 'tavro-e2e-')), 'desktop.png');
  await run('convert', ['-size', '64x64', `xc:${colour}`, file]);
  // It sets the root window's background and ends; some versions end with status 1 even so.
  await run('display', ['-window', 'root', file]).catch(() => {});
}

// Looks at `rect` of the screen every few milliseconds from now until stop() is called, which
// resolves with every look as { ms, share, below }: the share (0 to 1) of its pixels that are not
// black or nearly so, and that share below the rectangle's top 40 rows. The darkest look is saved
// as `darkestPicture` (PPM) when given.
export async function watchScreen({ x, y, width, height }, darkestPicture) {
  const args = [x, y, width, height, ...(darkestPicture ? [darkestPicture] : [])].map(String);
  const child = spawn(join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-frame-watch'), args, {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let out = '';
  const watching = await new Promise((resolve) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('watching')) resolve(true);
    });
    child.once('exit', () => resolve(false));
  });
  if (!watching) throw new Error('the screen could not be watched');
  return {
    async stop() {
      child.stdin.end();
      await exited;
      return out
        .split('\n')
        .slice(1)
        .filter((line) => line.trim() !== '')
        .map((line) => {
          const [ms, share, below] = line.split(' ').map(Number);
          return { ms, share, below };
        });
    },
  };
}

// Saves a picture file as PNG under the build folder's e2e-screenshots/.
export async function savePicture(file, name) {
  const folder = join(process.env.TAVRO_BUILD_DIR ?? '.', 'e2e-screenshots');
  mkdirSync(folder, { recursive: true });
  const png = join(folder, `${name}.png`);
  await run('convert', [file, png]);
  return png;
}

// A program file that starts tavro-desktop with extra environment variables (WebDriver starts
// the binary it is given with the environment of the driver).
export function desktopWithEnvironment(variables) {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-e2e-'));
  const file = join(folder, 'tavro-desktop');
  const exports = Object.entries(variables)
    .map(([key, value]) => `export ${key}='${String(value).replaceAll("'", "'\\''")}'`)
    .join('\n');
  writeFileSync(file, `#!/bin/sh\n${exports}\nexec '${process.env.TAVRO_DESKTOP_BINARY}' "$@"\n`);
  chmodSync(file, 0o755);
  return file;
}

// Another program holding the pointer ('pointer') or a key combination ('key', 'd', 'Control',
// 'Shift') until release() is called; resolves once the X server granted it.
export async function holdOnDesktop(...what) {
  const child = spawn(join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-x11-holder'), what, {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const exited = new Promise((resolve) => child.once('exit', resolve));
  const held = await new Promise((resolve) => {
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
      if (out.includes('held')) resolve(true);
    });
    child.once('exit', () => resolve(false));
  });
  if (!held) throw new Error(`the X server refused to let another program hold ${what.join(' ')}`);
  return {
    async release() {
      child.stdin.end();
      await exited;
    },
  };
}
