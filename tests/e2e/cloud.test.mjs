// The cloud bootstrap in the real program: the workspace page reads the service configuration
// of a public https address, which a test build of the program connects to a stand-in server on
// loopback signed by an authority made for this run; the bar page may not ask at all.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startWithStandIn } from './stand-in.mjs';

const HOST = 'api.tavro.app';

describe('cloud bootstrap', () => {
  let app;
  let stand;
  const requests = [];

  before(async () => {
    stand = await startWithStandIn(HOST, (req, res) => {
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
    app = stand.app;
  });

  after(async () => {
    await stand?.end();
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
