// The mascot in the real program: the workspace's home view shows it, drawn in 3-D where the
// web view can, or as its still picture where it cannot, without an error in the page.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { screenshot, waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

describe('the mascot in the workspace window', () => {
  let app;

  before(async () => {
    app = await DesktopSession.start();
    await app.useWindow('workspace');
    await app.execute(
      'window.__pageErrors = [];' +
        "window.addEventListener('error', (event) => window.__pageErrors.push(String(event.message)));" +
        "window.addEventListener('unhandledrejection', (event) => window.__pageErrors.push(String(event.reason)));",
    );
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
  });
});
