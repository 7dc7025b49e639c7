// A stand-in HTTPS server on loopback under a public host name, signed by a certificate
// authority made for one test run, and the test build of the program that reaches it.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { DesktopSession } from './webdriver.mjs';

// A throw-away authority and a server certificate for `host`, never written outside `dir`.
function makeTestAuthority(dir, host) {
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
  openssl('req', ...ec, '-keyout', 'server.key', '-out', 'server.csr', '-subj', `/CN=${host}`);
  writeFileSync(
    join(dir, 'ext.cnf'),
    `subjectAltName=DNS:${host}\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n`,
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

// An HTTPS stand-in for `host` on loopback (answers through `handle(req, res)`) and the test
// build of the program, whose HTTP client connects `host` to it and trusts its authority.
// Returns { app, end }; `end()` closes both and removes the authority's folder.
export async function startWithStandIn(host, handle) {
  const dir = mkdtempSync(join(tmpdir(), 'tavro-stand-in-'));
  const tls = makeTestAuthority(dir, host);
  const server = createServer({ key: tls.key, cert: tls.cert }, handle);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  // The release program has no test route; the test build of it does.
  process.env.TAVRO_DESKTOP_BINARY = join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-desktop-e2e');
  let app;
  try {
    app = await DesktopSession.start({
      args: [`--test-connect-to=${host}:443:127.0.0.1:${port}`, `--test-ca-file=${tls.ca}`],
    });
  } catch (error) {
    server.close();
    rmSync(dir, { recursive: true, force: true });
    throw error;
  }
  const end = async () => {
    await app.end();
    await new Promise((resolve) => server.close(resolve));
    rmSync(dir, { recursive: true, force: true });
  };
  return { app, end };
}
