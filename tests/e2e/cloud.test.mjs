// The cloud bootstrap in the real program: the workspace page reads the service configuration
// of a public https address, which a test build of the program connects to a stand-in server on
// loopback signed by an authority made for this run; the bar page may not ask at all.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { makeTestAuthority } from './test-authority.mjs';
import { DesktopSession } from './webdriver.mjs';

const HOST = 'api.tavro.app';

describe('cloud bootstrap', () => {
  let app;
  let server;
  let dir;
  const requests = [];

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'tavro-cloud-e2e-'));
    const tls = makeTestAuthority(dir, HOST);
    server = createServer({ key: tls.key, cert: tls.cert }, (req, res) => {
      requests.push({ method: req.method, url: req.url, headers: req.headers });
      if (req.url === '/v1/config') {
        res.writeHead(200, {
          'content-type': 'application/json; charset=utf-8',
        });
        res.end(
          JSON.stringify({
            supabaseUrl: 'https://login.tavro.app',
            features: ['tasks'],
          }),
        );
      } else {
        res.writeHead(404, { 'content-type': 'application/json' });
        res.end('{}');
      }
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const { port } = server.address();
    // The release program has no test route; the test build of it does.
    process.env.TAVRO_DESKTOP_BINARY = join(
      process.env.TAVRO_BUILD_DIR,
      'tests/e2e/tavro-desktop-e2e',
    );
    app = await DesktopSession.start({
      args: [`--test-connect-to=${HOST}:443:127.0.0.1:${port}`, `--test-ca-file=${tls.ca}`],
    });
  });

  after(async () => {
    await app?.end();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('the workspace reads the configuration; the bar is refused', async () => {
    await app.useWindow('workspace');
    const read = await app.invoke('read_cloud_bootstrap', {
      apiUrl: `https://${HOST.toUpperCase()}/`,
    });
    assert.deepEqual(read, {
      ok: {
        status: 200,
        headers: { 'content-type': 'application/json; charset=utf-8' },
        body: '{"supabaseUrl":"https://login.tavro.app","features":["tasks"]}',
      },
    });
    assert.equal(requests.length, 1);
    assert.equal(requests[0].url, '/v1/config');
    assert.equal(requests[0].headers.accept, 'application/json');
    assert.equal(requests[0].headers['user-agent'], 'Tavro/0.1');

    const withPath = await app.invoke('read_cloud_bootstrap', {
      apiUrl: `https://${HOST}/api`,
    });
    assert.equal(withPath.rejected?.code, 'BOOTSTRAP_ORIGIN_REQUIRED');

    await app.useWindow('bar');
    const fromBar = await app.invoke('read_cloud_bootstrap', {
      apiUrl: `https://${HOST}`,
    });
    assert.ok(fromBar.rejected !== undefined, JSON.stringify(fromBar));
    assert.equal(requests.length, 1);
  });
});
