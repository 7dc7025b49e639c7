// The front end inside the real program: both pages boot in their role, and the page's own
// native layer (the module the pages import, at /assets/native.js) hashes with Web Crypto and
// passes the shell's refusals through unchanged.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

const EMPTY_SHA256 = 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855';
const UMLAUT_SHA256 = '2777d72cb995ea5c9004acab23e5d09ffa4cad272349c891063d2a29a8fff866';

// Calls one export of the page's native layer with the given arguments: { ok } or { rejected }.
function callNativeLayer(app, name, args) {
  return app.executeAsync(
    'const [name, args, done] = arguments;' +
      "import('/assets/native.js')" +
      '.then((layer) => layer[name](...args))' +
      '.then((value) => done({ ok: value }), (reason) => done({ rejected: reason }));',
    [name, args],
  );
}

describe('page boot in the real program', () => {
  let app;

  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
  });

  after(async () => {
    await app?.end();
  });

  for (const role of ['bar', 'workspace']) {
    test(`the ${role} page boots its role and runs natively`, async () => {
      await app.useWindow(role);
      // Each window loads its own page's code after the document itself has loaded.
      await waitFor(app, `return document.querySelector('[data-testid="${role}-view"]') !== null;`, {
        what: `the ${role} view`,
      });
      const page = await app.executeAsync(
        'const [role, done] = arguments;' +
          "import('/assets/native.js').then((layer) => done({" +
          '  role: document.documentElement.dataset.window,' +
          "  rootRole: document.getElementById('root').dataset.window ?? null," +
          '  view: document.querySelector(`[data-testid="${role}-view"]`) !== null,' +
          '  lang: document.documentElement.lang,' +
          "  titled: document.title.startsWith('Tavro \\u2014 ')," +
          '  isNative: layer.isNative,' +
          '}));',
        [role],
      );
      assert.equal(page.role, role);
      assert.equal(page.rootRole, null);
      assert.equal(page.view, true);
      assert.ok(['de', 'en'].includes(page.lang), `language ${page.lang}`);
      assert.equal(page.titled, true);
      assert.equal(page.isNative, true);
    });

    test(`sha256Hex works in the ${role} page`, async () => {
      await app.useWindow(role);
      assert.deepEqual(await callNativeLayer(app, 'sha256Hex', ['']), { ok: EMPTY_SHA256 });
      assert.deepEqual(await callNativeLayer(app, 'sha256Hex', ['Grüße aus Köln']), {
        ok: UMLAUT_SHA256,
      });
    });
  }

  for (const command of ['app_info', 'open_log_folder', 'read_cloud_bootstrap', 'updater_status']) {
    test(`invokeNative from the bar: ${command} is refused with the exact text`, async () => {
      await app.useWindow('bar');
      const answer = await callNativeLayer(app, 'invokeNative', [command]);
      assert.deepEqual(answer, { rejected: `Command ${command} not allowed by ACL` });
    });
  }

  test('the workspace asks the updater for its state', async () => {
    await app.useWindow('workspace');
    const answer = await callNativeLayer(app, 'invokeNative', ['updater_status']);
    assert.deepEqual(answer, { ok: { state: 'ready', currentVersion: '1.1.1' } });
  });

  test('invokeNative from the workspace reaches the command', async () => {
    await app.useWindow('workspace');
    const answer = await callNativeLayer(app, 'invokeNative', ['app_info']);
    assert.equal(answer.ok?.version, '1.1.1', JSON.stringify(answer));
  });

  test('openExternal refuses a link that is not https before asking the native side', async () => {
    await app.useWindow('workspace');
    const answer = await app.executeAsync(
      'const done = arguments[0];' +
        "import('/assets/native.js')" +
        ".then((layer) => layer.openExternal('http://example.com'))" +
        '.then(() => done({ opened: true }), (error) => done({ rejected: error.message }));',
    );
    assert.deepEqual(answer, { rejected: 'Nur sichere HTTPS-Links sind erlaubt.' });
  });
});
