// The bar and the workspace on a real X display: placement under a simulated notch,
// click-through outside the hit regions, the global shortcut, launch at login, the workspace
// with a panel, and a second start after the workspace was closed. Needs xdotool and, for the
// stacking and close tests, a window manager (openbox in the desktop session).
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { settled, skipIntroductionIfShown, storedWorkspace } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import {
  desktopWithEnvironment,
  dragFromSourceOntoWorkspace,
  findWindow,
  screenshot,
  sleep,
  waitFor,
  windowGeometry,
  xdotool,
} from './x11.mjs';

const BAR_TITLE = 'Tavro — Avatar';
const withWindowManager = process.env.TAVRO_WINDOW_MANAGER === 'openbox';

async function visible(app, role) {
  await app.useWindow(role);
  const answer = await app.invoke('plugin:window|is_visible');
  return answer.ok;
}

async function pageVisibility(app, role) {
  await app.useWindow(role);
  return app.execute('return document.visibilityState;');
}

// Records mouse presses of the current page in window.__presses (page coordinates).
function recordPresses(app) {
  return app.execute(
    "window.__presses = []; document.addEventListener('mousedown', (e) =>" +
      ' window.__presses.push([e.clientX, e.clientY]), true); return true;',
  );
}

describe('a start at login with a simulated notch', () => {
  let app;
  before(async () => {
    app = await DesktopSession.start({
      args: ['--autostart'],
      binary: desktopWithEnvironment({ TAVRO_SIMULATE_NOTCH: '200x32' }),
    });
    await app.pages();
  });
  after(async () => {
    await app?.end();
  });

  test('the bar sits centred on the top edge in notch size', async () => {
    const bar = await findWindow(BAR_TITLE);
    assert.ok(bar, 'the bar window is on the screen');
    const geometry = await waitFor(
      async () => {
        const g = await windowGeometry(bar);
        return g.width === 320 && g.height === 252 ? g : null;
      },
      { what: 'the bar in notch size' },
    );
    assert.deepEqual(geometry, { x: (1280 - 320) / 2, y: 0, width: 320, height: 252 });
    await app.useWindow('bar');
    assert.deepEqual((await app.invoke('widget_notch')).ok, { width: 200, height: 32 });
    await screenshot('bar-simulated-notch');
  });

  test('set_autostart writes the autostart entry and native_capabilities reports it', async () => {
    await app.useWindow('workspace');
    assert.deepEqual(await app.invoke('set_autostart', { enabled: true }), { ok: null });
    const entry = join(process.env.HOME, '.config/autostart/com.tavro.desktop.desktop');
    assert.ok(existsSync(entry));
    assert.match(readFileSync(entry, 'utf8'), /^Exec=.*tavro-desktop --autostart$/m);
    assert.equal((await app.invoke('native_capabilities')).ok.autostart, true);
    assert.deepEqual(await app.invoke('set_autostart', { enabled: false }), { ok: null });
    assert.equal(existsSync(entry), false);
    assert.equal((await app.invoke('native_capabilities')).ok.autostart, false);
  });
});

describe('the bar over another window', { skip: !withWindowManager && 'needs a window manager' }, () => {
  let app;
  let bar;
  before(async () => {
    app = await DesktopSession.start({ args: ['--autostart'] });
    await app.pages();
    bar = await findWindow(BAR_TITLE);
    // The workspace goes below the bar (the bar is kept above other windows).
    await app.useWindow('bar');
    assert.deepEqual(await app.invoke('open_workspace'), { ok: null });
    const workspace = await findWindow('Tavro — (Arbeitsbereich|Workspace)');
    await xdotool('windowmove', workspace, 0, 0);
    await waitFor(async () => (await windowGeometry(workspace)).x === 0, { what: 'workspace moved' });
  });
  after(async () => {
    await app?.end();
  });

  test('a click outside the hit regions reaches the window below; inside, the bar', async () => {
    const g = await windowGeometry(bar);
    // The bar page reports its own region as its island opens and closes: start with the
    // pointer away from it and the island settled, so the region set below stays.
    await xdotool('mousemove', g.x + 160, g.y + 600);
    await app.useWindow('bar');
    await waitFor(
      () =>
        app.execute(
          'return document.querySelector("[data-testid=desktop-widget]")?.dataset.widgetExpanded === "false";',
        ),
      { what: 'the island collapsed' },
    );
    await settled(app);
    const set = await app.invoke('set_widget_hit_regions', {
      regions: [{ x: 0, y: 0, width: 100, height: 50 }],
    });
    assert.deepEqual(set, { ok: { applied: true, platform: 'linux' } });
    await recordPresses(app);
    await app.useWindow('workspace');
    await recordPresses(app);

    // Outside the region, inside the bar's frame.
    await xdotool('mousemove', g.x + 200, g.y + 150);
    await sleep(300);  // the hover thread polls every 30 ms
    await xdotool('click', 1);
    await screenshot('click-through-outside-region');
    const below = await waitFor(() => app.execute('return window.__presses;').then((p) => p.length && p), {
      what: 'the press on the workspace',
    });
    assert.deepEqual(below[0], [g.x + 200, g.y + 150]);
    await app.useWindow('bar');
    assert.deepEqual(await app.execute('return window.__presses;'), []);

    // Inside the region, on the collapsed island (60..260 x 0..28): whatever region the bar page
    // reports as the hover opens its island, this point stays the bar's.
    await xdotool('mousemove', g.x + 80, g.y + 14);
    await sleep(300);
    await xdotool('click', 1);
    const onBar = await waitFor(() => app.execute('return window.__presses;').then((p) => p.length && p), {
      what: 'the press on the bar',
    });
    assert.deepEqual(onBar[0], [80, 14]);
    await app.useWindow('workspace');
    assert.equal((await app.execute('return window.__presses;')).length, 1);
  });
});

describe('bringing the bar forward', () => {
  let app;
  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
  });
  after(async () => {
    await app?.end();
  });

  test('the global shortcut shows the bar and tells its page', async () => {
    assert.equal(await visible(app, 'bar'), false);
    await app.recordEvents(['tavro:bar-activated', 'tavro:bar-expanded']);
    const pressed = Date.now();
    await xdotool('key', 'ctrl+shift+d');
    await waitFor(() => visible(app, 'bar'), { what: 'the bar shown' });
    await app.useWindow('bar');
    const events = await waitFor(
      () => app.recordedEvents().then((e) => e.some((x) => x.name === 'tavro:bar-activated') && e),
      { what: 'tavro:bar-activated' },
    );
    assert.deepEqual(
      events.map((e) => [e.name, e.payload]),
      [
        ['tavro:bar-expanded', true],
        ['tavro:bar-activated', true],
      ],
    );
    const latency = events[1].at - pressed;
    console.log(`shortcut press to tavro:bar-activated: ${latency.toFixed(0)} ms`);
    await screenshot('bar-after-shortcut');
  });

  test('open_workspace with a panel delivers its events in order', async () => {
    await app.useWindow('workspace');
    await app.recordEvents(['tavro:open-source', 'tavro:open-document', 'tavro:show-panel']);
    await app.useWindow('bar');
    const id = '{6f1c2d3e-4a5b-4c6d-8e7f-8091a2b3c4d5}';
    assert.deepEqual(await app.invoke('open_workspace', { panel: 'Settings' }), {
      rejected: { code: 'PANEL_INVALID', message: 'Dieser Arbeitsbereich ist nicht freigegeben.' },
    });
    assert.deepEqual(
      await app.invoke('open_workspace', { panel: 'settings', documentId: id, sourceId: id }),
      { ok: null },
    );
    await app.useWindow('workspace');
    const events = await waitFor(() => app.recordedEvents().then((e) => e.length === 3 && e), {
      what: 'three events',
    });
    assert.deepEqual(
      events.map((e) => [e.name, e.payload]),
      [
        ['tavro:open-source', { sourceId: id }],
        ['tavro:open-document', { documentId: id }],
        ['tavro:show-panel', { panel: 'settings' }],
      ],
    );
  });
});

// Runs the program once more; resolves with its exit status (null if it had to be killed).
function startAgain(args, timeoutMs = 20_000) {
  return new Promise((resolve) => {
    const child = spawn(process.env.TAVRO_DESKTOP_BINARY, args, { stdio: 'ignore' });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      resolve(code);
    });
  });
}

describe('a closed workspace does not strand the student', { skip: !withWindowManager && 'needs a window manager' }, () => {
  let app;
  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
  });
  after(async () => {
    await app?.end();
  });

  test('after a close request, a second start shows the bar and ends', async () => {
    const workspace = await findWindow('Tavro — (Arbeitsbereich|Workspace)');
    assert.ok(workspace);
    const { execFile } = await import('node:child_process');
    await new Promise((resolve, reject) =>
      execFile('wmctrl', ['-i', '-c', workspace], (error) => (error ? reject(error) : resolve())),
    );
    await waitFor(async () => !(await visible(app, 'workspace')), { what: 'the workspace hidden' });
    assert.equal(await visible(app, 'bar'), false);

    assert.equal(await startAgain([]), 0, 'the second start hands over and ends');
    await waitFor(() => visible(app, 'bar'), { what: 'the bar shown by the second start' });
    await screenshot('bar-after-second-start');
  });
});

describe('drops on the workspace', { skip: !withWindowManager && 'needs a window manager' }, () => {
  let app;
  let source;
  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
  });
  after(async () => {
    source?.kill();
    await app?.end();
  });

  test('arrive as tavro:file-drop with their granted canonical paths', async () => {
    const { mkdtempSync, writeFileSync, mkdirSync, symlinkSync, realpathSync } = await import('node:fs');
    const { tmpdir } = await import('node:os');
    const folder = realpathSync(mkdtempSync(join(tmpdir(), 'tavro-drop-')));
    writeFileSync(join(folder, 'notes.txt'), 'Zellatmung\n');
    mkdirSync(join(folder, 'a folder'));
    symlinkSync(join(folder, 'notes.txt'), join(folder, 'link.txt'));

    const workspace = await findWindow('Tavro — (Arbeitsbereich|Workspace)');
    await xdotool('windowmove', workspace, 200, 100);
    await app.useWindow('workspace');
    await app.recordEvents(['tavro:file-drop', 'tavro:drag']);

    source = spawn(
      join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'),
      ['0', '600', join(folder, 'a folder'), join(folder, 'link.txt')],
      { stdio: 'ignore' },
    );
    await findWindow('tavro-drag-source');
    await sleep(300);
    await xdotool('mousemove', 60, 660);
    await xdotool('mousedown', 1);
    for (const [x, y] of [[80, 640], [150, 560], [300, 400], [500, 300], [600, 320]]) {
      await xdotool('mousemove', x, y);
      await sleep(150);
    }
    // The page hears of a drag from another program only through the native side's events.
    let nudge = 0;
    const overlay = await waitFor(
      async () => {
        nudge = 1 - nudge;
        await xdotool('mousemove', 600 + nudge, 320);
        return app.execute("return document.querySelector('.drop-overlay')?.textContent ?? false;");
      },
      { what: 'the drop overlay during the drag' },
    );
    assert.match(overlay, /^(Loslassen – ich schnapp's mir!|Let go – I'll grab it!)$/);
    await screenshot('file-drag-over-workspace');
    await xdotool('mouseup', 1);

    const events = await waitFor(
      () => app.recordedEvents().then((e) => e.some((x) => x.name === 'tavro:file-drop') && e),
      { what: 'tavro:file-drop' },
    );
    const drop = events.find((e) => e.name === 'tavro:file-drop');
    // The folder is not granted, but named so the page can say it is not read.
    assert.deepEqual(drop.payload, { paths: [join(folder, 'notes.txt')], folders: ['a folder'] });
    assert.ok(events.some((e) => e.name === 'tavro:drag' && e.payload.stage === 'enter'));
    await waitFor(
      () => app.execute("return document.querySelector('.drop-overlay') === null;"),
      { what: 'the drop overlay gone after the drop' },
    );
  });

  test('a text dragged onto the page becomes a source', async () => {
    // The file drops are taken natively; a text passes on to the page's own drop handler.
    const ended = new Promise((resolve) => source.once('exit', resolve));
    source.kill();
    await ended;
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    const text = 'Die Photosynthese wandelt Licht in chemische Energie um.';
    source = spawn(
      join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'),
      ['--text', '0', '600', text],
      { stdio: 'ignore' },
    );
    await findWindow('tavro-drag-source');
    await sleep(300);
    const stored = async () =>
      (await storedWorkspace(app))?.sources.find((entry) => entry.context.text === text);
    // A drag a busy machine lost is tried once more.
    for (let attempt = 1; ; attempt += 1) {
      await dragFromSourceOntoWorkspace();
      try {
        await waitFor(stored, { what: 'the dropped text as a source', timeoutMs: 5_000 });
        break;
      } catch (error) {
        if (attempt === 2) throw error;
      }
    }
    assert.equal((await stored()).context.kind, 'text');
  });
});

describe('the status item menu', () => {
  let app;
  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
  });
  after(async () => {
    await app?.end();
  });

  test('has the three entries, and they open the workspace and the bar', async () => {
    const { statusMenu, clickStatusMenu } = await import('./status_menu.mjs');
    const menu = await waitFor(statusMenu, { what: 'the exported status menu' });
    const labels = menu.entries.map((e) => e.label);
    const german = ['Tavro-Leiste öffnen', 'Arbeitsbereich öffnen', 'Tavro beenden'];
    const english = ['Open Tavro bar', 'Open workspace', 'Quit Tavro'];
    assert.deepEqual(labels, labels[0] === german[0] ? german : english);
    const [barEntry, workspaceEntry] = menu.entries.map((e) => e.label);
    await app.useWindow('workspace');
    await app.invoke('plugin:window|close');
    await waitFor(async () => !(await visible(app, 'workspace')), { what: 'the workspace hidden' });
    // The page's own visibility follows its window: the page pauses its mascots by it.
    await waitFor(async () => (await pageVisibility(app, 'workspace')) === 'hidden', {
      what: 'the hidden workspace page',
    });
    await clickStatusMenu(workspaceEntry);
    await waitFor(() => visible(app, 'workspace'), { what: 'the workspace shown from the menu' });
    await waitFor(async () => (await pageVisibility(app, 'workspace')) === 'visible', {
      what: 'the shown workspace page',
    });
    assert.equal(await visible(app, 'bar'), false);
    await clickStatusMenu(barEntry);
    await waitFor(() => visible(app, 'bar'), { what: 'the bar shown from the menu' });
  });
});

describe('quitting from the status item', () => {
  test('ends the program with status 0', async () => {
    const { statusMenu, clickStatusMenu } = await import('./status_menu.mjs');
    const child = spawn(process.env.TAVRO_DESKTOP_BINARY, [], { stdio: 'ignore' });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    try {
      const menu = await waitFor(statusMenu, { what: 'the exported status menu', timeoutMs: 20_000 });
      await clickStatusMenu(menu.entries[2].label);
      const status = await Promise.race([exited, sleep(10_000).then(() => 'still running')]);
      assert.equal(status, 0);
    } finally {
      child.kill('SIGKILL');
    }
  });

  // "Quit Tavro", then the launcher again a moment later: the quitting program no longer takes
  // the start over, so the new one waits for it to be gone and opens Tavro itself.
  test('a start made while Tavro quits opens Tavro', async () => {
    const { statusMenu, clickStatusMenu } = await import('./status_menu.mjs');
    const start = () => {
      const child = spawn(process.env.TAVRO_DESKTOP_BINARY, [], { stdio: 'ignore' });
      child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
      return child;
    };
    const ended = (child, ms) => Promise.race([child.exited, sleep(ms).then(() => 'still running')]);
    // The visible windows of one process.
    const windowsOf = async (pid) => {
      try {
        return (await xdotool('search', '--onlyvisible', '--pid', pid, '--name', '^Tavro')).split('\n');
      } catch {
        return null;
      }
    };
    for (const delayMs of [0, 150, 400]) {
      const first = start();
      let later;
      try {
        const menu = await waitFor(statusMenu, { what: 'the exported status menu', timeoutMs: 20_000 });
        await waitFor(() => windowsOf(first.pid), { what: 'the first window', timeoutMs: 20_000 });
        await clickStatusMenu(menu.entries[2].label);
        await sleep(delayMs);
        later = start();
        assert.equal(await ended(first, 10_000), 0, `the quitting one ends (start after ${delayMs} ms)`);
        await waitFor(() => windowsOf(later.pid), {
          what: `the window of the start made ${delayMs} ms into the quit`,
          timeoutMs: 20_000,
        });
        assert.equal(later.exitCode, null, `the start after ${delayMs} ms runs Tavro`);
        if (delayMs === 400) await screenshot('start-during-quit');
        // It is the one Tavro now: quitting it ends it.
        const again = await waitFor(statusMenu, { what: 'the new status menu', timeoutMs: 20_000 });
        await clickStatusMenu(again.entries[2].label);
        assert.equal(await ended(later, 10_000), 0);
      } finally {
        first.kill('SIGKILL');
        later?.kill('SIGKILL');
      }
    }
  });
});
