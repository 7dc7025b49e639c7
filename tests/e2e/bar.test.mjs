// The bar's island in the real program on an X display: it shows at a start at login, the
// region it reports is where the pointer is taken (the island opens under the pointer and
// stays open over the grown panel), a text dropped on it becomes a source, and screenshots of
// the bar idle, thinking and receiving are kept under e2e-screenshots/. The open island shows
// the mascot's stage, and clicking the mascot opens the ask field.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';
import { findWindow, screenshot, sleep, waitFor, windowGeometry, xdotool } from './x11.mjs';

const BAR_TITLE = 'Tavro — Avatar';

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

describe('the bar island', () => {
  let app;
  let bar;
  before(async () => {
    app = await DesktopSession.start({ args: ['--autostart'] });
    await app.pages();
    bar = await findWindow(BAR_TITLE);
    await app.useWindow('bar');
    await waitFor(() => widget(app), { what: 'the desktop widget' });
  });
  after(async () => {
    await app?.end();
  });

  test('shows the collapsed island at the top of the bar', async () => {
    const shown = await waitFor(
      () => widget(app).then((w) => w.expanded === 'false' && w.island.width === 200 && w),
      { what: 'the collapsed island' },
    );
    assert.deepEqual(shown.island, { x: 60, y: 0, width: 200, height: 28 });
    assert.equal(shown.drop, 'idle');
    await sleep(300);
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
    const drawn = await waitFor(
      () => widget(app).then((w) => w.stage !== null && w.renderer !== 'loading' && w),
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
    await sleep(300);
    await screenshot('bar-thinking');
    await xdotool('mousemove', g.x + 160, g.y + 14);
    await waitFor(() => widget(app).then((w) => w.expanded === 'true'), { what: 'open' });
    await sleep(700);
    await screenshot('bar-thinking-open');
    await app.useWindow('workspace');
    await app.invoke('report_avatar_state', { state: 'idle' });
    await app.useWindow('bar');
    await waitFor(() => widget(app).then((w) => w.state === 'idle'), { what: 'idle again' });
  });

  test('a text dropped on the island becomes a source', async () => {
    const text = 'Mitochondrien sind die Kraftwerke der Zelle und liefern Energie.';
    // X cannot script a text drag from another program here: the drop is dispatched in the page.
    const dispatched = await app.execute(
      'const [text] = arguments;' +
        'const island = document.querySelector("[data-testid=widget-island]");' +
        'const box = island.getBoundingClientRect();' +
        'const data = new DataTransfer(); data.setData("text/plain", text);' +
        'const at = { clientX: box.x + box.width / 2, clientY: box.y + 14 };' +
        'for (const type of ["dragenter", "dragover", "drop"])' +
        '  island.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, ...at }));' +
        'return true;',
      [text],
    );
    assert.equal(dispatched, true);
    const receiving = await waitFor(() => widget(app).then((w) => w.drop === 'receiving' && w), {
      what: 'receiving',
      pollMs: 20,
    });
    assert.equal(receiving.stageState, 'receivingContext');
    await screenshot('bar-receiving');
    await waitFor(() => widget(app).then((w) => w.drop === 'accepted'), { what: 'accepted' });
    const stored = await waitFor(
      async () => {
        const answer = await app.invoke('load_workspace');
        return JSON.stringify(answer).includes('Mitochondrien sind die Kraftwerke der') && answer;
      },
      { what: 'the stored source' },
    );
    assert.ok(stored.ok);
    await waitFor(() => widget(app).then((w) => w.drop === 'idle' && w.view === 'attached'), {
      what: 'the attached view',
    });
    await screenshot('bar-attached');
  });
});
