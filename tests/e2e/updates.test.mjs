// The update check in the real program: the workspace page asks the release service (a
// stand-in HTTPS server under the configured public host, reached through the test build's
// connect-to route) and sees the release offered with its version, notes and date; the bar
// page may not ask at all.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startWithStandIn } from './stand-in.mjs';

const HOST = 'updates.tavro.app';
const MANIFEST = {
  version: '1.2.0',
  notes: 'Schnelleres Öffnen großer PDF-Dateien.',
  pub_date: '2026-12-01T11:00:00+01:00',
  url: `https://${HOST}/files/tavro-1.2.0-linux-x86_64.tar.gz`,
  // A signature file's text in base64; the check only requires one, the install verifies it.
  signature: Buffer.from('untrusted comment: x\nRUQ=\ntrusted comment: version:1.2.0\nRUQ=\n').toString(
    'base64',
  ),
};

describe('update check', () => {
  let app;
  let stand;
  const requests = [];

  before(async () => {
    stand = await startWithStandIn(HOST, (req, res) => {
      requests.push({ method: req.method, url: req.url });
      if (req.url === '/update/linux/x86_64/1.1.1') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify(MANIFEST));
      } else {
        res.writeHead(404);
        res.end();
      }
    });
    app = stand.app;
  });

  after(async () => {
    await stand?.end();
  });

  test('the workspace sees the newer release; the bar is refused', async () => {
    await app.useWindow('workspace');
    const checked = await app.invoke('updater_check', {});
    const status = checked.ok;
    assert.ok(status, JSON.stringify(checked));
    assert.equal(status.state, 'available');
    assert.equal(status.currentVersion, '1.1.1');
    assert.equal(status.version, '1.2.0');
    assert.equal(status.notes, MANIFEST.notes);
    assert.equal(status.date, '2026-12-01T10:00:00Z');
    assert.match(status.updateId, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    assert.deepEqual(requests, [{ method: 'GET', url: '/update/linux/x86_64/1.1.1' }]);

    await app.useWindow('bar');
    const fromBar = await app.invoke('updater_check', {});
    assert.ok(fromBar.rejected !== undefined, JSON.stringify(fromBar));
    assert.equal(requests.length, 1);
  });
});
