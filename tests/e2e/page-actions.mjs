// Element commands of the W3C WebDriver protocol, for tests that click and type in the real
// pages as a student does, and screenshots a reviewer can look at afterwards.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, realpathSync, rmSync } from 'node:fs';
import { mkdir, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { dialog, gone, SAVE_DIALOG, saveAs } from './save-dialog.mjs';
import { DesktopSession } from './webdriver.mjs';
import { waitFor as waitUntil } from './x11.mjs';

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
  try {
    await whenReachable(
      async () => call(session, 'POST', `/element/${await find(session, selector)}/click`, {}),
      options,
    );
  } catch (error) {
    if (!/element click intercepted/.test(String(error))) throw error;
    // What lies over the element's middle, so that a failure says what kept it from the student:
    // whether that is the element itself, how many elements match, and what the page holds once.
    const cover = await session
      .execute(
        'const element = document.querySelector(arguments[0]); const r = element.getBoundingClientRect();' +
          'const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);' +
          'const path = [];' +
          'for (let n = top; n && path.length < 4; n = n.parentElement)' +
          '  path.push(n.tagName + (n.className ? `.${n.className}` : ""));' +
          'const record = document[Symbol.for("tavro.page-boot")];' +
          'return `${path.join(" < ")}${top === element ? ", the element itself" : ""};' +
          ' ${document.querySelectorAll(arguments[0]).length} match;' +
          ' introductions ${document.querySelectorAll(".intro").length},' +
          ' backdrops ${document.querySelectorAll(".intro-overlay").length},' +
          ' starts ${record === undefined ? 0 : record.attempts};' +
          ' body ${[...document.body.children].map((n) => n.id ? "#" + n.id : n.className || n.tagName).join(", ")}`;',
        [selector],
      )
      .catch(() => 'not known');
    throw new Error(`${error.message} (covered by ${cover})`, { cause: error });
  }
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
  if (shown && !onboarded) {
    const copies = await pageCopies(session);
    if (copies.introductions !== 1 || copies.starts !== 1)
      throw new Error(`the page holds more than one of itself: ${JSON.stringify(copies)}`);
    await skipIntroduction(session);
  }
}

/**
 * How many of the page's one-of-a-kind parts the document holds: introductions with their
 * backdrops, dialog focus guards and application roots; and how often the page's start code was
 * asked to run in this document (its start record; 0 before the start).
 */
export function pageCopies(session) {
  return session.execute(
    'const record = document[Symbol.for("tavro.page-boot")];' +
      'return { introductions: document.querySelectorAll(".intro").length,' +
      '  backdrops: document.querySelectorAll(".intro-overlay").length,' +
      '  focusGuards: document.querySelectorAll("[data-radix-focus-guard]").length,' +
      '  roots: document.querySelectorAll("#root").length,' +
      '  starts: record === undefined ? 0 : record.attempts };',
  );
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

// ---- A student asking a stand-in AI: sources dropped, results shown, saved and read back ----

/** Where the program keeps the session user's workspace. */
export const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');

/** Whether a command-line program (a file reader) is installed. */
export const hasTool = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;

/** One streamed line of an Ollama chat reply carrying the assistant `message`. */
export const ollamaLine = (message) =>
  JSON.stringify({ message: { role: 'assistant', ...message }, done: false }) + '\n';

/**
 * A stand-in Ollama on its own port. It names one model and answers every chat request with
 * what `answer` ({messages, input}) returns: an assistant message ({content, tool_calls}), or
 * {status, error} for a failing request. `input` is the last user message the page sent.
 */
export function standInOllama(answer) {
  return createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', () => {
      if (req.url === '/api/tags') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
        return;
      }
      const { messages } = JSON.parse(body);
      const input = String(messages.findLast((message) => message.role === 'user')?.content ?? '');
      const reply = answer({ messages, input });
      if (reply.status !== undefined) {
        res.writeHead(reply.status, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ error: reply.error }));
        return;
      }
      res.writeHead(200, { 'content-type': 'application/x-ndjson' });
      res.write(ollamaLine(reply));
      res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
    });
  });
}

/**
 * A fresh workspace in the real program with the stand-in Ollama answering through `answer`
 * (see `standInOllama`) and an empty folder for saved files. End it with `endWithOllama`.
 */
export async function startWithOllama(answer, folderPrefix) {
  rmSync(join(DATA, 'workspace.enc'), { force: true });
  const server = standInOllama(answer);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(11434, '127.0.0.1', resolve);
  });
  const folder = realpathSync(mkdtempSync(join(tmpdir(), folderPrefix)));
  const app = await DesktopSession.start();
  await app.pages();
  await app.useWindow('workspace');
  await skipIntroductionIfShown(app);
  return { app, server, folder };
}

export async function endWithOllama({ app, server, folder } = {}) {
  await app?.end();
  await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  if (folder) rmSync(folder, { recursive: true, force: true });
}

/** The passages the page gave the AI with a request: {marker, name, excerpt}. */
export function passagesOf(input) {
  const json = input.split('\n').find((row) => row.startsWith('[{'));
  return (json === undefined ? [] : JSON.parse(json)).map((row) => ({
    marker: row.kennung ?? row.marker,
    name: row.name,
    excerpt: row.auszug ?? row.excerpt,
  }));
}

/** The earlier results the page gave the AI to read, never to cite: {name, text}. */
export function resultsOf(input) {
  const rows = input.split('\n').filter((row) => row.startsWith('[{'));
  return rows.length < 2 ? [] : JSON.parse(rows[1]);
}

/** Drops a file onto the page as the file manager would; `bytes` is a text or a Buffer. */
export function dropFile(app, name, bytes, mime = 'text/plain') {
  const base64 = Buffer.from(bytes).toString('base64');
  return app.execute(
    'const [name, base64, mime] = arguments;' +
      'const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));' +
      'const data = new DataTransfer();' +
      'data.items.add(new File([bytes], name, { type: mime }));' +
      "document.querySelector('main').dispatchEvent(" +
      "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));",
    [name, base64, mime],
  );
}

/** Waits until the ask field shows the source chip `name`. */
export async function sourceShown(app, name) {
  await waitFor(
    app,
    "return [...document.querySelectorAll('.source-chip__name')]" +
      `.some((n) => n.textContent === ${JSON.stringify(name)});`,
    { what: `${name} as a source` },
  );
}

/**
 * The workspace page in `language` with exactly the text files `files` ([name, text]) as its
 * sources, dropped in that order, and the stand-in Ollama connected.
 */
export async function askWithTexts(app, language, files) {
  await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [language]);
  await skipIntroductionIfShown(app);
  // The sources of earlier questions go first: a workspace holds at most twelve.
  while (
    await app.execute("return document.querySelector('.ask-field .source-chip__remove') !== null;")
  )
    await click(app, '.ask-field .source-chip__remove');
  for (const [name, text] of files) {
    await dropFile(app, name, text);
    await sourceShown(app, name);
  }
  if ((await storedWorkspace(app))?.settings?.aiProvider !== 'ollama') await connectOllama(app);
}

/**
 * Waits for the result titled `title` once no run is active; returns what the view shows: the
 * sheet's text, its raised numbers, the citation buttons, the warnings, the run's steps and the
 * format of the main save button.
 */
export function shownResult(app, title) {
  return waitFor(
    app,
    "if (document.querySelector('[data-run-active]')) return false;" +
      "const sheet = document.querySelector('.result-document');" +
      `if (sheet?.querySelector('.doc-title')?.textContent !== ${JSON.stringify(title)}) return false;` +
      'return { text: sheet.textContent,' +
      "  cites: [...sheet.querySelectorAll('.doc-cite')].map((c) => c.textContent)," +
      "  buttons: [...sheet.parentElement.querySelectorAll('.citations .citation')].map((b) => b.textContent)," +
      "  warnings: [...document.querySelectorAll('.result-warning')].map((w) => w.textContent)," +
      "  steps: [...document.querySelectorAll('.run-steps li > span:nth-child(2)')].map((s) => s.textContent)," +
      "  format: document.querySelector('.result-save .button-primary')?.dataset.format };",
    { what: `the result ${title}`, timeoutMs: 60_000 },
  );
}

/**
 * Saves the shown result in `format` through the save dialog as `stem`.`format` in `folder`;
 * returns the file's path and the notice the page showed.
 */
export async function saveShownResult(app, folder, stem, format) {
  await click(app, `.result-save button[data-format="${format}"]`);
  const id = await dialog(SAVE_DIALOG, `save as ${format}`);
  const path = join(folder, `${stem}.${format}`);
  await saveAs(id, path);
  await gone(id);
  await waitUntil(() => existsSync(path), { what: `the saved ${format}` });
  const notice = await waitFor(
    app,
    "const text = document.querySelector('.toast span')?.textContent ?? '';" +
      `return text.includes(${JSON.stringify(`${stem}.${format}`)}) && text;`,
    { what: `the notice of the saved ${format}` },
  );
  return { path, notice };
}

/** The text of a Word file: its paragraphs' runs, one paragraph a line. */
export function wordText(path) {
  const xml = spawnSync('unzip', ['-p', path, 'word/document.xml'], { encoding: 'utf8' }).stdout;
  return xml
    .replace(/<\/w:p>/g, '\n')
    .replace(/<w:tab\/>/g, ' ')
    .replace(/<[^>]+>/g, '')
    .replace(/&amp;/g, '&')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'");
}
