// The mascot in the real program: the workspace's home view shows it, drawn in 3-D where the
// web view can, or as its still picture where it cannot, without an error in the page; and
// its web processes paint without GPU worker threads, whose ending could crash them. Under Xvfb
// WebGL draws in software: there the resting home view draws nothing until the mascot is poked,
// though its 3-D view is built ahead while the page is idle.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { click, screenshot, skipIntroductionIfShown, waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

// Thread names of this session's web processes (they inherit the session's display).
function webProcessThreads() {
  const ours = `DISPLAY=${process.env.DISPLAY}\0`;
  const threads = [];
  for (const pid of readdirSync('/proc').filter((entry) => /^\d+$/.test(entry))) {
    try {
      if (!readFileSync(`/proc/${pid}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      if (!readFileSync(`/proc/${pid}/environ`, 'latin1').includes(ours)) continue;
      const names = readdirSync(`/proc/${pid}/task`).map((task) =>
        readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim(),
      );
      threads.push({ pid, names });
    } catch {
      // The process ended while it was being read.
    }
  }
  return threads;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Counts the page's WebGL draw calls from now on (three.js calls them on the context, so the
// prototypes see every one).
const COUNT_DRAWS =
  'if (!window.__draws) {' +
  '  window.__draws = 0;' +
  '  for (const type of [WebGLRenderingContext, WebGL2RenderingContext]) {' +
  "    for (const name of ['drawArrays', 'drawElements', 'drawArraysInstanced', 'drawElementsInstanced']) {" +
  '      const original = type.prototype[name];' +
  '      if (typeof original !== "function") continue;' +
  '      type.prototype[name] = function (...args) { window.__draws += 1; return original.apply(this, args); };' +
  '    }' +
  '  }' +
  '}' +
  'return window.__draws;';

const HOME_MASCOT = "document.querySelector('.home-view [data-avatar-renderer]')";

describe('the mascot in the workspace window', () => {
  let app;
  let homeShownAt;

  before(async () => {
    app = await DesktopSession.start();
    await app.useWindow('workspace');
    await app.execute(
      'window.__pageErrors = [];' +
        "window.addEventListener('error', (event) => window.__pageErrors.push(String(event.message)));" +
        "window.addEventListener('unhandledrejection', (event) => window.__pageErrors.push(String(event.reason)));",
    );
    // A new workspace opens with the introduction over the home view; the picture is of the home
    // view itself.
    await skipIntroductionIfShown(app);
    await waitFor(app, `return ${HOME_MASCOT} !== null;`, { what: 'the home view' });
    homeShownAt = Date.now();
  });

  after(async () => {
    await app?.end();
  });

  test('the home view shows the mascot, in 3-D or as its still picture', async () => {
    const renderer = await waitFor(
      app,
      "const m = document.querySelector('.home-view [data-avatar-renderer]');" +
        'return m && m.dataset.avatarRenderer;',
      { what: 'the home view mascot' },
    );
    assert.ok(['3d', 'static'].includes(renderer));
    // The 3-D view has loaded (its canvas is in place) or has given up (its layer is gone and
    // the still picture stays).
    await waitFor(
      app,
      "const m = document.querySelector('.home-view [data-avatar-renderer]');" +
        "const layer = m && m.querySelector(':scope > div');" +
        "return m !== null && (layer === null || layer.querySelector('canvas') !== null);",
      { what: 'the 3-D view loaded or given up' },
    );
    const facts = await app.execute(
      "const m = document.querySelector('.home-view [data-avatar-renderer]');" +
        "const still = m.querySelector('img.mascot-still');" +
        'return { renderer: m.dataset.avatarRenderer, state: m.dataset.avatarState,' +
        "  name: m.getAttribute('aria-label'), canvas: m.querySelector('canvas') !== null," +
        '  still: still !== null && still.complete && still.naturalWidth === 512,' +
        '  width: m.getBoundingClientRect().width, errors: window.__pageErrors };',
    );
    await screenshot(app, 'workspace-home-mascot');
    assert.deepEqual(facts.errors, []);
    assert.equal(facts.width, 210);
    // Idle, or hover when the session's pointer happens to rest on it.
    assert.ok(['idle', 'hover'].includes(facts.state));
    assert.match(facts.name, /^Tavro: (Bereit|Ready|Hallo|Hello)$/);
    if (facts.renderer === 'static') assert.equal(facts.still, true);
    else assert.equal(facts.canvas, true);
    console.log(`mascot in the web view: ${facts.renderer}`);

    const processes = webProcessThreads();
    assert.ok(processes.length >= 2, 'the bar and the workspace each have a web process');
    for (const { pid, names } of processes) {
      assert.ok(
        !names.includes('SkiaGPUWorker'),
        `web process ${pid} paints on GPU worker threads`,
      );
    }
  });

  test('on a software renderer the resting home view draws nothing until the mascot is poked', async () => {
    // Xvfb has no graphics processor: the shell finds Mesa's software renderer at start.
    assert.equal(await app.execute('return window.__TAVRO_NATIVE__.renderer;'), 'software');
    await app.execute(COUNT_DRAWS);
    const resting = `const m = ${HOME_MASCOT}; return m !== null && m.dataset.avatarRenderer === 'static';`;
    // The home view rests for 10 s, and the mascot has come to rest on its still picture.
    await sleep(Math.max(0, homeShownAt + 10_000 - Date.now()));
    await waitFor(app, resting, { what: 'the mascot at rest', timeoutMs: 30_000 });
    const restedAfter = Date.now() - homeShownAt;
    // The 3-D view was built while the page was idle, unseen, so that a reason to move does not
    // wait for the build.
    assert.equal(await app.execute(`return ${HOME_MASCOT}.querySelector('canvas') !== null;`), true);

    const drawsAt = () => app.execute('return window.__draws;');
    let before = await drawsAt();
    await sleep(5_000);
    assert.equal((await drawsAt()) - before, 0, 'WebGL frames drawn while resting');
    assert.equal(await app.execute(resting), true);

    // A poke is a reason to move: the mascot is drawn in 3-D again, then rests again.
    before = await drawsAt();
    await click(app, '.home-view [data-avatar-renderer]');
    await waitFor(
      app,
      `return window.__draws > ${before} && ${HOME_MASCOT}.dataset.avatarRenderer === '3d';`,
      { what: 'the poked mascot drawn in 3-D' },
    );
    await screenshot(app, 'workspace-home-mascot-poked');
    await waitFor(app, resting, { what: 'the mascot at rest again', timeoutMs: 30_000 });
    before = await drawsAt();
    await sleep(3_000);
    assert.equal((await drawsAt()) - before, 0, 'WebGL frames drawn while resting after the poke');
    const errors = await app.execute('return window.__pageErrors;');
    assert.deepEqual(errors, []);
    console.log(`home view mascot at rest ${(restedAfter / 1000).toFixed(1)} s after it showed`);
  });
});
