// What a student types right after the shortcut, without waiting for anything, belongs to the
// bar's island from the first key: with the workspace's ask field focused after the
// introduction, while the introduction shows, and in the first seconds of a first start. Every
// character lands in the island's ask field in order, none in the workspace's fields or the
// introduction's, the introduction stays on its step, and Enter sends the whole question. German
// texts are typed on a German keyboard (Umlauts on their own keys), English ones on a US one. A
// bar page that never says it listens still opens with the shortcut: the program loads it anew.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { after, describe, test } from 'node:test';

import { skipIntroductionIfShown, storedWorkspace } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import { desktopWithEnvironment, screenshot, sleep, waitFor, xdotool } from './x11.mjs';

const run = promisify(execFile);

const QUESTIONS = {
  de: 'Wann ist die Klausur? Übung für Prüfungen',
  en: 'When is the exam? Practice for tests',
};
const LAYOUT = { de: 'de', en: 'us' };
const SYSTEM = {
  de: { LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', LANG: 'de_DE.UTF-8' },
  en: { LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', LANG: 'en_US.UTF-8' },
};
const WORKSPACE_TITLE = '^(Tavro — Arbeitsbereich|Tavro — Workspace)$';
const BAR_TITLE = 'Tavro — Avatar';

const keyboard = (language) => run('setxkbmap', [LAYOUT[language]]);

// The shortcut, then the text and Enter, each key `delay` ms after the last, with no wait.
async function shortcutThenType(text, delay) {
  await xdotool('key', '--delay', String(delay), 'ctrl+shift+d');
  await xdotool('type', '--delay', String(delay), text);
}

// Where the typed characters went in the bar.
const island = (app) =>
  app.execute(
    'const field = document.querySelector("[data-testid=widget-ask]");' +
      'return field ? field.value : null;',
  );

// What the workspace's fields hold, and the introduction's step and fields while it shows.
const workspaceFields = (app) =>
  app.execute(
    'const intro = document.querySelector(".intro");' +
      'const fields = [...document.querySelectorAll("input, textarea")]' +
      '  .filter((field) => !["checkbox", "radio", "file", "range"].includes(field.type))' +
      '  .map((field) => field.value).filter((value) => value !== "");' +
      'return { step: intro ? intro.dataset.step : null, filled: fields };',
  );

const asked = (app, question) =>
  storedWorkspace(app).then((stored) =>
    (stored?.messages ?? []).filter((message) => message.role === 'user').map((m) => m.text),
  );

// The typed question whole in the island, then sent whole by Enter; nothing of it anywhere in
// the workspace, whose introduction (when it shows) stayed on `step`.
async function checkWhereItWent(app, question, step, name) {
  await app.useWindow('bar');
  const held = await waitFor(() => island(app).then((value) => value === question && value), {
    what: `the whole question in the island (${name})`,
    timeoutMs: 40_000,
  }).catch(async () => island(app));
  assert.equal(held, question, `the island holds what was typed (${name})`);
  await app.useWindow('workspace');
  assert.deepEqual(await workspaceFields(app), { step, filled: [] }, `the workspace (${name})`);
  await screenshot(`bar-keys-${name}`);
  await xdotool('key', 'Return');
  const sent = await waitFor(
    () => asked(app).then((texts) => texts.includes(question) && texts),
    { what: `the question sent (${name})`, timeoutMs: 20_000 },
  ).catch(async () => asked(app));
  assert.ok(sent.includes(question), `sent whole: ${JSON.stringify(sent)} (${name})`);
  for (const text of sent) {
    assert.ok(text === question || !question.includes(text), `a part sent: ${text} (${name})`);
  }
  await app.useWindow('workspace');
  assert.deepEqual((await workspaceFields(app)).filled, [], `nothing in the workspace (${name})`);
}

const visibleWindow = (title) =>
  xdotool('search', '--onlyvisible', '--name', title).then(
    (ids) => ids.split('\n')[0] || null,
    () => null,
  );

function forgetWorkspace() {
  return rm(join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'), {
    force: true,
  });
}

describe('keys typed at once after the shortcut', () => {
  let app;
  after(async () => {
    await app?.end();
    await keyboard('en').catch(() => {});
  });

  test("with the workspace's ask field focused after the introduction", async () => {
    await xdotool('mousemove', 0, 0);
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    for (const [language, delay] of [['de', 15], ['en', 40], ['de', 40], ['en', 15]]) {
      const name = `after-introduction-${language}-${delay}ms`;
      await app.invoke('configure', { settings: { locale: language } });
      await keyboard(language);
      // The student works in the workspace's ask field, with the keyboard there.
      await app.invoke('open_workspace', {});
      await waitFor(async () => new RegExp(WORKSPACE_TITLE).test(await xdotool('getactivewindow', 'getwindowname').catch(() => '')), {
        what: 'the workspace with the keyboard',
      });
      await waitFor(
        () =>
          app.execute(
            'const field = document.querySelector(".ask-field__text");' +
              'if (!field) return false; field.focus();' +
              'return document.activeElement === field && document.hasFocus();',
          ),
        { what: "the workspace's ask field focused" },
      );
      await shortcutThenType(QUESTIONS[language], delay);
      await checkWhereItWent(app, QUESTIONS[language], null, name);
      // The island lets go of the keyboard before the next round.
      await app.useWindow('bar');
      await xdotool('key', 'Escape');
    }
  });

  // A first start (no workspace stored): the introduction shows on its first step. The shortcut
  // comes while it shows, or 0.5, 1 or 2 s after the workspace window appeared.
  const FIRST_STARTS = [
    ['during the introduction', 'de', 15, null],
    ['during the introduction', 'en', 40, null],
    ['0.5 s after a first start', 'de', 15, 500],
    ['0.5 s after a first start', 'en', 40, 500],
    ['1 s after a first start', 'en', 15, 1000],
    ['1 s after a first start', 'de', 40, 1000],
    ['2 s after a first start', 'de', 15, 2000],
    ['2 s after a first start', 'en', 40, 2000],
  ];
  for (const [when, language, delay, afterMs] of FIRST_STARTS) {
    test(`${when}, ${language}, ${delay} ms a key`, async () => {
      await app?.end();
      app = undefined;
      await forgetWorkspace();
      await keyboard(language);
      await xdotool('mousemove', 0, 0);
      const name = `${afterMs === null ? 'introduction' : `first-start-${afterMs}ms`}-${language}-${delay}ms`;
      const binary = desktopWithEnvironment(SYSTEM[language]);
      if (afterMs === null) {
        app = await DesktopSession.start({ binary });
        await app.pages();
        await app.useWindow('workspace');
        await waitFor(() => app.execute('return document.querySelector(".intro")?.dataset.step ?? null;'), {
          what: 'the introduction',
          timeoutMs: 30_000,
        });
        await waitFor(async () => new RegExp(WORKSPACE_TITLE).test(await xdotool('getactivewindow', 'getwindowname').catch(() => '')), {
          what: 'the workspace with the keyboard',
        });
        await shortcutThenType(QUESTIONS[language], delay);
      } else {
        const starting = DesktopSession.start({ binary });
        try {
          const appeared = await waitFor(
            () => visibleWindow(WORKSPACE_TITLE).then((id) => id && Date.now()),
            { what: 'the workspace window', pollMs: 20, timeoutMs: 60_000 },
          );
          await sleep(Math.max(0, appeared + afterMs - Date.now()));
          await shortcutThenType(QUESTIONS[language], delay);
        } finally {
          app = await starting;
        }
        await app.pages();
      }
      await app.useWindow('workspace');
      const step = await waitFor(
        () => app.execute('return document.querySelector(".intro")?.dataset.step ?? null;'),
        { what: 'the introduction', timeoutMs: 30_000 },
      );
      assert.equal(step, '1', 'the introduction is still on its first step');
      await checkWhereItWent(app, QUESTIONS[language], '1', name);
    });
  }
});

// The bar's page process ends twice in a row, and the second time it is not loaded again (it
// would only end once more): the page never says it listens. The shortcut still opens the bar,
// and what the student typed at once is in its field.
describe('a bar page that never listens', () => {
  let app;
  after(async () => {
    await app?.end();
  });

  // This session's page processes, as children of the program.
  const webProcesses = () =>
    readdirSync('/proc')
      .filter((entry) => /^\d+$/.test(entry))
      .filter((entry) => {
        try {
          return (
            readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('WebKitWebProces') &&
            readFileSync(`/proc/${entry}/environ`, 'latin1').includes(`DISPLAY=${process.env.DISPLAY}\0`)
          );
        } catch {
          return false;
        }
      })
      .map(Number);
  const cpuTicks = (pid) => {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
      return Number(fields[11]) + Number(fields[12]);
    } catch {
      return 0;
    }
  };
  // The bar's page process: the one that works while the bar's page computes for a second.
  async function barProcess() {
    const pids = webProcesses();
    const before = new Map(pids.map((pid) => [pid, cpuTicks(pid)]));
    await app.useWindow('bar');
    await app.execute('setTimeout(() => { const end = Date.now() + 1500; while (Date.now() < end); }, 0); return true;');
    await sleep(2_000);
    const busiest = pids
      .map((pid) => ({ pid, ticks: cpuTicks(pid) - before.get(pid) }))
      .sort((a, b) => b.ticks - a.ticks);
    return busiest[0].pid;
  }
  const listening = () =>
    app.execute('return document.querySelector("[data-testid=bar-view]")?.dataset.programHears === "true";');

  test('the shortcut opens the bar and keeps what was typed', async () => {
    await keyboard('en');
    await xdotool('mousemove', 0, 0);
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    await app.useWindow('bar');
    await waitFor(listening, { what: 'the bar page listening', timeoutMs: 30_000 });
    process.kill(await barProcess(), 'SIGKILL');
    // Loaded again once; it listens again.
    await app.useWindow('bar');
    await waitFor(() => listening().catch(() => false), { what: 'the bar page back', timeoutMs: 30_000 });
    process.kill(await barProcess(), 'SIGKILL');
    await sleep(500);
    assert.equal(await visibleWindow(`^${BAR_TITLE}$`), null, 'the bar is not on the screen');

    await app.useWindow('workspace');
    await app.invoke('open_workspace', {});
    await shortcutThenType('Zellatmung', 40);
    const bar = await waitFor(() => visibleWindow(`^${BAR_TITLE}$`), {
      what: 'the bar on the screen',
      timeoutMs: 40_000,
    });
    assert.ok(bar);
    await app.useWindow('bar');
    const held = await waitFor(() => island(app).then((value) => value === 'Zellatmung' && value).catch(() => false), {
      what: 'the typed word in the island',
      timeoutMs: 30_000,
    }).catch(async () => island(app).catch(() => null));
    assert.equal(held, 'Zellatmung');
    await app.useWindow('workspace');
    assert.deepEqual((await workspaceFields(app)).filled, []);
    await screenshot('bar-keys-page-loaded-anew');
  });
});
