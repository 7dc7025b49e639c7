// Start-up of the real program: which window shows, start at login, and a second start. At
// rest after a start at login, neither page draws or polls: the pages are watched from outside,
// by wrapping their own animation-frame, timer and WebGL functions once they have booted, so
// every frame or timer a page asks for from then on is counted.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';
import { sleep, xdotool } from './x11.mjs';

const WATCH =
  'if (window.__rest) return true;' +
  'const rest = (window.__rest = { frames: 0, draws: 0, quickTimers: 0 });' +
  'const request = window.requestAnimationFrame.bind(window);' +
  'window.requestAnimationFrame = (callback) => request((time) => { rest.frames += 1; callback(time); });' +
  'for (const kind of ["setTimeout", "setInterval"]) {' +
  '  const original = window[kind].bind(window);' +
  '  window[kind] = (callback, ms, ...args) => original((...given) => {' +
  '    if (!(Number(ms) >= 1000)) rest.quickTimers += 1;' +
  '    return typeof callback === "function" ? callback(...given) : undefined;' +
  '  }, ms, ...args);' +
  '}' +
  'for (const context of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {' +
  '  if (!context) continue;' +
  '  for (const name of ["drawElements", "drawArrays"]) {' +
  '    const draw = context.prototype[name];' +
  '    context.prototype[name] = function (...args) { rest.draws += 1; return draw.apply(this, args); };' +
  '  }' +
  '}' +
  'return true;';

const RESET = 'Object.assign(window.__rest, { frames: 0, draws: 0, quickTimers: 0 }); return true;';

const READ =
  'const running = document.getAnimations().filter((a) => a.playState === "running");' +
  'return { ...window.__rest, animations: running.map((a) => a.animationName || a.constructor.name),' +
  ' expanded: document.querySelector("[data-testid=desktop-widget]")?.dataset.widgetExpanded ?? null };';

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

  test('with the bar collapsed and the workspace hidden, neither page draws or polls', async () => {
    const started = Date.now();
    for (const role of ['bar', 'workspace']) {
      await app.useWindow(role);
      assert.equal(await app.execute(WATCH), true);
    }
    await xdotool('mousemove', '5', '700');
    // Absence is watched over a window of time: the pages rest for 10 s after the start, then
    // nothing may be asked for during the next 5 s.
    await sleep(Math.max(0, 10_000 - (Date.now() - started)));
    for (const role of ['bar', 'workspace']) {
      await app.useWindow(role);
      await app.execute(RESET);
    }
    await sleep(5_000);
    for (const role of ['bar', 'workspace']) {
      await app.useWindow(role);
      const rest = await app.execute(READ);
      if (role === 'bar') assert.equal(rest.expanded, 'false', 'the bar stays collapsed');
      assert.deepEqual(
        { frames: rest.frames, draws: rest.draws, quickTimers: rest.quickTimers, animations: rest.animations },
        { frames: 0, draws: 0, quickTimers: 0, animations: [] },
        `the ${role} page at rest`,
      );
    }
  });
});
