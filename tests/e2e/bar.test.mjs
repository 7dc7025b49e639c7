// The bar's island in the real program on an X display: it shows at a start at login, the region it
// reports is where the pointer is taken (the island opens under the pointer and stays open over the
// grown panel), a text dragged onto it from another program becomes a source that the status names
// as a text, and screenshots of the bar idle, thinking and receiving are kept under
// e2e-screenshots/. The open island shows the mascot's stage, and clicking the mascot opens the ask
// field. After fresh starts, what is typed right after the shortcut lands in the ask field. On a
// German system with English chosen, the bar speaks English from its first frame after a restart,
// though it was never opened before (and German where the system's is English).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  click,
  freeCommandSlots,
  holdCommandSlots,
  screenshot as pageScreenshot,
  settled,
  skipIntroductionIfShown,
  storedWorkspace,
} from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import {
  desktopWithEnvironment,
  findWindow,
  paintDesktop,
  savePicture,
  screenshot,
  sleep,
  waitFor,
  watchScreen,
  windowGeometry,
  xdotool,
} from './x11.mjs';

const BAR_TITLE = 'Tavro — Avatar';
const PROGRAM_HEARS_BAR =
  'return document.querySelector("[data-testid=bar-view]")?.dataset.programHears === "true";';

function widget(app) {
  return app.execute(
    'const root = document.querySelector("[data-testid=desktop-widget]");' +
      'if (!root) return null;' +
      'const island = document.querySelector("[data-testid=widget-island]").getBoundingClientRect();' +
      'const stage = document.querySelector("[data-avatar-stage-renderer]");' +
      'return { expanded: root.dataset.widgetExpanded, drop: root.dataset.widgetDrop,' +
      ' state: root.dataset.widgetState, view: root.dataset.widgetView,' +
      ' renderer: root.dataset.widgetRenderer,' +
      ' stage: stage ? stage.dataset.avatarStageRenderer : null,' +
      ' stageState: stage ? stage.dataset.avatarStageState : null,' +
      ' asking: document.activeElement?.dataset.testid === "widget-ask",' +
      ' island: { x: island.x, y: island.y, width: island.width, height: island.height } };',
  );
}

// Records from now on every drop state the island passes through, with the stage's state at that
// moment: a short one (accepted) may come and go between two looks from here on a busy machine.
function recordDropStates(app) {
  return app.execute(
    'if (!window.__dropStates) {' +
      '  const root = document.querySelector("[data-testid=desktop-widget]");' +
      '  new MutationObserver(() => window.__dropStates.push({ drop: root.dataset.widgetDrop,' +
      '    stage: document.querySelector("[data-avatar-stage-renderer]")?.dataset.avatarStageState }))' +
      '    .observe(root, { attributes: true, subtree: true,' +
      '      attributeFilter: ["data-widget-drop", "data-avatar-stage-state"] });' +
      '}' +
      'window.__dropStates = []; return true;',
  );
}

// The recorded states with the given drop state, oldest first.
function passedThrough(app, drop) {
  return app.execute('return window.__dropStates.filter((s) => s.drop === arguments[0]);', [drop]);
}

// The path of a drag from the drag source's window (at 0, 600) onto the collapsed pill.
function pathOntoPill(g) {
  return [[80, 640], [g.x + 100, g.y + 200], [g.x + 160, g.y + 40], [g.x + 160, g.y + 14]];
}

// Carries what the drag source offers onto the pill and rests there until the island opened for
// it (a page that never hears of the drag after its entry stays shut), then into the open panel,
// and lets go. A hand on the pill is never quite still, and the dragging program looks for the
// window under the pointer only when it moves. Answers whether the island previewed the drag.
async function carryOntoIsland(app, g, shot) {
  const [pillX, pillY] = pathOntoPill(g).at(-1);
  await xdotool('mousemove', 60, 660);
  await sleep(300);
  await xdotool('mousedown', 1);
  for (const [x, y] of pathOntoPill(g)) {
    await xdotool('mousemove', x, y);
    await sleep(120);
  }
  const deadline = Date.now() + 5_000;
  let nudge = 0;
  let previewed = false;
  while (!(previewed = (await widget(app)).drop === 'preview') && Date.now() < deadline) {
    nudge = 1 - nudge;
    await xdotool('mousemove', pillX + nudge, pillY);
    await sleep(150);
  }
  if (previewed) {
    // Held on the pill until the island has grown under it, as a student watching it does.
    await waitFor(
      () => widget(app).then((w) => w.expanded === 'true' && w.island.height === 210),
      { what: 'the island grown for the drag', pollMs: 50, timeoutMs: 3_000 },
    ).catch(() => {});
    await screenshot(shot);
    for (const y of [40, 80, 110]) {
      await xdotool('mousemove', pillX, g.y + y);
      await sleep(120);
    }
    await sleep(300);
  }
  await xdotool('mouseup', 1);
  return previewed;
}

describe('the bar island', () => {
  let app;
  let bar;
  let source;
  before(async () => {
    // The pointer may still rest where an earlier test left it, over the bar's island.
    await xdotool('mousemove', 0, 0);
    app = await DesktopSession.start({ args: ['--autostart'] });
    await app.pages();
    bar = await findWindow(BAR_TITLE);
    await app.useWindow('bar');
    await waitFor(() => widget(app), { what: 'the desktop widget' });
  });
  after(async () => {
    await xdotool('mouseup', 1).catch(() => {});  // a drag that failed half-way lets go
    source?.kill();
    await app?.end();
  });

  test('shows the collapsed island at the top of the bar', async () => {
    const shown = await waitFor(
      () => widget(app).then((w) => w.expanded === 'false' && w.island.width === 200 && w),
      { what: 'the collapsed island' },
    );
    assert.deepEqual(shown.island, { x: 60, y: 0, width: 200, height: 28 });
    assert.equal(shown.drop, 'idle');
    await settled(app);
    await screenshot('bar-idle');
  });

  test('the reported region is where the pointer is taken', async () => {
    const g = await windowGeometry(bar);
    // Below the collapsed island: outside its region, so the bar does not notice the pointer.
    await xdotool('mousemove', g.x + 160, g.y + 120);
    await sleep(400);
    assert.equal((await widget(app)).expanded, 'false');
    // On the island: the hover thread reports it and the island opens.
    await xdotool('mousemove', g.x + 160, g.y + 14);
    const open = await waitFor(
      () =>
        widget(app).then(
          (w) => w.expanded === 'true' && w.island.height === 210 && w.island.width === 300 && w,
        ),
      { what: 'the expanded island' },
    );
    assert.deepEqual(open.island, { x: 10, y: 0, width: 300, height: 210 });
    // The mascot's stage is in the open island and comes to an answer about how it draws (the
    // still picture where 3-D drawing is missing or too slow, as under Xvfb).
    // The bar and its stage report the way of drawing each on its own: wait until they agree,
    // as a software renderer switches between 3-D and the still picture while the mascot rests.
    const drawn = await waitFor(
      () =>
        widget(app).then(
          (w) => w.stage !== null && w.renderer !== 'loading' && w.stage === w.renderer && w,
        ),
      { what: 'the mascot stage drawing', timeoutMs: 20_000 },
    );
    assert.ok(['3d', 'static'].includes(drawn.renderer));
    assert.equal(drawn.stage, drawn.renderer);
    // The same point below the pill is now inside the grown region: the island stays open.
    await xdotool('mousemove', g.x + 160, g.y + 120);
    await sleep(600);
    assert.equal((await widget(app)).expanded, 'true');
    await screenshot('bar-open');
    // Outside the bar window: it collapses again.
    await xdotool('mousemove', g.x + 160, g.y + 400);
    await waitFor(
      () => widget(app).then((w) => w.expanded === 'false' && w.island.width === 200),
      { what: 'the island collapsed again' },
    );
    await sleep(800);
    // Collapsed again: the point below the pill is outside the region once more.
    await xdotool('mousemove', g.x + 160, g.y + 120);
    await sleep(600);
    assert.equal((await widget(app)).expanded, 'false');
  });

  test('clicking the mascot opens the ask field with focus', async () => {
    const g = await windowGeometry(bar);
    await xdotool('mousemove', g.x + 160, g.y + 14);
    await waitFor(() => widget(app).then((w) => w.expanded === 'true' && w.island.height === 210), {
      what: 'the expanded island',
    });
    // The mascot stands at (150, 70) of its stage, which starts at (10, 31) of the bar.
    await xdotool('mousemove', g.x + 160, g.y + 101);
    await sleep(200);
    await xdotool('click', 1);
    await waitFor(() => widget(app).then((w) => w.asking), { what: 'the focused ask field' });
    await screenshot('bar-asking');
    // Leaving the field and the bar lets the island collapse again for the next test.
    await app.execute('document.activeElement?.blur(); return true;');
    await xdotool('mousemove', g.x + 160, g.y + 400);
    await waitFor(
      () => widget(app).then((w) => w.expanded === 'false' && w.island.width === 200),
      { what: 'the island collapsed again' },
    );
  });

  test('mirrors the workspace mascot state', async () => {
    const g = await windowGeometry(bar);
    await app.useWindow('workspace');
    assert.deepEqual(await app.invoke('report_avatar_state', { state: 'thinking' }), { ok: null });
    await app.useWindow('bar');
    await waitFor(() => widget(app).then((w) => w.state === 'thinking'), {
      what: 'the thinking state',
    });
    await settled(app);
    await screenshot('bar-thinking');
    await xdotool('mousemove', g.x + 160, g.y + 14);
    await waitFor(() => widget(app).then((w) => w.expanded === 'true'), { what: 'open' });
    await settled(app);
    await screenshot('bar-thinking-open');
    await app.useWindow('workspace');
    await app.invoke('report_avatar_state', { state: 'idle' });
    await app.useWindow('bar');
    await waitFor(() => widget(app).then((w) => w.state === 'idle'), { what: 'idle again' });
  });

  test('a text dragged from another program onto the island becomes a source', async () => {
    const text = 'Mitochondrien sind die Kraftwerke der Zelle und liefern Energie.';
    const g = await windowGeometry(bar);
    source = spawn(
      join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'),
      ['--text', '0', '600', text],
      { stdio: 'ignore' },
    );
    assert.ok(await findWindow('tavro-drag-source'), 'the drag source is on the screen');
    await sleep(300);
    const drop = () => widget(app).then((w) => w.drop);
    await app.execute(
      'window.__dragEntries = [];' +
        'window.addEventListener("dragenter", (e) =>' +
        '  window.__dragEntries.push([e.clientX, e.clientY]), true);' +
        'return true;',
    );

    // The bar takes the pointer only once its hover thread saw it over the pill, and a busy
    // machine may be slow at that: a drag the island did not answer is tried once more.
    const path = pathOntoPill(g);
    let receiving;
    for (let attempt = 1; ; attempt += 1) {
      await app.execute('window.__dragEntries.length = 0; return true;');
      await recordDropStates(app);
      if (await carryOntoIsland(app, g, 'bar-drag-over')) {
        try {
          receiving = await waitFor(
            () => passedThrough(app, 'receiving').then((seen) => seen.at(-1)),
            { what: 'receiving', pollMs: 20, timeoutMs: 3_000 },
          );
          break;
        } catch (error) {
          if (attempt === 2) throw new Error(`${error.message}: the drop is ${await drop()}`);
        }
      } else if (attempt === 2) {
        throw new Error(`the island did not answer the drag: ${await drop()}`);
      }
      await waitFor(() => drop().then((d) => d === 'idle'), { what: 'idle before a retry' });
    }
    assert.equal(receiving.stage, 'receivingContext');
    await screenshot('bar-receiving');
    // The page heard of the drag where it entered the bar, not in its top-left corner.
    const [entry] = await app.execute('return window.__dragEntries;');
    const inBar = path.slice(1).map(([x, y]) => [x - g.x, y - g.y]);
    assert.ok(
      [...inBar, [161, 14]].some(([x, y]) => x === entry[0] && y === entry[1]),
      `first dragenter at ${entry}`,
    );
    await waitFor(() => passedThrough(app, 'accepted').then((seen) => seen.length > 0), { what: 'accepted' });
    const stored = await waitFor(
      async () =>
        (await storedWorkspace(app))?.sources.find((entry) => entry.context.text === text),
      { what: 'the stored source' },
    );
    assert.equal(stored.context.kind, 'text');
    assert.equal(stored.context.name, 'Mitochondrien sind die Kraftwerke der');
    assert.equal(stored.context.selected, true);
    await waitFor(() => widget(app).then((w) => w.drop === 'idle' && w.view === 'attached'), {
      what: 'the attached view',
    });
    await screenshot('bar-attached');
    // The status names it as a text, not a file, in either language.
    const status = () =>
      app.execute('return document.querySelector("[data-testid=widget-status]")?.textContent;');
    for (const [locale, line] of [['de', '1 Text bereit'], ['en', '1 text ready']]) {
      await app.useWindow('workspace');
      assert.deepEqual(await app.invoke('configure', { settings: { locale } }), { ok: null });
      await app.useWindow('bar');
      await waitFor(async () => (await status()) === line, { what: `"${line}"` }).catch(
        async () => assert.fail(`the status is "${await status()}", not "${line}"`),
      );
    }
  });

  test('a file dragged from a file manager onto the island becomes a source', async () => {
    const dir = await mkdtemp(join(tmpdir(), 'tavro-bar-file-'));
    const file = join(dir, 'Zellatmung.md');
    await writeFile(file, '# Zellatmung\n\nGlukose wird in der Zelle zu Energie umgesetzt.\n');
    const g = await windowGeometry(bar);
    source?.kill();
    source = spawn(
      join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'),
      ['0', '600', file],
      { stdio: 'ignore' },
    );
    assert.ok(await findWindow('tavro-drag-source'), 'the drag source is on the screen');
    await sleep(300);
    const stored = () =>
      storedWorkspace(app).then((w) =>
        w?.sources.find((entry) => entry.context.name === 'Zellatmung.md'),
      );

    // As with the text. The web view gives the page no files of a drop, so the program takes
    // this drop itself and the page reads the granted file through the island's drop flow.
    for (let attempt = 1; ; attempt += 1) {
      await recordDropStates(app);
      const opened = await carryOntoIsland(app, g, 'bar-file-drag-over');
      const taken = await waitFor(
        async () =>
          (await passedThrough(app, 'receiving')).length > 0 ||
          (await passedThrough(app, 'accepted')).length > 0,
        { what: 'the island taking the file', pollMs: 20, timeoutMs: 4_000 },
      ).catch(() => undefined);
      const found = await waitFor(stored, {
        what: 'the dropped file as a source',
        timeoutMs: 8_000,
      }).catch(() => undefined);
      if (found) {
        // Taken by the island like any drop on it, and kept in the bar.
        assert.ok(taken, 'the island showed it took the file');
        assert.match(found.context.text, /Glukose wird in der Zelle/);
        assert.equal(found.context.selected, true);
        break;
      }
      if (attempt === 2) {
        throw new Error(`the dropped file did not arrive (the island opened: ${opened})`);
      }
      await waitFor(() => widget(app).then((w) => w.drop === 'idle'), {
        what: 'idle before a retry',
      });
    }
    await waitFor(() => widget(app).then((w) => w.drop === 'idle' && w.view === 'attached'), {
      what: 'the attached view',
    });
    await screenshot('bar-file-dropped');
    await rm(dir, { recursive: true, force: true });
  });
});

// The first press of the shortcut after a start puts the keyboard into the ask field: what the
// student types as soon as the bar's window has the keyboard lands there, and after a turn to
// another window it lands after the text the field still holds.
describe('typing right after the shortcut', () => {
  let app;
  after(async () => {
    await app?.end();
  });

  const activeWindowName = () => xdotool('getactivewindow', 'getwindowname').catch(() => '');
  const ask = () =>
    app.execute(
      'const field = document.querySelector("[data-testid=widget-ask]");' +
        'return field && { value: field.value, focused: document.activeElement === field,' +
        ' caret: field.selectionStart, end: field.value.length };',
    );

  // Presses the shortcut and types the moment the window manager gave the bar the keyboard.
  async function shortcutThenType(text) {
    await xdotool('key', 'ctrl+shift+d');
    await waitFor(async () => (await activeWindowName()) === BAR_TITLE, {
      what: 'the bar window with the keyboard',
      pollMs: 10,
    });
    await xdotool('type', '--delay', '20', text);
  }

  test('lands in the ask field after each fresh start, after the text it holds', async () => {
    await xdotool('mousemove', 0, 0);
    for (let start = 1; start <= 3; start += 1) {
      await app?.end();
      app = await DesktopSession.start();
      await app.pages();
      await app.useWindow('bar');
      await waitFor(() => widget(app), { what: 'the desktop widget' });

      await shortcutThenType('abc');
      const first = await waitFor(() => ask().then((f) => f?.value.length === 3 && f), {
        what: `the typed text in the field (start ${start})`,
      }).catch(async () => ask());
      assert.deepEqual(first, { value: 'abc', focused: true, caret: 3, end: 3 }, `start ${start}`);
      if (start === 1) await pageScreenshot(app, 'bar-typed-after-shortcut');

      // The student turns to the workspace window; the bar gives up the keyboard and closes.
      await app.useWindow('workspace');
      await app.invoke('open_workspace', {});
      await waitFor(async () => (await activeWindowName()) !== BAR_TITLE, {
        what: 'the workspace window with the keyboard',
      });
      await app.useWindow('bar');
      await waitFor(() => widget(app).then((w) => w.expanded === 'false'), {
        what: 'the island closed',
      });

      await shortcutThenType('Zellatmung');
      const again = await waitFor(() => ask().then((f) => f?.value.length === 13 && f), {
        what: `the second text in the field (start ${start})`,
      }).catch(async () => ask());
      assert.deepEqual(
        again,
        { value: 'abcZellatmung', focused: true, caret: 13, end: 13 },
        `start ${start}`,
      );
    }
  });

  // The bar reads the stored workspace once it is shown. Shown while every command of its window
  // is refused, it says so where its status points, and why once the refusals go on; it reads
  // the workspace once commands answer again.
  test("a first read refused shows the note the bar's status points to", async () => {
    await app.end();
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('bar');
    await waitFor(() => widget(app), { what: 'the desktop widget' });
    // The page says it listens with a command of its own once its widget is up; slots held
    // before that refuse it, and the program keeps the shortcut until it hears the page.
    await waitFor(() => app.execute(PROGRAM_HEARS_BAR), { what: 'the program hearing the bar' });
    const tokens = await holdCommandSlots(app);
    assert.equal(tokens.length, 16, 'every slot of the bar held');
    await xdotool('key', 'ctrl+shift+d');
    const note = () =>
      app.execute(
        'return { note: document.querySelector("[data-testid=widget-note]")?.textContent ?? null,' +
          ' status: document.querySelector(".widget-toolbar__status")?.textContent ?? null,' +
          ' view: document.querySelector("[data-testid=desktop-widget]").dataset.widgetView };',
      );
    // Other commands the bar sends meanwhile are refused too, and their own note ("… too many
    // answers. Wait a moment …") may show until the read's first refusal: the wait is for the
    // read's note.
    const failing = await waitFor(
      () =>
        note().then(
          (n) =>
            /^(Tavro kann deinen Arbeitsbereich gerade nicht laden|Tavro can't load your workspace right now)/.test(
              n.note ?? '',
            ) && n,
        ),
      { what: 'the reason after several tries', timeoutMs: 20_000 },
    ).catch(async () => assert.fail(JSON.stringify(await note())));
    assert.equal(failing.view, 'note');
    assert.match(failing.status, /^(Hinweis ansehen|See the note)$/);
    assert.match(failing.note, /(zu viele Antworten|too many answers)\.$/);
    await pageScreenshot(app, 'bar-first-read-refused');

    assert.deepEqual(await freeCommandSlots(app, tokens), tokens.map(() => 200));
    // Read once commands answer; the refusals' own note goes a little later.
    await waitFor(
      () => note().then((n) => !/Arbeitsbereich|workspace/.test(n.note ?? '')),
      { what: 'the workspace read once commands answer', timeoutMs: 20_000 },
    );
    await waitFor(() => note().then((n) => n.note === null && n.view !== 'note'), {
      what: 'the note gone',
      timeoutMs: 20_000,
    });
  });
});

// The shortcut in the first seconds of a start, while the hidden bar's page may still be loading:
// the program keeps the activation until the page listens and shows the bar only then. The island
// opens in the language the student chose, the keyboard goes to its ask field, and what the
// student types once the bar has the keyboard lands there. Nothing black is ever on screen: where
// the open island lies is looked at every few milliseconds from the press until half a second
// after the bar got the keyboard, and no look may be (nearly) all black (the desktop behind is
// painted, so a bar not yet in sight is no black frame either). A screenshot is kept once the bar
// has the keyboard, another once the word is typed, and the darkest look.
describe('the shortcut in the first seconds after a start', () => {
  const WORKSPACE_TITLE = '^(Tavro — Arbeitsbereich|Tavro — Workspace)$';
  const ASK_LABEL = { de: 'Was soll Tavro tun?', en: 'What should Tavro do?' };
  const CASES = [['de', 500], ['en', 500], ['de', 1000], ['en', 1000], ['de', 2000], ['en', 2000]];
  let app;
  after(async () => {
    await app?.end();
  });

  const visibleWindow = (title) =>
    xdotool('search', '--onlyvisible', '--name', title).then((ids) => ids.split('\n')[0] || null, () => null);
  const activeWindowName = () => xdotool('getactivewindow', 'getwindowname').catch(() => '');

  // The next start speaks `language`: the student chooses it in the workspace's settings.
  async function chooseLanguage(language) {
    const button = { de: 'Deutsch', en: 'English' }[language];
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    await click(app, '.top-bar__settings');
    await waitFor(
      () =>
        app.execute(
          'const button = [...document.querySelectorAll(".settings-layer button")]' +
            '.find((b) => b.textContent === arguments[0]);' +
            'if (!button) return false; button.click(); return true;',
          [button],
        ),
      { what: `the choice ${language}` },
    );
    await waitFor(async () => (await storedWorkspace(app))?.settings?.language === language, {
      what: 'the choice stored',
      timeoutMs: 15_000,
    });
  }

  // Where the open island lies: the bar is 320 points wide at the top of the work area, in its
  // middle (no panel here), and the island 300 × 210 in the middle of the bar.
  async function islandRect() {
    const [width] = (await xdotool('getdisplaygeometry')).split(' ').map(Number);
    return { x: Math.round((width - 320) / 2) + 10, y: 0, width: 300, height: 210 };
  }

  // The share of lit pixels where the open island lies is about one on the painted desktop. The
  // drawn island is black with its text, field and mascot lit: as little as 0.077 in all, but
  // always some below the top band where the pill lies. An empty window is all black, and one
  // showing an older frame of the page lights only the pill: nothing below the band.
  const BLACK_BELOW_BAND = 0.003;
  const DESKTOP_ABOVE = 0.98;

  before(async () => {
    await xdotool('mousemove', 0, 0);
    await paintDesktop('#5a7d9a');
    app = await DesktopSession.start();
    await app.pages();
    await chooseLanguage(CASES[0][0]);
  });

  CASES.forEach(([language, delayMs], index) => {
    test(`${language}: pressed ${delayMs / 1000} s after the workspace window appeared`, async () => {
      await app?.end();
      app = undefined;
      const starting = DesktopSession.start();
      try {
        const appeared = await waitFor(() => visibleWindow(WORKSPACE_TITLE).then((id) => id && Date.now()), {
          what: 'the workspace window', pollMs: 20, timeoutMs: 60_000,
        });
        await sleep(Math.max(0, appeared + delayMs - Date.now()));
        const island = await islandRect();
        const name = `bar-early-shortcut-${language}-${delayMs}ms`;
        const darkest = join(await mkdtemp(join(tmpdir(), 'tavro-bar-frames-')), 'darkest.ppm');
        const watch = await watchScreen(island, darkest);
        let looks;
        try {
          await xdotool('key', 'ctrl+shift+d');
          const bar = await waitFor(() => visibleWindow(`^${BAR_TITLE}$`), {
            what: 'the bar on the screen', pollMs: 20, timeoutMs: 60_000,
          });
          assert.ok(bar);
          const g = await windowGeometry(bar);
          assert.deepEqual({ x: g.x + 10, y: g.y }, { x: island.x, y: island.y }, 'the island where it is watched');
          await waitFor(async () => (await activeWindowName()) === BAR_TITLE, {
            what: 'the bar window with the keyboard', pollMs: 10, timeoutMs: 30_000,
          });
          await sleep(500);
        } finally {
          looks = await watch.stop();
        }
        await screenshot(`${name}-shown`);
        const black = looks.filter((look) => look.below < BLACK_BELOW_BAND);
        await savePicture(darkest, `${name}-darkest`);
        await rm(join(darkest, '..'), { recursive: true, force: true });
        // Each change of what shows, with its time since the watch began.
        const changes = looks
          .filter((look, i) => i === 0 || Math.abs(look.share - looks[i - 1].share) > 0.005)
          .map((look) => `${look.ms}ms:${look.share.toFixed(3)}/${look.below.toFixed(3)}`)
          .join(' ');
        console.log(`${name}: ${looks.length} looks where the island lies; what showed: ${changes}`);
        assert.deepEqual(black.slice(0, 3), [], `no black frame (${changes})`);
        assert.ok(looks.some((look) => look.share <= DESKTOP_ABOVE), `the island in sight (${changes})`);
        const barHasKeyboard = () =>
          waitFor(async () => (await activeWindowName()) === BAR_TITLE, {
            what: 'the bar window with the keyboard', pollMs: 10, timeoutMs: 30_000,
          });
        await barHasKeyboard();
        // The driver's session may still be picking its windows, which can take the keyboard
        // away; the student types with the bar in front once that is over.
        app = await starting;
        await barHasKeyboard();
        const word = language === 'de' ? 'Zellatmung' : 'Photosynthesis';
        await xdotool('type', '--delay', '20', word);

        await app.pages();
        await app.useWindow('bar');
        const look = () =>
          app.execute(
            'const root = document.querySelector("[data-testid=desktop-widget]");' +
              'const field = document.querySelector("[data-testid=widget-ask]");' +
              'return root && field && { expanded: root.dataset.widgetExpanded, lang: document.documentElement.lang,' +
              ' label: field.getAttribute("aria-label"), value: field.value,' +
              ' focused: document.activeElement === field && document.hasFocus(),' +
              ' height: document.querySelector("[data-testid=widget-island]").getBoundingClientRect().height };',
          );
        const expected = {
          expanded: 'true', lang: language, label: ASK_LABEL[language], value: word, focused: true, height: 210,
        };
        const seen = await waitFor(() => look().then((l) => JSON.stringify(l) === JSON.stringify(expected) && l), {
          what: 'the open island in its language with the typed word',
        }).catch(async () => look());
        assert.deepEqual(seen, expected);
        await screenshot(`bar-early-shortcut-${language}-${delayMs}ms-typed`);
      } finally {
        app ??= await starting.catch(() => undefined);
        if (app && index + 1 < CASES.length) await chooseLanguage(CASES[index + 1][0]);
      }
    });
  });
});

// A student on a German system chose English in the workspace and quit without opening the bar.
// After a restart the shortcut brings the bar up: its first frame, and every one after, is
// English. The page notes what it holds when it comes on screen (what the first frame draws)
// and every change from then on.
// Where the system's German is not installed, the pages start in English; the student then
// chooses German, which puts the bar to the same test the other way round.
describe('the bar after a restart on a German system with the other language chosen', () => {
  let app;
  const germanSystem = desktopWithEnvironment({
    LANGUAGE: '',
    LC_ALL: '',
    LC_MESSAGES: '',
    LANG: 'de_DE.UTF-8',
  });
  const TEXTS = {
    de: { button: 'Deutsch', status: 'Bereit', loading: 'Lädt …', wake: 'Tavro öffnen' },
    en: { button: 'English', status: 'Ready', loading: 'Loading …', wake: 'Open Tavro' },
  };
  after(async () => {
    await app?.end();
  });

  const language = () => app.execute('return document.documentElement.lang;');
  const press = (text) =>
    app.execute(
      'const button = [...document.querySelectorAll(".settings-layer button")]' +
        '.find((b) => b.textContent === arguments[0]);' +
        'if (!button) return false; button.click(); return true;',
      [text],
    );

  test('the first frame the shortcut shows is in the chosen language', async () => {
    await xdotool('mousemove', 0, 0);
    await rm(join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'), {
      force: true,
    });
    app = await DesktopSession.start({ binary: germanSystem });
    await app.pages();
    await app.useWindow('bar');
    const system = await language();
    const chosen = system === 'de' ? 'en' : 'de';
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    await click(app, '.top-bar__settings');
    await waitFor(() => press(TEXTS[chosen].button), { what: `the choice ${chosen}` });
    await waitFor(async () => (await storedWorkspace(app))?.settings?.language === chosen, {
      what: 'the choice stored',
      timeoutMs: 15_000,
    });
    await app.end();

    app = await DesktopSession.start({ binary: germanSystem });
    await app.pages();
    await app.useWindow('bar');
    await app.execute(
      'const look = () => ({ lang: document.documentElement.lang,' +
        ' status: document.querySelector("[data-testid=widget-status]")?.textContent ?? null,' +
        ' wake: document.querySelector(".island__pill")?.getAttribute("aria-label") ?? null,' +
        ' shown: document.visibilityState === "visible" });' +
        'window.__looks = [look()]; window.__firstFrame = null;' +
        'const note = () => { const now = look(); const last = window.__looks.at(-1);' +
        '  if (Object.keys(now).some((key) => now[key] !== last[key])) window.__looks.push(now); };' +
        'new MutationObserver(note).observe(document.documentElement, { subtree: true,' +
        ' childList: true, characterData: true, attributes: true, attributeFilter: ["lang"] });' +
        'document.addEventListener("visibilitychange", () => { note();' +
        '  if (document.visibilityState === "visible" && window.__firstFrame === null)' +
        '    window.__firstFrame = look(); });' +
        'return true;',
    );
    // The student presses the shortcut once the workspace window is up in the chosen language.
    await app.useWindow('workspace');
    await waitFor(async () => (await language()) === chosen, { what: 'the workspace loaded' });
    await settled(app);
    if (chosen === 'en') assert.ok(await findWindow('Tavro — Workspace'), 'the native title');
    await app.useWindow('bar');
    assert.equal(
      await app.execute('return window.__looks.some((seen) => seen.shown);'),
      false,
      'the bar was not on screen before the shortcut',
    );
    await xdotool('key', 'ctrl+shift+d');
    const first = await waitFor(() => app.execute('return window.__firstFrame;'), {
      what: "the bar's first frame on screen",
    });
    await screenshot(`bar-first-frame-after-restart-${chosen}`);
    // The bar reads the stored workspace when it first comes on screen: until then it says it
    // loads, never that it is ready; in the chosen language either way.
    assert.ok([TEXTS[chosen].status, TEXTS[chosen].loading].includes(first.status), first.status);
    assert.deepEqual(first, {
      lang: chosen,
      status: first.status,
      wake: TEXTS[chosen].wake,
      shown: true,
    });
    // Open and at rest: by now the bar has read the stored workspace itself.
    await waitFor(() => widget(app).then((w) => w.expanded === 'true'), { what: 'the open island' });
    await settled(app);
    await waitFor(
      () =>
        app.execute('return document.querySelector("[data-testid=widget-status]")?.textContent;')
          .then((status) => status === TEXTS[chosen].status),
      { what: 'the bar ready once it has read the workspace' },
    );
    const looks = await app.execute('return window.__looks;');
    const onScreen = looks.filter((seen) => seen.shown);
    assert.ok(onScreen.length > 0, JSON.stringify(looks));
    for (const seen of onScreen) {
      assert.equal(seen.lang, chosen, JSON.stringify(looks));
      assert.notEqual(seen.status, TEXTS[system].status, JSON.stringify(looks));
    }
    assert.equal(await language(), chosen);
  });
});
