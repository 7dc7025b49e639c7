// Element commands of the W3C WebDriver protocol, for tests that click and type in the real
// pages as a student does, and screenshots a reviewer can look at afterwards.
import { mkdir, writeFile } from 'node:fs/promises';
import { join } from 'node:path';

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function call(session, method, path, body) {
  const response = await fetch(`${session.url}${path}`, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

/** The first element matching the CSS selector, waiting for it to appear. */
export async function find(session, selector, { timeoutMs = 15_000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = await call(session, 'POST', '/elements', {
      using: 'css selector',
      value: selector,
    });
    if (found.length > 0) return found[0][ELEMENT];
    if (Date.now() > deadline) throw new Error(`no element matches ${selector}`);
    await sleep(100);
  }
}

// Runs an element command until no dialog sliding in, notice fading out or inert layer still
// keeps the element from the student; the driver refuses it meanwhile.
async function whenReachable(command, { timeoutMs = 10_000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await command();
    } catch (error) {
      const covered = /element click intercepted|element not interactable/.test(String(error));
      if (!covered || Date.now() > deadline) throw error;
      await sleep(100);
    }
  }
}

/** Clicks the first element matching the selector, once nothing keeps it from the student. */
export async function click(session, selector, options) {
  await whenReachable(
    async () => call(session, 'POST', `/element/${await find(session, selector)}/click`, {}),
    options,
  );
}

/** Types into the first element matching the selector, once nothing keeps it from the student. */
export async function type(session, selector, text) {
  await whenReachable(async () =>
    call(session, 'POST', `/element/${await find(session, selector)}/value`, { text }),
  );
}

/** Closes the first-run introduction of a new workspace with its "Skip" button. */
export async function skipIntroduction(session) {
  // Clicked once it has come to rest: a click during its entrance may land beside the button,
  // and is then given once more.
  const closed = "return document.querySelector('.intro') === null;";
  for (let attempt = 1; ; attempt += 1) {
    await settled(session);
    if (await session.execute(closed)) return;
    await click(session, '.intro__footer > button');
    try {
      await waitFor(session, closed, { what: 'the introduction to close', timeoutMs: 5_000 });
      return;
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

/**
 * Waits for the workspace page to be ready and closes the introduction when a new workspace
 * shows it, so tests that are not about the introduction start on the home view. Whether it
 * shows follows from the stored workspace, as the page decides it: a student who has not been
 * through it yet sees it (one with results from before it existed counts as through it).
 */
export async function skipIntroductionIfShown(session) {
  const stored = await storedWorkspace(session);
  const settings = stored?.settings ?? {};
  const content = ['sources', 'documents', 'messages'].some((key) => stored?.[key]?.length > 0);
  const onboarded = 'onboarded' in settings ? settings.onboarded === true : content;
  const shown = await waitFor(
    session,
    onboarded
      ? "return document.querySelector('.ask-field__text') !== null;"
      : "return document.querySelector('.intro') !== null;",
    { what: onboarded ? 'the workspace page' : 'the introduction' },
  );
  if (shown && !onboarded) await skipIntroduction(session);
}

/** Reloads the current page after `script` ran in it, once the new page has loaded. */
export async function reloadPage(session, script = '', args = []) {
  // The old document carries a mark of its own; the reload is started only after this script
  // has answered, so the driver never waits for a reply from a page that is going away.
  const mark = `reload-${Date.now()}-${Math.random().toString(36).slice(2)}`;
  await session.execute(
    `window.__reloadMark = arguments[arguments.length - 1]; ${script};` +
      ' setTimeout(() => location.reload(), 0); return true;',
    [...args, mark],
  );
  // A script that reaches the page while it unloads, or before the new one has a frame, fails
  // with the driver's navigation errors: those only mean "not yet" here.
  const deadline = Date.now() + 20_000;
  for (;;) {
    let fresh = false;
    try {
      fresh = await session.execute(
        "return window.__reloadMark !== arguments[0] && document.readyState === 'complete';",
        [mark],
      );
    } catch (error) {
      if (!NAVIGATION_ERROR.test(String(error?.message ?? error))) throw error;
    }
    if (fresh) return;
    if (Date.now() > deadline) throw new Error('timed out waiting for the reloaded page');
    await sleep(150);
  }
}

// What the driver answers a script that met a navigation: the old document unloading under
// it, or its frame gone before the new one is there.
const NAVIGATION_ERROR = /no such frame|no such window|unload|navigat|javascript error/i;

/**
 * Connects the stand-in Ollama in the workspace's settings, closes them again and answers the
 * panel's confirmation.
 */
export async function connectOllama(session) {
  await click(session, '.top-bar__settings');
  await click(session, '.settings-section > summary');
  await click(session, '.ai-card[data-provider="ollama"] .ai-card__head');
  await click(session, '.ai-card[data-provider="ollama"] button[type="submit"]');
  const connected = await waitFor(
    session,
    "return document.querySelector('.ai-panel__success')?.textContent;",
    { what: 'the connection confirmed' },
  );
  await click(session, '.settings-layer__bar > button');
  return connected;
}

/** The stored workspace as the page's own window loads it, or null when none is stored. */
export async function storedWorkspace(session) {
  const loaded = await session.invoke('load_workspace');
  return loaded.ok === null ? null : JSON.parse(loaded.ok);
}

/** Polls a script in the page until it returns something truthy. */
export async function waitFor(session, script, { timeoutMs = 20_000, what = script } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await session.execute(script);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(150);
  }
}

/**
 * Waits until the page's finite animations and transitions have ended and two more frames have
 * been drawn, so that a screenshot shows what the student sees once things came to rest.
 */
export async function settled(session) {
  await waitFor(
    session,
    'return document.getAnimations().every((a) => a.playState !== "running" ||' +
      ' a.effect?.getComputedTiming().endTime === Infinity);',
    { what: 'the page at rest' },
  );
  await session.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );
}

/**
 * Saves a PNG of the current window under $TAVRO_E2E_ARTIFACTS (or build/e2e-artifacts) once the
 * page has come to rest.
 */
export async function screenshot(session, name) {
  await settled(session);
  const folder =
    process.env.TAVRO_E2E_ARTIFACTS ?? join(process.env.TAVRO_BUILD_DIR ?? '.', 'e2e-artifacts');
  await mkdir(folder, { recursive: true });
  const png = Buffer.from(await call(session, 'GET', '/screenshot'), 'base64');
  const path = join(folder, `${name}.png`);
  await writeFile(path, png);
  return path;
}

/** The stored workspace once it holds the given prompt, or the last one read after 15 s. */
export async function storedWhen(session, draftPrompt) {
  let stored = await storedWorkspace(session);
  for (let i = 0; i < 100 && stored?.draftPrompt !== draftPrompt; ++i) {
    await sleep(150);
    stored = await storedWorkspace(session);
  }
  return stored;
}

/** Runs the page's export of the result in the format; the file's bytes come back as base64. */
export function pageExport(app, result, format) {
  return app.executeAsync(
    'const [result, format, done] = arguments;' +
      "import('/assets/documents-export.js')" +
      '.then((exports) => exports.exportResult(result, format))' +
      '.then(({ file, warnings }) => {' +
      "  let binary = '';" +
      '  for (const byte of file.bytes) binary += String.fromCharCode(byte);' +
      '  done({ name: file.name, bytes: btoa(binary), warnings });' +
      '}, (error) => done({ error: String(error && error.message) }));',
    [result, format],
  );
}

// Holds every command slot of the current window's page: replies too large to come back at once
// wait for the page to fetch them (or expire after 30 s). Resolves with their tokens.
export function holdCommandSlots(session) {
  return session.executeAsync(`
    const done = arguments[0];
    const message = JSON.stringify({ cmd: 'x'.repeat(600000), args: {} });
    const post = () => window.webkit.messageHandlers.tavro.postMessage(message).then(JSON.parse);
    Promise.all(Array.from({ length: 24 }, post)).then((replies) =>
      done(replies.filter((reply) => typeof reply.bulk === 'string').map((reply) => reply.bulk)));`);
}

// Frees the slots `holdCommandSlots` held by fetching each reply; resolves with the statuses.
export function freeCommandSlots(session, tokens) {
  return session.executeAsync(
    `const [tokens, done] = arguments;
    Promise.all(tokens.map((token) =>
      fetch('tavro://localhost/.bulk/' + token).then((response) => response.status)))
      .then(done, (error) => done(String(error)));`,
    [tokens],
  );
}
