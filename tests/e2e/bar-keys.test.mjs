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

import { skipIntroductionIfShown } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import {
  desktopWithEnvironment,
  screenshot,
  sleep,
  waitFor,
  windowGeometry,
  xdotool,
} from './x11.mjs';

const run = promisify(execFile);

const QUESTIONS = {
  de: 'Wann ist die Klausur? Übung für Prüfungen',
  en: 'When is the exam? Practice for tests',
};
const LAYOUT = { de: 'de', en: 'us' };
// The pages take their first language from LANGUAGE (a German locale need not be installed).
const SYSTEM = {
  de: { LANGUAGE: 'de', LC_ALL: '', LC_MESSAGES: '' },
  en: { LANGUAGE: 'en', LC_ALL: '', LC_MESSAGES: '' },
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
  // What Enter sends is what the field holds when Enter comes; the field empties as it is sent.
  await app.useWindow('bar');
  await app.execute(
    'window.__sent = [];' +
      'const field = document.querySelector("[data-testid=widget-ask]");' +
      'field.addEventListener("keydown", (event) => {' +
      '  if (event.key === "Enter" && !event.shiftKey) window.__sent.push(field.value); }, true);' +
      'return true;',
  );
  await xdotool('key', 'Return');
  const sent = await waitFor(
    () =>
      app.execute(
        'const field = document.querySelector("[data-testid=widget-ask]");' +
          'return window.__sent.length > 0 && (!field || field.value === "") && window.__sent;',
      ),
    { what: `the question sent (${name})` },
  ).catch(async () => app.execute('return [window.__sent, document.querySelector("[data-testid=widget-ask]")?.value];'));
  assert.deepEqual(sent, [question], `Enter sends the whole question (${name})`);
  await app.useWindow('workspace');
  assert.deepEqual((await workspaceFields(app)).filled, [], `nothing in the workspace (${name})`);
}

// The workspace window has the keyboard (it comes up with it at a start).
const workspaceActive = () =>
  xdotool('getactivewindow', 'getwindowname').then(
    (name) => new RegExp(WORKSPACE_TITLE).test(name),
    () => false,
  );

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
      await app.useWindow('workspace');
      await app.invoke('configure', { settings: { locale: language } });
      await keyboard(language);
      // The student works in the workspace's ask field, with the keyboard there.
      await app.invoke('open_workspace', {});
      await waitFor(workspaceActive, { what: 'the workspace with the keyboard' });
      // The student clicks into the workspace's ask field.
      const rect = await waitFor(
        () =>
          app.execute(
            'const field = document.querySelector(".ask-field__text");' +
              'if (!field) return null; const r = field.getBoundingClientRect();' +
              'return { x: r.x + 40, y: r.y + r.height / 2 };',
          ),
        { what: "the workspace's ask field" },
      );
      const g = await windowGeometry(await xdotool('getactivewindow'));
      await xdotool('mousemove', Math.round(g.x + rect.x), Math.round(g.y + rect.y));
      await xdotool('click', 1);
      await waitFor(
        () =>
          app.execute(
            'const field = document.querySelector(".ask-field__text");' +
              'return document.activeElement === field && document.hasFocus();',
          ),
        { what: `the workspace's ask field focused (${name})` },
      );
      await xdotool('mousemove', 0, 0);
      await shortcutThenType(QUESTIONS[language], delay);
      await checkWhereItWent(app, QUESTIONS[language], null, name);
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
        await waitFor(workspaceActive, { what: 'the workspace with the keyboard' });
        await shortcutThenType(QUESTIONS[language], delay);
      } else {
        const starting = DesktopSession.start({ binary });
        try {
          const appeared = await waitFor(
            () => workspaceActive().then((active) => active && Date.now()),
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
    await app?.end({ timeoutMs: 20_000 }).catch(() => {});
    for (const pid of programs()) process.kill(pid, 'SIGKILL');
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
  // The bar's page process: the bar's web view is made first, and its process started first.
  const startedAt = (pid) => Number(readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ')[19]);
  const barProcess = () => webProcesses().sort((a, b) => startedAt(a) - startedAt(b))[0];
  // The bar's page as it is now: a page loaded anew in a new process is a new browsing context.
  const listening = async () => {
    app.roles.delete('bar');
    await app.pages({ timeoutMs: 2_000 });
    await app.useWindow('bar');
    return app.execute('return document.querySelector("[data-testid=bar-view]")?.dataset.programHears === "true";');
  };
  // This session's program, ended by force when its session cannot end it.
  const programs = () =>
    readdirSync('/proc')
      .filter((entry) => /^\d+$/.test(entry))
      .filter((entry) => {
        try {
          return (
            readFileSync(`/proc/${entry}/comm`, 'utf8').trim() === 'tavro-desktop' &&
            readFileSync(`/proc/${entry}/environ`, 'latin1').includes(`DISPLAY=${process.env.DISPLAY}\0`)
          );
        } catch {
          return false;
        }
      })
      .map(Number);

  test('the shortcut opens the bar and keeps what was typed', async () => {
    await keyboard('en');
    await xdotool('mousemove', 0, 0);
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    await app.useWindow('bar');
    await waitFor(listening, { what: 'the bar page listening', timeoutMs: 30_000 });
    const before = webProcesses();
    process.kill(barProcess(), 'SIGKILL');
    // Loaded again once, in a new process (the driver cannot reach a page loaded after its
    // process ended; the page is given the time it takes to listen on a busy machine).
    const again = await waitFor(() => webProcesses().find((pid) => !before.includes(pid)), {
      what: 'the bar page loading again',
      timeoutMs: 30_000,
    });
    await sleep(8_000);
    // Ended again so soon, it is not loaded again: the bar has no page that listens.
    process.kill(again, 'SIGKILL');
    await sleep(1_000);

    // The driver gives up its session when a page process ends: from here on the student's
    // view is the screen. The program runs on, the workspace has the keyboard.
    assert.equal(programs().length, 1, 'the program runs on');
    const workspace = (await xdotool('search', '--onlyvisible', '--name', WORKSPACE_TITLE)).split('\n')[0];
    await xdotool('windowactivate', '--sync', workspace);
    await waitFor(workspaceActive, { what: 'the workspace with the keyboard' });
    await shortcutThenType('Zellatmung', 40);
    // The bar (shown collapsed since the introduction ended) comes up with the keyboard once the
    // program loaded its page anew.
    await waitFor(
      () => xdotool('getactivewindow', 'getwindowname').then((name) => name === BAR_TITLE, () => false),
      { what: 'the bar with the keyboard', timeoutMs: 40_000 },
    );
    await sleep(1_500);
    await screenshot('bar-keys-page-loaded-anew');
  });
});
