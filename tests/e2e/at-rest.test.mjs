// The program at rest, started at login: the bar collapsed to its pill, the workspace hidden.
// Neither page draws: no animation frame, no WebGL draw, no CSS animation running, and no timer
// that fires more often than once a second. The pages are watched from outside: the watcher
// wraps the page's own animation-frame, timer and WebGL functions once the page has booted, so
// every frame or timer the page asks for from then on is counted.
import assert from 'node:assert/strict';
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

describe('the program at rest', () => {
  let app;

  before(async () => {
    app = await DesktopSession.start({ args: ['--autostart'] });
    await app.pages();
  });

  after(async () => {
    await app?.end();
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
