// Capturing another program's window in the real program: the crosshair picker takes a click on
// a solid red window of another program, and a window dragged by its title bar onto the bar is
// offered to the bar page and captured by the offer's token. Each answer is checked as a PNG of
// that window. The drag needs a window manager that moves windows while they are dragged
// (openbox in the desktop session).
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';
import { inflateSync } from 'node:zlib';

import { catching, ended, start } from './program-end.mjs';
import { DesktopSession } from './webdriver.mjs';
import { findWindow, holdOnDesktop, screenshot, sleep, waitFor, xdotool } from './x11.mjs';

const run = promisify(execFile);
const withWindowManager = process.env.TAVRO_WINDOW_MANAGER === 'openbox';
const BAR_TITLE = 'Tavro — Avatar';

// Width, height and the first pixel of every row of an 8-bit RGBA PNG.
function firstPixels(png) {
  assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      assert.equal(body[8], 8);
      assert.equal(body[9], 6);
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * 4 + 1;
  const pixels = [];
  // The first pixel of a row is stored as it is under the filters None and Sub.
  for (let y = 0; y < height; y += 1) {
    assert.ok(raw[y * stride] <= 1, 'row filter None or Sub');
    pixels.push([...raw.subarray(y * stride + 1, y * stride + 5)]);
  }
  return { width, height, pixels };
}

function assertRedCapture(result, width, height) {
  const { ok } = result;
  assert.ok(ok, `the capture resolved: ${JSON.stringify(result).slice(0, 300)}`);
  assert.equal(ok.scope, 'snapshot');
  assert.equal(ok.mime, 'image/png');
  assert.equal(ok.width, width);
  assert.equal(ok.height, height);
  assert.match(ok.capturedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  const image = firstPixels(Buffer.from(ok.bytes, 'base64'));
  assert.equal(image.width, width);
  assert.equal(image.height, height);
  assert.ok(
    image.pixels.every((p) => p.join() === '255,0,0,255'),
    'every row starts red',
  );
  return ok;
}

// A solid red xlogo of another process under its own title, mapped and viewable.
async function startRedWindow(title, geometry) {
  const child = spawn(
    'xlogo',
    ['-bg', 'red', '-fg', 'red', '-title', title, '-geometry', geometry],
    { stdio: 'ignore' },
  );
  const id = await findWindow(title);
  assert.ok(id, `the window ${title} is on the screen`);
  return { child, id };
}

// { x, y, width, height } of a window's own area on the screen (without the window manager's
// frame), as the X server reports it.
async function screenArea(id) {
  const { stdout } = await run('xwininfo', ['-id', id]);
  const value = (label) => Number(stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return {
    x: value('Absolute upper-left X'),
    y: value('Absolute upper-left Y'),
    width: value('Width'),
    height: value('Height'),
  };
}

// Whether the capture helper is running (its crosshair grab follows within moments).
function helperRunning() {
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('tavro-capture-h')) return true;
    } catch {
      // gone meanwhile
    }
  }
  return false;
}

// The capture helpers this run's program wrote and started (other runs on the machine have
// their own HOME), whoever their parent is now.
function helpersOfThisRun() {
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const program = readlinkSync(`/proc/${entry}/exe`);
      if (program.startsWith(`${process.env.HOME}/`) && program.endsWith('/tavro-capture-helper')) {
        found.push(Number(entry));
      }
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// Whether another X client can take the pointer now (it lets go at once).
async function pointerFree() {
  try {
    const holder = await holdOnDesktop('pointer');
    await holder.release();
    return true;
  } catch {
    return false;
  }
}

// Runs capture_window while `act` answers the picker once it is up; a click that came before
// the grab lands on the window itself, so `act` repeats until the command has answered.
async function withPicker(app, act) {
  let answered = false;
  const answer = app.invoke('capture_window').finally(() => (answered = true));
  while (!answered) {
    await waitFor(() => answered || helperRunning(), { what: 'the capture helper' });
    if (answered) break;
    await sleep(400);
    if (answered) break;
    await act();
    await sleep(1000);
  }
  return answer;
}

describe('capturing a window with the crosshair picker', () => {
  let app;
  let red;

  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
    // Over our own windows, which open over the middle of the screen.
    red = await startRedWindow('tavro-red-picked', '240x100+1000+880');
    if (withWindowManager) await xdotool('windowactivate', '--sync', red.id);
    await xdotool('windowraise', red.id);
  });

  after(async () => {
    await app?.end();
    red?.child.kill();
  });

  test('a window picked with the crosshair comes back as a PNG', async () => {
    await app.useWindow('workspace');
    const g = await screenArea(red.id);
    const result = await withPicker(app, async () => {
      await xdotool('windowraise', red.id);
      await xdotool('mousemove', g.x + 120, g.y + 50, 'click', 1);
    });
    const ok = assertRedCapture(result, 240, 100);
    assert.ok(['Window capture', 'Fensteraufnahme'].includes(ok.name), 'the default name');
  });

  test('the picture is the window alone: neither a window on top nor the screen edge cuts it', async () => {
    await app.useWindow('workspace');
    // Blue over the left half of a red window, whose first pixel of every row it hides.
    const covered = await startRedWindow('tavro-red-covered', '240x100+200+880');
    const blue = spawn(
      'xlogo',
      ['-bg', 'blue', '-fg', 'blue', '-title', 'tavro-blue', '-geometry', '120x160+150+850'],
      { stdio: 'ignore' },
    );
    // 140 of its 300 pixels lie beyond the right edge of the 1,280 pixel screen.
    const wide = await startRedWindow('tavro-red-wide', '300x200+1120+500');
    try {
      const blueId = await findWindow('tavro-blue');
      assert.ok(blueId, 'the blue window is on the screen');
      if (withWindowManager) await xdotool('windowactivate', '--sync', blueId);
      await xdotool('windowraise', blueId);
      const c = await screenArea(covered.id);
      await screenshot('window-capture-covered');
      const under = await withPicker(app, async () => {
        await xdotool('windowraise', blueId);
        await xdotool('mousemove', c.x + 200, c.y + 50, 'click', 1);
      });
      assertRedCapture(under, 240, 100);

      if (withWindowManager) await xdotool('windowactivate', '--sync', wide.id);
      await xdotool('windowraise', wide.id);
      const w = await screenArea(wide.id);
      assert.ok(w.x + w.width > 1280, `past the screen edge: ${JSON.stringify(w)}`);
      const whole = await withPicker(app, async () => {
        await xdotool('windowraise', wide.id);
        await xdotool('mousemove', w.x + 40, w.y + 100, 'click', 1);
      });
      assertRedCapture(whole, 300, 200);
    } finally {
      covered.child.kill();
      blue.kill();
      wide.child.kill();
    }
  });

  test('Escape cancels the picker and the page gets null', async () => {
    await app.useWindow('workspace');
    const result = await withPicker(app, () => xdotool('key', 'Escape'));
    assert.deepEqual(result, { ok: null });
  });

  test('with the pointer held by another program the answer says what Linux needs', async () => {
    await app.useWindow('workspace');
    const holder = await holdOnDesktop('pointer');
    let result;
    try {
      result = await app.invoke('capture_window');
    } finally {
      await holder.release();
    }
    assert.equal(result.rejected?.code, 'CAPTURE_PERMISSION', JSON.stringify(result));
    assert.ok(
      [
        "Tavro can't read other windows right now. It needs an X server: in a Wayland-only " +
          "session Tavro can't see other windows. If another program is holding the pointer, " +
          'try again once it lets go.',
        'Tavro kann gerade keine anderen Fenster lesen. Dafür braucht es einen X-Server: In ' +
          'einer reinen Wayland-Sitzung sieht Tavro keine anderen Fenster. Hält ein anderes ' +
          'Programm gerade den Mauszeiger, versuche es danach erneut.',
      ].includes(result.rejected.message),
      result.rejected.message,
    );
  });
});

// The picker holds the pointer and the keyboard until its helper ends. When the program ends
// with the picker open (the desktop's SIGTERM, or the program killed outright), the helper goes
// with it, and the pointer is free for every other program.
describe('the program ending while the picker is open', () => {
  for (const signal of ['SIGTERM', 'SIGKILL']) {
    test(`${signal}: no helper is left and another program can take the pointer`, async () => {
      const { app, pid } = await start();
      try {
        assert.ok(pid, 'the program is found');
        await app.pages();
        await app.useWindow('workspace');
        await catching(pid);
        const answer = app.invoke('capture_window').catch(() => null);
        await waitFor(() => helpersOfThisRun().length > 0, { what: 'the capture helper' });
        // The picker has the pointer: another program cannot take it (one that takes it first
        // lets go at once, and the picker tries again).
        await waitFor(async () => !(await pointerFree()), { what: 'the picker holding the pointer' });
        const helpers = helpersOfThisRun();
        process.kill(pid, signal);
        assert.ok(await ended(pid), `the program ends after ${signal}`);
        await waitFor(() => helpersOfThisRun().length === 0, {
          what: `helpers ${helpers.join(', ')} gone after ${signal}`,
          timeoutMs: 3_000,
        });
        await waitFor(pointerFree, { what: 'the pointer free for another program', timeoutMs: 3_000 });
        await answer;
      } finally {
        await app.end().catch(() => {});
      }
    });
  }
});

describe(
  'dragging a window onto the bar',
  { skip: !withWindowManager && 'needs a window manager that moves dragged windows' },
  () => {
    let app;
    let red;
    let bar;

    // The test build reports the window-drop thread's passes and fresh window lists here.
    const probeDir = mkdtempSync(join(tmpdir(), 'tavro-drop-probe-'));
    const probeFile = join(probeDir, 'counts.json');
    const probe = () => {
      try {
        return JSON.parse(readFileSync(probeFile, 'utf8'));
      } catch {
        return { passes: 0, freshLists: 0 };
      }
    };

    before(async () => {
      app = await DesktopSession.start({
        args: ['--autostart', `--test-drop-probe=${probeFile}`],
        binary: join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-desktop-e2e'),
      });
      await app.pages();
      bar = await findWindow(BAR_TITLE);
      assert.ok(bar, 'the bar window is on the screen');
      red = await startRedWindow('tavro-red-dragged', '240x100+300+600');
      await xdotool('windowactivate', '--sync', red.id);
    });

    after(async () => {
      await app?.end();
      red?.child.kill();
      rmSync(probeDir, { recursive: true, force: true });
    });

    test('while no button is down the drop thread keeps the window list without asking for it', async () => {
      await xdotool('mousemove', 5, 5);
      const start = await waitFor(() => probe().passes > 0 && probe(), { what: 'the probe' });
      // Windows come and go meanwhile: the list follows them from the server's notices.
      await xdotool('windowmove', red.id, 320, 620);
      await xdotool('windowmove', red.id, 300, 600);
      const later = await waitFor(() => probe().passes >= start.passes + 30 && probe(), {
        what: 'thirty more passes',
      });
      assert.equal(later.freshLists, 0, JSON.stringify(later));
    });

    test('the bar page sees the drag and the offer, and the dragged window becomes a picture source', async () => {
      await app.useWindow('bar');
      await app.recordEvents([
        'tavro:window-drag',
        'tavro:window-drag-point',
        'tavro:window-offer',
      ]);
      const b = await screenArea(bar);
      let w = await screenArea(red.id);
      const started = w;

      // Pick the window up by its title bar (above the client area under openbox) and carry it
      // in steps into the bar's drop zone. The drop thread needs a look at the windows from just
      // before the press; on a busy machine it may miss it, so a drag that shows nothing is put
      // back and tried once more.
      const target = { x: b.x + 60, y: b.y + Math.min(10, Math.floor(b.height / 2)) };
      const shown = async (timeoutMs) =>
        waitFor(
          async () =>
            (await app.recordedEvents()).some(
              (e) => e.name === 'tavro:window-drag' && e.payload === true,
            ),
          { what: 'the drop target shown', timeoutMs },
        );
      // The thread has looked at the desktop `count` more times: it saw what was just done.
      const passesSeen = async (count) => {
        const from = probe().passes;
        await waitFor(() => probe().passes >= from + count, { what: 'the drop thread passes', pollMs: 20 });
      };
      for (let attempt = 1; ; attempt += 1) {
        await xdotool('mousemove', w.x + 120, w.y - 10);
        await passesSeen(2);
        await xdotool('mousedown', 1);
        await passesSeen(1);
        for (let step = 1; step <= 8; step += 1) {
          const x = Math.round(w.x + 120 + ((target.x - w.x - 120) * step) / 8);
          const y = Math.round(w.y - 10 + ((target.y - w.y + 10) * step) / 8);
          await xdotool('mousemove', x, y);
          await passesSeen(1);
        }
        await screenshot('window-drag-over-bar');
        try {
          await shown(3000);
          break;
        } catch (error) {
          await xdotool('mouseup', 1);
          const seen = JSON.stringify(await app.recordedEvents());
          const detail =
            `${error.message}; bar ${JSON.stringify(b)}, window ${JSON.stringify(w)}, ` +
            `now ${JSON.stringify(await screenArea(red.id))}, events ${seen}`;
          if (attempt === 2) throw new Error(detail);
          // Back where it was started, and measured again.
          await xdotool('windowmove', red.id, 300, 600);
          w = await waitFor(
            async () => {
              const now = await screenArea(red.id);
              return JSON.stringify(now) === JSON.stringify(started) && now;
            },
            { what: 'the window back where it started' },
          );
        }
      }
      await xdotool('mouseup', 1);

      const events = await waitFor(
        async () => {
          const recorded = await app.recordedEvents();
          return recorded.some((e) => e.name === 'tavro:window-offer') && recorded;
        },
        { what: 'tavro:window-offer' },
      );
      const points = events.filter((e) => e.name === 'tavro:window-drag-point');
      assert.ok(points.length > 0, 'drag points were sent');
      for (const { payload } of points) {
        assert.ok(payload.x >= 0 && payload.x <= b.width, `x inside the bar: ${payload.x}`);
        assert.ok(payload.y >= 0 && payload.y <= b.height, `y inside the bar: ${payload.y}`);
      }
      assert.ok(probe().freshLists > 0, 'the list is read afresh while the button is down');
      const offer = events.find((e) => e.name === 'tavro:window-offer').payload;
      assert.match(
        offer.token,
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      );
      await waitFor(
        async () =>
          (await app.recordedEvents()).some(
            (e) => e.name === 'tavro:window-drag' && e.payload === false,
          ),
        { what: 'the drop target hidden' },
      );

      // The bar page takes the offer at once: the window's picture becomes a source of the
      // stored workspace. The token is spent then, for the bar and the workspace alike.
      await app.useWindow('bar');
      const source = await waitFor(
        async () => {
          const loaded = await app.invoke('load_workspace');
          const stored = loaded.ok ? JSON.parse(loaded.ok) : { sources: [] };
          return stored.sources.find(
            (entry) =>
              entry.context.kind === 'snapshot' &&
              entry.context.name === 'XLogo – tavro-red-dragged',
          );
        },
        { what: 'the window picture as a source', timeoutMs: 20_000 },
      );
      assert.equal(source.context.selected, true);
      await screenshot('window-drop-source-added');
      const again = await app.invoke('capture_dropped_window', { token: offer.token });
      assert.equal(again.rejected?.code, 'WINDOW_DROP_EXPIRED');
      await app.useWindow('workspace');
      const fromWorkspace = await app.invoke('capture_dropped_window', { token: offer.token });
      assert.ok(fromWorkspace.rejected, 'refused to the workspace');
    });
  },
);
