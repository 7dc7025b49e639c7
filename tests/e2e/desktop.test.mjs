// The real tavro-desktop under Xvfb, driven through WebKitWebDriver (scripts/run-e2e.sh).
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

describe('tavro-desktop', () => {
  let app;

  before(async () => {
    app = await DesktopSession.start();
  });

  after(async () => {
    await app?.end();
  });

  test('both windows load their page under the application origin', async () => {
    const pages = await app.pages();
    const byRole = Object.fromEntries(pages.map((page) => [page.role, page]));
    assert.deepEqual(Object.keys(byRole).sort(), ['bar', 'workspace']);
    for (const role of ['bar', 'workspace']) {
      assert.equal(byRole[role].href, `tavro://localhost/index.html?window=${role}`);
      assert.equal(byRole[role].native, true, `${role} runs natively`);
    }
  });

  test('pages run as secure contexts under the release policy', async () => {
    await app.useWindow('workspace');
    const facts = await app.executeAsync(
      'const done = arguments[0];' +
        "let evalBlocked = false; try { new Function('return 1')(); } catch { evalBlocked = true; }" +
        "crypto.subtle.digest('SHA-256', new Uint8Array()).then((d) => done({" +
        'secure: isSecureContext, evalBlocked,' +
        "digest: [...new Uint8Array(d)].map((b) => b.toString(16).padStart(2, '0')).join('') }));",
    );
    assert.deepEqual(facts, {
      secure: true,
      evalBlocked: true,
      digest: 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855',
    });
  });

  test('a command from the workspace reaches its handler and answers', async () => {
    await app.useWindow('workspace');
    const answer = await app.invoke('app_info');
    assert.ok(answer.ok, `app_info answered ${JSON.stringify(answer)}`);
    assert.equal(answer.ok.version, '1.1.1');
    assert.equal(answer.ok.os, 'linux');
    assert.equal(answer.ok.arch, 'x86_64');
    assert.equal(answer.ok.autostarted, false);
  });

  test('the bar is refused a workspace-only command with the exact text', async () => {
    await app.useWindow('bar');
    const answer = await app.invoke('app_info');
    assert.deepEqual(answer, { rejected: 'Command app_info not allowed by ACL' });
  });
});
