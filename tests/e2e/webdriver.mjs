// A small W3C WebDriver client for the end-to-end tests: starts tavro-desktop through
// WebKitWebDriver and runs script in its real pages. scripts/run-e2e.sh provides the
// environment: TAVRO_WEBDRIVER_URL (the driver's address) and TAVRO_DESKTOP_BINARY.
//
//   const app = await DesktopSession.start();
//   await app.useWindow('workspace');              // by the page's data-window role
//   const info = await app.invoke('app_info');      // { ok: value } or { rejected: value }
//   await app.end();

import { readFileSync } from 'node:fs';

const REQUEST_TIMEOUT_MS = 60_000;

function requireEnv(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the tests through scripts/run-e2e.sh`);
  return value;
}

async function request(method, url, body) {
  const response = await fetch(url, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(REQUEST_TIMEOUT_MS),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) {
    const error = parsed.value ?? {};
    throw new Error(`${method} ${url}: ${error.error ?? response.status} ${error.message ?? ''}`);
  }
  return parsed.value;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until the driver answers its status request.
export async function waitForDriver(base, timeoutMs = 15_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      const status = await request('GET', `${base}/status`);
      if (status && status.ready !== false) return;
    } catch {
      // not listening yet
    }
    if (Date.now() > deadline) throw new Error(`WebDriver at ${base} did not answer`);
    await sleep(100);
  }
}

// The program keeps one running instance per desktop session, listening on a socket in the
// session's private runtime folder.
export function instanceSocketPath() {
  const folder = process.env.XDG_RUNTIME_DIR || `/tmp/tavro-${process.getuid()}`;
  return `${folder}/com.tavro.desktop.sock`;
}

// Whether a program of this session still holds its instance socket.
export function programRunning() {
  const path = instanceSocketPath();
  return readFileSync('/proc/net/unix', 'utf8')
    .split('\n')
    .some((line) => line.endsWith(` ${path}`));
}

export class DesktopSession {
  constructor(base, id) {
    this.base = base;
    this.id = id;
    this.url = `${base}/session/${id}`;
    this.roles = new Map();  // data-window role -> window handle
  }

  // `binary` replaces the program the driver starts: the start-up benchmark's floor program, or
  // a wrapper that changes the program's environment.
  static async start({ args = [], binary = requireEnv('TAVRO_DESKTOP_BINARY') } = {}) {
    const base = requireEnv('TAVRO_WEBDRIVER_URL');
    await waitForDriver(base);
    const session = await request('POST', `${base}/session`, {
      capabilities: {
        alwaysMatch: {
          'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
        },
      },
    });
    return new DesktopSession(base, session.sessionId);
  }

  // Ends the session and waits until its program has let go of the session's single instance,
  // so that the next start is a program of its own rather than a hand-over to this one.
  async end({ timeoutMs = 30_000 } = {}) {
    try {
      await request('DELETE', this.url);
    } catch {
      // Our windows only hide when asked to close; the driver then ends the program itself.
    }
    const deadline = Date.now() + timeoutMs;
    while (programRunning()) {
      if (Date.now() > deadline) throw new Error('the program did not end with its session');
      await sleep(50);
    }
  }

  handles() {
    return request('GET', `${this.url}/window/handles`);
  }

  switchTo(handle) {
    return request('POST', `${this.url}/window`, { handle });
  }

  // Runs a function body in the current page; arguments are in `arguments`.
  execute(script, args = []) {
    return request('POST', `${this.url}/execute/sync`, { script, args });
  }

  // How long an asynchronous script may run before the driver gives up (default 30 s).
  setScriptTimeout(ms) {
    return request('POST', `${this.url}/timeouts`, { script: ms });
  }

  // Runs a function body that calls its last argument with the result.
  executeAsync(script, args = []) {
    return request('POST', `${this.url}/execute/async`, { script, args });
  }

  // What each open page reports once it has booted, with its window handle.
  async pages({ timeoutMs = 30_000, pollMs = 200 } = {}) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = [];
      for (const handle of await this.handles()) {
        await this.switchTo(handle);
        const page = await this.execute(
          'return { href: location.href, origin: location.origin, ' +
            'role: document.documentElement.dataset.window || null, ' +
            "native: typeof window.__TAVRO_NATIVE__ === 'object', " +
            'ready: document.readyState };',
        );
        found.push({ handle, ...page });
      }
      if (found.length >= 2 && found.every((page) => page.role && page.ready === 'complete')) {
        for (const page of found) this.roles.set(page.role, page.handle);
        return found;
      }
      if (Date.now() > deadline) {
        throw new Error(`pages did not boot in time: ${JSON.stringify(found)}`);
      }
      await sleep(pollMs);
    }
  }

  async useWindow(role) {
    if (!this.roles.has(role)) await this.pages();
    const handle = this.roles.get(role);
    if (!handle) throw new Error(`no window with the role ${role}`);
    await this.switchTo(handle);
  }

  // Starts recording native events of the current page in window.__events (in arrival order).
  recordEvents(names) {
    return this.executeAsync(
      'const [names, done] = arguments; window.__events = window.__events || [];' +
        'Promise.all(names.map((name) => window.__TAVRO_NATIVE__.listen(name,' +
        ' (payload) => window.__events.push({ name, payload, at: performance.now() + performance.timeOrigin }))))' +
        '.then(() => done(true));',
      [names],
    );
  }

  recordedEvents() {
    return this.execute('return window.__events || [];');
  }

  // Calls a native command from the current page: { ok: value } or { rejected: value }.
  invoke(command, args = {}) {
    return this.executeAsync(
      'const [command, args, done] = arguments;' +
        'window.__TAVRO_NATIVE__.invoke(command, args).then(' +
        '(value) => done({ ok: value }), (value) => done({ rejected: value }));',
      [command, args],
    );
  }
}
