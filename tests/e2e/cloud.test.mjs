// The cloud bootstrap in the real program: the workspace page reads the service configuration
// of a public https address, which a test build of the program connects to a stand-in server on
// loopback signed by an authority made for this run; the bar page may not ask at all.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

const HOST = 'api.tavro.app';

// A throw-away authority and a server certificate for HOST, never written outside `dir`.
function makeTestAuthority(dir) {
  const openssl = (...args) => execFileSync('openssl', args, { cwd: dir, stdio: 'pipe' });
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:P-256', '-nodes'];
  openssl(
    'req',
    '-x509',
    ...ec,
    '-keyout',
    'ca.key',
    '-out',
    'ca.pem',
    '-days',
    '2',
    '-subj',
    '/CN=Tavro E2E Authority',
    '-addext',
    'basicConstraints=critical,CA:TRUE',
    '-addext',
    'keyUsage=critical,keyCertSign,cRLSign',
  );
  openssl('req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', `/CN=${HOST}`);
  writeFileSync(
    join(dir, 'ext.cnf'),
    `subjectAltName=DNS:${HOST}\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n`,
  );
  openssl(
    'x509',
    '-req',
    '-in',
    'server.csr',
    '-CA',
    'ca.pem',
    '-CAkey',
    'ca.key',
    '-CAcreateserial',
    '-out',
    'server.pem',
    '-days',
    '2',
    '-extfile',
    'ext.cnf',
  );
  return {
    ca: join(dir, 'ca.pem'),
    key: readFileSync(join(dir, 'server.key')),
    cert: readFileSync(join(dir, 'server.pem')),
  };
}

describe('cloud bootstrap', () => {
  let app;
  let server;
  let dir;
  const requests = [];

  before(async () => {
    dir = mkdtempSync(join(tmpdir(), 'tavro-cloud-e2e-'));
    const tls = makeTestAuthority(dir);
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
