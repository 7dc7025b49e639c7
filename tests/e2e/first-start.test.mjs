// A new student's first start on a desktop without a compositing manager (Xvfb with openbox):
// the introduction says only what is there (no built-in AI without the cloud, a connection
// confirmed in view), the shortcut pressed during it opens the island, finishing it shows the
// bar collapsed without moving the focus so that the pointer at the top opens it, the bar is cut
// to what it draws instead of a black box, its pill shows the head, the name and the status,
// what the open island covered is drawn again within 300 ms of its close, the bar is on every
// desktop, and a file saved under a bare name lands in the documents folder, later in the
// folder of the last save.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readlinkSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, before, describe, test } from 'node:test';

import { click, screenshot, settled, storedWorkspace, waitFor } from './page-actions.mjs';
import { dialog, gone, SAVE_DIALOG, saveAs } from './save-dialog.mjs';
import { DesktopSession } from './webdriver.mjs';
import {
  findWindow,
  screenshot as screenShot,
  sleep,
  waitFor as waitUntil,
  windowGeometry,
  xdotool,
} from './x11.mjs';

const run = promisify(execFile);
const BAR_TITLE = 'Tavro — Avatar';
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const DOCUMENTS = join(process.env.HOME, 'Dokumente');
const ELSEWHERE = join(process.env.HOME, 'Abgaben');
const WIDGET = '[data-testid=desktop-widget]';
const WORKSPACE_TITLE = '(Tavro — Arbeitsbereich|Tavro — Workspace)';
const EXPANDED = `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded;`;
const COLLAPSED_OUTLINE = { x: 52, y: 0, width: 216, height: 28 };

// Answers like Ollama: its model list only (the introduction checks the server).
function standInOllama() {
  return createServer((req, res) => {
    if (req.url === '/api/tags') {
      res.writeHead(200, { 'content-type': 'application/json' });
      res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
      return;
    }
    res.writeHead(404);
    res.end();
  });
}

// The bar's outline as the X server knows it ("Window shape extents: WxH+X+Y"); the whole
// window when it has none.
async function boundingShape(id) {
  const { stdout } = await run('xwininfo', ['-shape', '-id', id]);
  const shape = stdout.match(/Window shape extents:\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/);
  if (!shape) return { whole: true };
  const [width, height, x, y] = shape.slice(1).map(Number);
  return { x, y, width, height };
}

// Whether one pixel of a screenshot is black or nearly (the island's colour, and what the X
// server shows where a window draws nothing without a compositor).
async function dark(file, x, y) {
  const { stdout } = await run('convert', [file, '-crop', `1x1+${x}+${y}`, '-depth', '8', 'txt:-']);
  const [r, g, b] = stdout.match(/\((\d+),(\d+),(\d+)/).slice(1).map(Number);
  return Math.max(r, g, b) < 40;
}

// The pixels of a part of a screenshot, as [r, g, b] rows from the top left.
async function pixels(file, { x, y, width, height }) {
  const { stdout } = await run(
    'convert',
    [file, '-crop', `${width}x${height}+${x}+${y}`, '-depth', '8', 'txt:-'],
    { maxBuffer: 64 * 1024 * 1024 },
  );
  return [...stdout.matchAll(/^\d+,\d+: \((\d+),(\d+),(\d+)/gm)].map((m) => m.slice(1, 4).map(Number));
}

// What the collapsed pill (x 52, width 216, height 28 in the bar) shows: pixels of the blue head
// and light pixels of the name and the status. A pill drawn as a plain black box has neither.
async function pill(file, bar) {
  const shown = await pixels(file, { x: bar.x + 52, y: bar.y, width: 216, height: 28 });
  return {
    head: shown.filter(([r, , b]) => b > 150 && b > r + 60).length,
    text: shown.filter(([r, g, b]) => Math.min(r, g, b) > 150).length,
  };
}

// The part of the screen the open island covers below the pill.
const underIsland = (bar) => ({ x: bar.x + 2, y: bar.y + 28, width: 316, height: 188 });

// How many pixels of one area differ between two screenshots.
async function differing(before, after, area) {
  const [a, b] = await Promise.all([pixels(before, area), pixels(after, area)]);
  return a.filter((p, i) => p.some((v, c) => Math.abs(v - b[i][c]) > 4)).length;
}

// Takes screenshots until the pill shows its head and name (a repaint may follow the shape).
async function drawnPill(name, bar) {
  let shot;
  let seen;
  try {
    await waitUntil(
      async () => {
        shot = await screenShot(name);
        seen = await pill(shot, bar);
        return seen.head >= 30 && seen.text >= 30;
      },
      { what: 'the pill drawn with its head and name', pollMs: 300 },
    );
  } catch (error) {
    throw new Error(`${error.message}; the pill shows ${JSON.stringify(seen)}`);
  }
  return shot;
}

// Moves the pointer off the open island and watches the bar's outline every 50 ms from then on.
// The page notes by its own clock, the same wall clock as here, when its island closed. From
// 300 ms after the close on, the bar is cut to its pill: what the island covered is the
// workspace's again. Then screenshots show that area drawn as before the island opened. (A
// screenshot of the whole screen takes a second or more on a loaded machine, too slow to time
// the close by; and xwd reads the see-through bar's area as black.) A few pixels may change in
// the workspace meanwhile (a note that it saves); a stale block differs in tens of thousands.
async function closeLeavingNothingStale(app, barId, bar, before, name) {
  await app.execute(`
    window.__islandClosedAt = null;
    const widget = document.querySelector('${WIDGET}');
    const watch = new MutationObserver(() => {
      if (widget.dataset.widgetExpanded !== 'false') return;
      window.__islandClosedAt = Date.now();
      watch.disconnect();
    });
    watch.observe(widget, { attributes: true, attributeFilter: ['data-widget-expanded'] });
    return true;`);
  await xdotool('mousemove', bar.x + 160, bar.y + 600);
  const outlines = [];
  let closedAt = null;
  const started = Date.now();
  for (let tick = 0; closedAt === null || outlines.at(-1).at < closedAt + 800; tick += 1) {
    if (Date.now() - started > 30_000) throw new Error('the island did not close');
    await sleep(Math.max(0, started + tick * 50 - Date.now()));
    const at = Date.now();
    outlines.push({ at, outline: JSON.stringify(await boundingShape(barId)) });
    closedAt = await app.execute('return window.__islandClosedAt;');
  }
  const late = outlines.filter((sample) => sample.at >= closedAt + 300);
  assert.ok(late.length >= 1, 'outlines from 300 ms after the close');
  assert.deepEqual(
    late.filter((sample) => sample.outline !== JSON.stringify(COLLAPSED_OUTLINE)).map(
      (sample) => `${sample.outline} ${sample.at - closedAt} ms after the close`,
    ),
    [],
    'the bar cut to its pill within 300 ms of the close',
  );
  let changed;
  try {
    await waitUntil(
      async () => (changed = await differing(before, await screenShot(name), underIsland(bar))) < 2000,
      { what: 'the area under the island drawn again', pollMs: 300 },
    );
  } catch (error) {
    throw new Error(`${error.message}; ${changed} pixels differ`);
  }
}

// Opens the island with the pointer at the top and leaves it again; the pill shows its head and
// name again, and what lay under the island is drawn as before.
async function openAndLeave(app, barId, bar, shots) {
  await xdotool('mousemove', bar.x + 160, bar.y + 600);
  await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'false';`, {
    what: 'the island collapsed',
  });
  const collapsed = { x: 52, y: 0, width: 216, height: 28 };
  await waitUntil(
    async () => JSON.stringify(await boundingShape(barId)) === JSON.stringify(collapsed),
    { what: 'the collapsed outline' },
  );
  const before = await drawnPill(shots.before, bar);
  await xdotool('mousemove', bar.x + 160, bar.y + 10);
  await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'true';`, {
    what: 'the island opened by the pointer',
  });
  const expanded = { x: 2, y: 0, width: 316, height: 216 };
  await waitUntil(
    async () => JSON.stringify(await boundingShape(barId)) === JSON.stringify(expanded),
    { what: 'the expanded outline' },
  );
  await closeLeavingNothingStale(app, barId, bar, before, shots.after);
  assert.deepEqual(await boundingShape(barId), collapsed, 'the collapsed outline again');
  return drawnPill(shots.after, bar);
}

async function barVisible() {
  try {
    return (await xdotool('search', '--onlyvisible', '--name', `^${BAR_TITLE}$`)) !== '';
  } catch {
    return false;
  }
}

// The AI cards the introduction offers, in their order.
const OFFERED_CARDS =
  "return [...document.querySelectorAll('.intro .ai-card')].map((card) => card.dataset.provider);";
const OFFERED_WITHOUT_CLOUD = [
  'gemini', 'anthropic', 'openai', 'openrouter', 'groq', 'mistral', 'ollama', 'lmstudio',
];

const heading = 'return document.querySelector(".intro__heading")?.textContent;';
const headingIs = (text) =>
  `return document.querySelector('.intro__heading')?.textContent === ${JSON.stringify(text)};`;

// Presses the button of the introduction whose text is `text`.
async function press(app, text) {
  const found = await waitFor(
    app,
    `const button = [...document.querySelectorAll('.intro button')]` +
      `.find((b) => b.textContent === ${JSON.stringify(text)});` +
      ' if (!button) return false; button.click(); return true;',
    { what: `the button "${text}"` },
  );
  assert.equal(found, true);
}

// Where the confirmation stands against the scrolling panel, the dialog and the window.
const CONFIRMATION_IN_VIEW = `
  const line = document.querySelector('.intro .ai-panel__success');
  if (!line) return null;
  const inside = (inner, outer) => inner.top >= outer.top - 0.5 && inner.bottom <= outer.bottom + 0.5;
  const box = line.getBoundingClientRect();
  const view = { top: 0, bottom: window.innerHeight };
  return {
    text: line.textContent,
    inPanel: inside(box, document.querySelector('.intro__panel').getBoundingClientRect()),
    inDialog: inside(box, document.querySelector('.intro').getBoundingClientRect()),
    inWindow: inside(box, view),
  };`;

describe('a first start', () => {
  let app;
  let server;
  let bar;

  before(async () => {
    rmSync(join(DATA, 'workspace.enc'), { force: true });
    // The desktop names the documents folder in the XDG user directories, as on a German
    // system after its first login.
    mkdirSync(join(process.env.HOME, '.config'), { recursive: true });
    writeFileSync(
      join(process.env.HOME, '.config', 'user-dirs.dirs'),
      'XDG_DOCUMENTS_DIR="$HOME/Dokumente"\n',
    );
    mkdirSync(DOCUMENTS, { recursive: true });
    mkdirSync(ELSEWHERE, { recursive: true });
    server = standInOllama();
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
    app = await DesktopSession.start();
    await app.pages();
  });

  after(async () => {
    await app?.end();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  });

  test('the introduction tells the truth; the shortcut opens the island, the end shows the bar collapsed', async () => {
    await app.useWindow('workspace');
    await waitFor(app, "return document.querySelector('.intro') !== null;", {
      what: 'the introduction',
    });
    await click(app, '.intro [role="radiogroup"] [role="radio"]:nth-child(1)');
    await waitFor(app, headingIs('Hi, ich bin Tavro!'), { what: 'the German introduction' });
    await screenshot(app, 'first-start-01-de-hello');
    assert.equal(await barVisible(), false, 'the bar is hidden after a first start');
    // The card lies above its own backdrop also when the backdrop is put into the page after it:
    // its buttons stay within the student's reach whatever order the two arrive in.
    assert.deepEqual(
      await app.execute(
        "document.body.appendChild(document.querySelector('.intro-overlay'));" +
          "return ['.intro__actions button', '.intro__footer > button'].map((selector) => {" +
          '  const button = document.querySelector(selector); const r = button.getBoundingClientRect();' +
          '  return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === button; });',
      ),
      [true, true],
      'the introduction\'s buttons above its backdrop',
    );

    // The student tries the shortcut on the first step: the bar comes with its island open, and
    // the island stays open while the introduction goes on.
    await xdotool('key', 'ctrl+shift+d');
    bar = await findWindow(BAR_TITLE, { timeoutMs: 10_000 });
    assert.ok(bar, 'the shortcut shows the bar');
    await app.useWindow('bar');
    await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'true';`, {
      what: 'the island opened by the shortcut',
    });
    await app.useWindow('workspace');

    // No cloud is set up: the step speaks of the student's own AI, not of a built-in one.
    await press(app, 'Los geht’s');
    await waitFor(app, headingIs('Verbinde meinen Kopf'), { what: 'the AI step' });
    assert.equal(
      await app.execute("return document.querySelector('.intro__ai-text').textContent;"),
      'Für Antworten brauche ich eine KI: Verbinde unten deine eigene – oder arbeite mit Ollama komplett offline.',
    );
    assert.equal(await app.execute("return document.querySelector('.intro').textContent.includes('eingebaute');"), false);
    // Nor is the built-in AI offered among the cards: it answers only through a cloud.
    assert.deepEqual(await app.execute(OFFERED_CARDS), OFFERED_WITHOUT_CLOUD);
    await screenshot(app, 'first-start-02-de-ai');

    // Ollama is connected in the dialog; its confirmation is brought into view.
    await click(app, '.intro .ai-card[data-provider="ollama"] .ai-card__head');
    await click(app, '.intro .ai-card[data-provider="ollama"] button[type="submit"]');
    const confirmation = await waitFor(app, CONFIRMATION_IN_VIEW, { what: 'the confirmation' });
    assert.equal(confirmation.text, 'Verbunden · qwen3:8b');
    await settled(app);
    assert.deepEqual(await app.execute(CONFIRMATION_IN_VIEW), {
      text: 'Verbunden · qwen3:8b',
      inPanel: true,
      inDialog: true,
      inWindow: true,
    });
    await screenshot(app, 'first-start-03-de-ai-connected');

    await press(app, 'Weiter mit Ollama');
    await waitFor(app, headingIs('Ich wohne oben am Bildschirmrand'), { what: 'the bar step' });
    await screenshot(app, 'first-start-04-de-bar');
    await press(app, 'Verstanden');
    await waitFor(app, headingIs('Deine Sachen bleiben deine'), { what: 'the data step' });
    await screenshot(app, 'first-start-05-de-data');
    await app.useWindow('bar');
    assert.equal(await app.execute(EXPANDED), 'true', 'the island still open at the end');
    await app.useWindow('workspace');
    const activeAtEnd = await xdotool('getactivewindow');

    await press(app, 'Fertig – zeig mir Tavro');
    assert.equal(await findWindow(BAR_TITLE, { timeoutMs: 10_000 }), bar, 'the bar stays shown');
    await waitFor(app, "return document.activeElement?.classList.contains('ask-field__text');", {
      what: 'the ask field focused',
    });
    // Finishing moves no focus: the student types on where the introduction left off.
    assert.equal(await xdotool('getactivewindow'), activeAtEnd);
    // The bar is shown collapsed, and its page agrees: the island the shortcut opened closes,
    // and the window is cut to the pill, which shows its head, name and status.
    await app.useWindow('bar');
    await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'false';`, {
      what: 'the bar collapsed',
    });
    await waitUntil(
      async () => JSON.stringify(await boundingShape(bar)) === JSON.stringify(COLLAPSED_OUTLINE),
      { what: 'the collapsed outline after the introduction' },
    );
    await drawnPill('first-start-06a-de-bar-after-shortcut-no-compositor', await windowGeometry(bar));
    // The finished introduction reaches the stored workspace with the next autosave.
    await waitUntil(async () => (await storedWorkspace(app))?.settings?.onboarded === true, {
      what: 'the finished introduction stored',
    });
  });

  test('without a compositor the bar is cut to its island, and the pointer at the top opens it', async () => {
    // The workspace goes to the top of the screen, under the bar, so that what the bar covers
    // shows in a screenshot.
    const workspace = await findWindow(WORKSPACE_TITLE);
    await xdotool('windowmove', workspace, 0, 0);
    await waitUntil(
      async () => {
        const w = await windowGeometry(workspace);
        return w.x === 0 && w.y === 0;
      },
      { what: 'the workspace at the top' },
    );
    await app.useWindow('bar');
    const g = await windowGeometry(bar);
    assert.deepEqual([g.width, g.height], [320, 220]);
    await xdotool('mousemove', g.x + 160, g.y + 600);
    await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'false';`, {
      what: 'the island collapsed',
    });
    const collapsed = { x: 52, y: 0, width: 216, height: 28 };
    await waitUntil(
      async () => JSON.stringify(await boundingShape(bar)) === JSON.stringify(collapsed),
      { what: 'the collapsed outline' },
    );
    await settled(app);
    const collapsedShot = await drawnPill('first-start-06-bar-collapsed-no-compositor', g);
    assert.equal(
      await app.execute("return document.querySelector('[data-testid=widget-status]').textContent;"),
      'Bereit',
    );
    // The pill is black behind its head and name; beside and below it the workspace shows, not
    // a black box.
    assert.equal(await dark(collapsedShot, g.x + 160, g.y + 2), true, 'the pill');
    assert.equal(await dark(collapsedShot, g.x + 20, g.y + 120), false, 'beside the pill');
    assert.equal(await dark(collapsedShot, g.x + 160, g.y + 200), false, 'below the pill');

    // The pointer at the top of the screen, over the island, opens it; the outline grows first.
    await xdotool('mousemove', g.x + 160, g.y + 10);
    await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'true';`, {
      what: 'the island opened by the pointer',
    });
    const expanded = { x: 2, y: 0, width: 316, height: 216 };
    await waitUntil(
      async () => JSON.stringify(await boundingShape(bar)) === JSON.stringify(expanded),
      { what: 'the expanded outline' },
    );
    await settled(app);
    const openShot = await screenShot('first-start-07-bar-open-no-compositor');
    assert.equal(await dark(openShot, g.x + 160, g.y + 200), true, 'the open island');
    assert.equal(await dark(openShot, g.x + 160, g.y + 218), false, 'below the island');

    const closed = 'first-start-08-bar-closed-again-no-compositor';
    await closeLeavingNothingStale(app, bar, g, collapsedShot, closed);
    assert.deepEqual(await boundingShape(bar), collapsed, 'the collapsed outline again');
    const closedShot = await drawnPill(closed, g);
    assert.equal(await dark(closedShot, g.x + 20, g.y + 120), false, 'where the island was');
  });

  test('the bar stays on every desktop, floating above all work', async () => {
    const { stdout: count } = await run('xprop', ['-root', '_NET_NUMBER_OF_DESKTOPS']);
    assert.ok(Number(count.match(/= (\d+)/)[1]) >= 2, 'the window manager offers desktops');
    const { stdout: desktop } = await run('xprop', ['-id', bar, '_NET_WM_DESKTOP']);
    assert.match(desktop, /= 4294967295$/m, 'the bar is on all desktops');
    const current = async () =>
      Number((await run('xprop', ['-root', '_NET_CURRENT_DESKTOP'])).stdout.match(/= (\d+)/)[1]);
    try {
      await run('wmctrl', ['-s', '1']);
      await waitUntil(async () => (await current()) === 1, { what: 'the second desktop' });
      // The workspace window stays behind on the first desktop; the bar comes along.
      assert.equal(await findWindow(WORKSPACE_TITLE, { timeoutMs: 0 }), null);
      assert.equal(await barVisible(), true, 'the bar on the second desktop');
      await app.useWindow('bar');
      await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'false';`, {
        what: 'the island collapsed',
      });
      await drawnPill('first-start-09-bar-on-second-desktop', await windowGeometry(bar));
    } finally {
      await run('wmctrl', ['-s', '0']);
      await waitUntil(async () => (await current()) === 0, { what: 'the first desktop again' });
      // Back in the workspace, as the student would be; the window manager's own choice of
      // the window to focus after the switch is over before the next test.
      const workspace = await findWindow(WORKSPACE_TITLE);
      await xdotool('windowactivate', '--sync', workspace);
      await waitUntil(async () => (await xdotool('getactivewindow')) === workspace, {
        what: 'the workspace focused again',
      });
    }
  });

  test('the introduction again, in English, leaves the bar as it is, its pill drawn in English', async () => {
    await app.useWindow('workspace');
    await click(app, '.top-bar__settings');
    await waitFor(app, "return document.querySelector('.settings-layer') !== null;", {
      what: 'the settings',
    });
    await app.execute(
      "[...document.querySelectorAll('.settings-layer button')].find((b) => b.textContent === 'Ansehen').click(); return true;",
    );
    await waitFor(app, headingIs('Hi, ich bin Tavro!'), { what: 'the introduction again' });
    await click(app, '.intro [role="radiogroup"] [role="radio"]:nth-child(2)');
    await waitFor(app, headingIs("Hi, I'm Tavro!"), { what: 'the English introduction' });
    await screenshot(app, 'first-start-11-en-hello');
    // The shortcut again on the first step; the island stays open to the end.
    await xdotool('key', 'ctrl+shift+d');
    await app.useWindow('bar');
    await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'true';`, {
      what: 'the island opened by the shortcut',
    });
    await app.useWindow('workspace');
    await press(app, "Let's go");
    // Ollama is the selection now; still no cloud, so still no built-in AI is promised.
    await waitFor(app, headingIs('Connect my brain'), { what: 'the AI step in English' });
    assert.equal(
      await app.execute("return document.querySelector('.intro__ai-text').textContent;"),
      'For answers I need an AI: connect your own below – or work fully offline with Ollama.',
    );
    assert.deepEqual(await app.execute(OFFERED_CARDS), OFFERED_WITHOUT_CLOUD);
    assert.equal(await app.execute("return /Tavro AI|Built in/.test(document.querySelector('.intro').textContent);"), false);
    await screenshot(app, 'first-start-12-en-ai');
    await press(app, 'Continue with Ollama');
    await waitFor(app, headingIs('I live at the top of your screen'), { what: 'the bar step' });
    await screenshot(app, 'first-start-13-en-bar');
    await press(app, 'Got it');
    await waitFor(app, headingIs('Your stuff stays yours'), { what: 'the data step' });
    await screenshot(app, 'first-start-14-en-data');
    await app.useWindow('bar');
    assert.equal(await app.execute(EXPANDED), 'true', 'the island still open at the end');
    await app.useWindow('workspace');
    await press(app, 'Done – show me Tavro');
    await waitFor(app, "return document.querySelector('.intro') === null;", { what: 'the end' });
    assert.equal(await app.execute(heading), null);
    assert.equal(await barVisible(), true);
    // Seen before, the introduction leaves the bar as it is: the island stays open. The program
    // then shows the bar collapsed, as at the end of a first introduction: the page follows.
    await app.useWindow('bar');
    assert.equal(await app.execute(EXPANDED), 'true');
    await app.useWindow('workspace');
    assert.deepEqual(await app.invoke('show_bar'), { ok: null });

    // The pill in English, before and after the island was opened and left.
    await app.useWindow('bar');
    await waitFor(app, "return document.querySelector('[data-testid=widget-status]')?.textContent === 'Ready';", {
      what: 'the English status',
    });
    await waitFor(app, `return document.querySelector('${WIDGET}')?.dataset.widgetExpanded === 'false';`, {
      what: 'the island closed once the bar was shown collapsed',
    });
    const g = await windowGeometry(bar);
    await openAndLeave(app, bar, g, {
      before: 'first-start-15-en-bar-collapsed-no-compositor',
      after: 'first-start-16-en-bar-closed-again-no-compositor',
    });
  });

  test('a file saved under a bare name lands in the documents folder, then where the last went', async () => {
    const pid = await xdotool('getwindowpid', await findWindow(WORKSPACE_TITLE));
    const workingFolder = readlinkSync(`/proc/${pid}/cwd`);
    assert.notEqual(workingFolder, DOCUMENTS);
    await app.useWindow('workspace');

    const save = async (name, typed) => {
      await app.execute(
        'const [name] = arguments; window.__saved = undefined;' +
          "window.__TAVRO_NATIVE__.invoke('save_export', { name, bytes: btoa('{\"ok\":true}') })" +
          '.then((path) => { window.__saved = { path }; }, (error) => { window.__saved = { error }; });' +
          ' return true;',
        [name],
      );
      const id = await dialog(SAVE_DIALOG, 'save');
      await saveAs(id, typed);
      await gone(id);
      return waitFor(app, 'return window.__saved;', { what: 'the save answered' });
    };

    const first = await save('lernzettel.json', 'Lernzettel.json');
    assert.deepEqual(first, { path: join(DOCUMENTS, 'Lernzettel.json') });
    assert.equal(readFileSync(join(DOCUMENTS, 'Lernzettel.json'), 'utf8'), '{"ok":true}');
    assert.equal(existsSync(join(workingFolder, 'Lernzettel.json')), false);

    // Saved elsewhere by a full path; the next bare name follows that folder.
    const second = await save('lernzettel.json', join(ELSEWHERE, 'Abgabe-1.json'));
    assert.deepEqual(second, { path: join(ELSEWHERE, 'Abgabe-1.json') });
    const third = await save('lernzettel.json', 'Abgabe-2.json');
    assert.deepEqual(third, { path: join(ELSEWHERE, 'Abgabe-2.json') });
    assert.equal(existsSync(join(workingFolder, 'Abgabe-2.json')), false);
  });
});
