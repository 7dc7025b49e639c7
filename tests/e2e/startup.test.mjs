// Start-up of the real program: which window shows, start at login, a second start, and a start
// with a workspace stored, which the hidden bar reads only once it is needed. At rest after a
// start at login, neither page draws or polls: the pages are watched from outside, by wrapping
// their own animation-frame, timer and WebGL functions once they have booted, so every frame or
// timer a page asks for from then on is counted.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, statSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, test } from 'node:test';

import { screenshot as pageScreenshot } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import { sleep, waitFor, xdotool } from './x11.mjs';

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

describe('a normal start with a workspace stored', () => {
  const SOURCE_ID = '00000000-0000-4000-8000-00000000a001';
  const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
  const widget = (app) =>
    app.execute(
      'const root = document.querySelector("[data-testid=desktop-widget]");' +
        'return root && { view: root.dataset.widgetView,' +
        ' status: root.querySelector("[data-testid=widget-status]")?.textContent ?? null,' +
        ' chips: [...root.querySelectorAll(".widget-chip__name")].map((chip) => chip.textContent),' +
        ' height: root.querySelector("[data-testid=widget-island]").getBoundingClientRect().height,' +
        ' visibility: document.visibilityState };',
    );
  const stored = async (app) => JSON.parse((await app.invoke('load_workspace')).ok);
  let app;

  // A workspace with one chosen source and one question, stored by a first run of the program.
  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    const first = await DesktopSession.start();
    try {
      await first.pages();
      await first.useWindow('workspace');
      const now = new Date().toISOString();
      const workspace = {
        version: 1,
        sources: [
          {
            context: {
              id: SOURCE_ID,
              kind: 'text',
              name: 'Zellatmung',
              capturedAt: now,
              hash: 'zellatmung',
              scope: 'Eingefügter Text',
              text: 'Die Zellatmung gewinnt Energie aus Glukose.',
              selected: true,
              operations: ['preview', 'ask'],
            },
            storedAt: now,
            warnings: [],
          },
        ],
        documents: [],
        messages: [{ id: 'q1', createdAt: now, role: 'user', text: 'Was ist ATP?' }],
        settings: { onboarded: true },
      };
      const before = await first.invoke('load_workspace');
      const expectedHash =
        before.ok === null ? null : createHash('sha256').update(before.ok, 'utf8').digest('hex');
      const saved = await first.invoke('save_workspace', {
        data: JSON.stringify(workspace),
        expectedHash,
      });
      assert.ok('ok' in saved, JSON.stringify(saved));
    } finally {
      await first.end();
    }
  });
  beforeEach(async () => {
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await waitFor(
      () => app.execute("return document.querySelector('.home-view .source-chip__name')?.textContent ?? null;"),
      { what: 'the stored source in the home view' },
    );
    await app.useWindow('bar');
    await waitFor(() => widget(app), { what: 'the desktop widget' });
  });
  afterEach(async () => {
    await app?.end();
  });
  after(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
  });

  test('the hidden bar shows what is stored once the shortcut brings it up', async () => {
    await app.useWindow('bar');
    const hidden = await widget(app);
    // Hidden, the bar has not read the workspace: the stored source is not on it yet.
    assert.deepEqual(
      { view: hidden.view, chips: hidden.chips, visibility: hidden.visibility },
      { view: 'center', chips: [], visibility: 'hidden' },
    );
    await xdotool('key', 'ctrl+shift+d');
    const shown = await waitFor(
      () => widget(app).then((w) => w.view === 'attached' && w.height === 210 && w),
      { what: 'the stored source on the open island' },
    );
    assert.deepEqual(shown.chips, ['Zellatmung']);
    assert.equal(shown.visibility, 'visible');
    assert.match(shown.status, /^1 (Text|text) /);
    await pageScreenshot(app, 'bar-shown-with-stored-source');
  });

  test('a text dropped on the hidden bar joins the stored workspace', async () => {
    await app.useWindow('bar');
    await app.execute(
      'const data = new DataTransfer();' +
        "data.setData('text/plain', 'Mitochondrien sind die Kraftwerke der Zelle.');" +
        "document.querySelector('[data-testid=widget-island]').dispatchEvent(" +
        "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
        'return true;',
    );
    await app.useWindow('workspace');
    const workspace = await waitFor(
      () => stored(app).then((w) => w.sources.length === 2 && w),
      { what: 'the dropped text stored beside the stored source' },
    );
    assert.equal(workspace.sources[0].context.id, SOURCE_ID);
    assert.deepEqual(workspace.messages.map((m) => m.text), ['Was ist ATP?']);
    assert.equal(workspace.settings.onboarded, true);
    await waitFor(
      () => app.execute("return document.querySelectorAll('.home-view .source-chip__name').length === 2;"),
      { what: 'both sources in the home view' },
    );
  });
});
