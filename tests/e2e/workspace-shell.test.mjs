// A new student's first minutes in the real workspace window: the introduction in German,
// switched to English, finished; the settings in light and dark; back to German, which the bar
// follows at once; and after a restart the introduction stays closed and the bar speaks German.
// Screenshots of each step are kept for review.
import assert from 'node:assert/strict';
import { chmod, mkdtemp, readdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  click,
  freeCommandSlots,
  holdCommandSlots,
  reloadPage,
  screenshot,
  settled,
  skipIntroductionIfShown,
  storedWhen,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { dialog, exists } from './save-dialog.mjs';
import { DesktopSession } from './webdriver.mjs';
import { sleep as pause, xdotool } from './x11.mjs';

const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const sleep = pause;

// Clicks the enabled button with one of the labels.
function clickText(app, labels) {
  return waitFor(
    app,
    'const button = [...document.querySelectorAll("button")].find(' +
      `(b) => ${JSON.stringify(labels)}.includes(b.textContent.trim()) && !b.disabled);` +
      'if (!button) return false; button.click(); return true;',
    { what: `the button ${labels[0]}` },
  );
}

const heading = (text) =>
  `return document.querySelector('.intro__heading')?.textContent === ${JSON.stringify(text)};`;
const radio = (group, n) => `[role="radiogroup"][aria-label="${group}"] [role="radio"]:nth-child(${n})`;

async function storedSettings(app) {
  const loaded = await app.invoke('load_workspace');
  return loaded.ok === null ? null : JSON.parse(loaded.ok).settings;
}

async function storedUntil(app, check, what) {
  for (let i = 0; i < 50; ++i) {
    const settings = await storedSettings(app);
    if (settings !== null && check(settings)) return settings;
    await sleep(200);
  }
  throw new Error(`the stored settings never showed ${what}`);
}

// What the bar's page says on its island: its language, the island's name and its status line.
const BAR_TEXTS = {
  de: { lang: 'de', open: 'Tavro öffnen', status: 'Bereit' },
  en: { lang: 'en', open: 'Open Tavro', status: 'Ready' },
};

// Brings the bar forward as the shortcut does and waits until it speaks `language`.
async function barSpeaks(app, language) {
  await app.useWindow('bar');
  await app.invoke('activate_bar');
  let seen;
  for (let i = 0; i < 100; ++i) {
    seen = await app.execute(
      'return { lang: document.documentElement.lang,' +
        " open: document.querySelector('.island__pill')?.getAttribute('aria-label') ?? null," +
        " status: document.querySelector('.island__status')?.textContent ?? null };",
    );
    if (JSON.stringify(seen) === JSON.stringify(BAR_TEXTS[language])) break;
    await sleep(100);
  }
  assert.deepEqual(seen, BAR_TEXTS[language], `the bar in ${language}`);
}

describe('workspace shell', () => {
  let app;

  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    // The window starts hidden under automation; a student opens it from the bar.
    await app.invoke('open_workspace', {});
  });

  after(async () => {
    await app?.end();
  });

  test('the introduction greets a new student and speaks English at once', async () => {
    await waitFor(app, "return document.querySelector('.intro') !== null;", {
      what: 'the introduction',
    });
    // The session's own language decides the first texts; German is one click away.
    await click(app, '.intro [role="radiogroup"] [role="radio"]:nth-child(1)');
    await waitFor(app, heading('Hi, ich bin Tavro!'), { what: 'the German introduction' });
    // Escape does not close it.
    await app.execute(
      "document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));",
    );
    await settled(app);
    assert.equal(await app.execute("return document.querySelector('.intro') !== null;"), true);
    await screenshot(app, 'shell-01-introduction-de');

    await click(app, radio('Sprache', 2));
    await waitFor(app, heading("Hi, I'm Tavro!"), { what: 'the English introduction' });
    await screenshot(app, 'shell-02-introduction-en');
    const info = await app.invoke('app_info');
    assert.equal(info.ok.locale, 'en');

    await click(app, '.intro__actions .button-primary');
    // No cloud is set up here, so the step promises no built-in AI.
    await waitFor(app, heading('Connect my brain'));
    await screenshot(app, 'shell-03-introduction-ai');
    await click(app, '.intro__actions .button-primary');
    await waitFor(app, heading('I live at the top of your screen'));
    assert.match(
      await app.execute("return document.querySelector('.intro kbd').textContent;"),
      /^Ctrl \+ Shift \+ D$/,
    );
    await screenshot(app, 'shell-04-introduction-bar');
    await click(app, '.intro__actions .button-primary');
    await waitFor(app, heading('Your stuff stays yours'));
    await click(app, '.intro__actions .button-primary');
    await waitFor(app, "return document.querySelector('.intro') === null;");
    await waitFor(
      app,
      "return document.activeElement === document.querySelector('.ask-field__text');",
      { what: 'the ask field to take the focus' },
    );
    await screenshot(app, 'shell-05-home-en-light');
    await storedUntil(app, (s) => s.onboarded === true && s.language === 'en', 'onboarded');
  });

  test('the settings switch to dark and back to German', async () => {
    await click(app, '.top-bar__settings');
    await waitFor(app, "return document.querySelector('.settings-layer h1')?.textContent === 'Settings';");
    await screenshot(app, 'shell-06-settings-en-light');

    await click(app, radio('Color mode', 2));
    await waitFor(app, "return document.documentElement.dataset.theme === 'dark';");
    await screenshot(app, 'shell-07-settings-en-dark');

    // The bar speaks the workspace's language and follows its change without a restart.
    await barSpeaks(app, 'en');
    await app.useWindow('workspace');
    await click(app, radio('Language', 2));
    await waitFor(app, "return document.querySelector('.settings-layer h1')?.textContent === 'Einstellungen';");
    const info = await app.invoke('app_info');
    assert.equal(info.ok.locale, 'de');
    await barSpeaks(app, 'de');
    await screenshot(app, 'shell-08-bar-de');
    await app.useWindow('workspace');
    await app.execute("document.querySelector('.settings-layer__page').scrollTop = 0;");
    await screenshot(app, 'shell-08-settings-de-dark');
    await app.execute(
      "document.querySelector('.settings-layer').scrollTop = document.querySelector('.settings-layer').scrollHeight;",
    );
    await screenshot(app, 'shell-09-settings-de-dark-lower');

    await click(app, '.settings-layer__bar > button');
    await waitFor(app, "return document.querySelector('.settings-layer') === null;");
    await screenshot(app, 'shell-10-home-de-dark');
    await storedUntil(app, (s) => s.theme === 'dark' && s.language === 'de', 'dark and German');
  });

  test('after a restart the introduction stays closed and the choices hold', async () => {
    await app.end();
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await waitFor(app, "return document.querySelector('.ask-field__text') !== null;");
    await settled(app);
    const page = await app.execute(
      'return { intro: document.querySelector(".intro") !== null, theme: document.documentElement.dataset.theme, lang: document.documentElement.lang };',
    );
    assert.deepEqual(page, { intro: false, theme: 'dark', lang: 'de' });
    // The bar starts in the stored choice too, not in the session's English.
    await barSpeaks(app, 'de');
  });

  test('at 200 % scale the introduction and the ask field fit the first screen', async () => {
    await app.end();
    // A new student again, so that the introduction shows at this scale.
    await rm(join(DATA, 'workspace.enc'), { force: true });
    const scratch = await mkdtemp(join(tmpdir(), 'tavro-scale-'));
    const wrapper = join(scratch, 'tavro-desktop');
    await writeFile(
      wrapper,
      `#!/bin/sh\nGDK_SCALE=2 exec '${process.env.TAVRO_DESKTOP_BINARY}' "$@"\n`,
    );
    await chmod(wrapper, 0o755);
    app = await DesktopSession.start({ binary: wrapper });
    await app.pages();
    await app.useWindow('workspace');
    await app.invoke('open_workspace');
    await waitFor(app, "return document.querySelector('.intro__footer') !== null;");
    const ratio = await app.execute('return window.devicePixelRatio;');
    assert.equal(ratio, 2);
    await settled(app); // the first frame at the new scale

    // Every step shows whole, its footer ("Überspringen", the step dots) included.
    const fits =
      "const intro = document.querySelector('.intro');" +
      "const footer = document.querySelector('.intro__footer').getBoundingClientRect();" +
      'return { scrolls: intro.scrollHeight > intro.clientHeight, footerShown: footer.bottom <= innerHeight,' +
      " step: intro.dataset.step, size: innerWidth + 'x' + innerHeight };";
    for (const [language, name, radioAt] of [['de', 'Deutsch', 1], ['en', 'English', 2]]) {
      await click(app, `.intro [role="radiogroup"] [role="radio"]:nth-child(${radioAt})`);
      await waitFor(app, `return document.documentElement.lang === ${JSON.stringify(language)};`);
      for (let step = 1; step <= 4; ++step) {
        await click(app, `.intro__dot:nth-child(${step})`);
        await waitFor(app, `return document.querySelector('.intro')?.dataset.step === '${step}';`);
        const shown = await app.execute(fits);
        assert.deepEqual(
          { scrolls: shown.scrolls, footerShown: shown.footerShown },
          { scrolls: false, footerShown: true },
          `${name}, step ${step} at ${shown.size}`,
        );
        if (step <= 2) await screenshot(app, `shell-11-intro-${language}-${step}-200`);
      }
      await click(app, '.intro__dot:nth-child(1)');
    }
    await click(app, '.intro__footer .button-quiet');

    // The ask field is on the first screen of the home view.
    await waitFor(app, "return document.querySelector('.ask-field__text') !== null;");
    await settled(app);
    const ask = await app.execute(
      "const field = document.querySelector('.ask-field').getBoundingClientRect();" +
        'return { bottom: Math.round(field.bottom), height: innerHeight };',
    );
    assert.ok(ask.bottom <= ask.height, `the ask field ends at ${ask.bottom} of ${ask.height}`);
    await screenshot(app, 'shell-12-home-en-200');
    await click(app, '.top-bar__settings');
    await waitFor(app, "return document.querySelector('.settings-layer') !== null;");
    // Nothing runs out of the page sideways.
    const overflow = await app.execute(
      "const layer = document.querySelector('.settings-layer'); return layer.scrollWidth - layer.clientWidth;",
    );
    assert.equal(overflow, 0);
    await screenshot(app, 'shell-13-settings-en-200');
    await rm(scratch, { recursive: true, force: true });
  });
});


// The workspace's first read is refused while every command slot of its window is held: the page
// says it is trying again and why it keeps failing, and opens once the slots are free. Typing
// refused the same way is stored once commands answer again.
describe('the workspace while its commands are refused', () => {
  let app;
  const refused = `
    const done = arguments[0];
    window.__TAVRO_NATIVE__.invoke('app_info').then(() => done(false),
      (error) => done(error?.code === 'NATIVE_BUSY'));`;

  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
    await type(app, '.ask-field__text', 'Vor dem Neuladen');
    assert.equal((await storedWhen(app, 'Vor dem Neuladen'))?.draftPrompt, 'Vor dem Neuladen');
  });

  after(async () => {
    await app?.end();
  });

  test('a refused first read is tried again with a clear error, and the page opens once it works', async () => {
    const tokens = await holdCommandSlots(app);
    assert.equal(tokens.length, 16, 'every slot held');
    assert.equal(await app.executeAsync(refused), true);
    await reloadPage(app);
    await waitFor(app, "return document.querySelector('[data-testid=load-state]') !== null;", {
      what: 'the page saying it tries again',
    });
    const alert = await waitFor(
      app,
      "return document.querySelector('[data-testid=load-state][role=alert]')?.textContent;",
      { what: 'the error after several tries' },
    );
    assert.match(
      alert,
      /(kann deinen Arbeitsbereich gerade nicht laden|can't load your workspace right now).*(zu viele Antworten\.|too many answers\.)$/,
    );
    assert.ok(await app.execute("return document.querySelector('.ask-field__text') === null;"));
    await screenshot(app, 'workspace-first-read-refused');

    const statuses = await freeCommandSlots(app, tokens);
    assert.deepEqual(statuses, tokens.map(() => 200));
    const prompt = await waitFor(
      app,
      "return document.querySelector('.ask-field__text')?.value;",
      { what: 'the workspace loaded once commands answer', timeoutMs: 15_000 },
    );
    assert.equal(prompt, 'Vor dem Neuladen');
  });

  test('typing refused for a moment is stored once commands answer again', async () => {
    await app.useWindow('workspace');
    const tokens = await holdCommandSlots(app);
    assert.equal(tokens.length, 16, 'every slot held');
    await type(app, '.ask-field__text', ' und danach');
    await waitFor(app, "return document.querySelector('.save-banner') !== null;", {
      what: 'the page saying the save failed',
    });
    assert.deepEqual(await freeCommandSlots(app, tokens), tokens.map(() => 200));
    const stored = await storedWhen(app, 'Vor dem Neuladen und danach');
    assert.equal(stored?.draftPrompt, 'Vor dem Neuladen und danach');
    await waitFor(app, "return document.querySelector('.save-banner') === null;", {
      what: 'the failure note gone once saved',
    });
  });

  test('a workspace file another program put back is named as such; nothing is overwritten or merged', async () => {
    await app.useWindow('workspace');
    const file = join(DATA, 'workspace.enc');
    const older = await readFile(file);
    await type(app, '.ask-field__text', ' – neuer');
    assert.ok(await storedWhen(app, 'Vor dem Neuladen und danach – neuer'));
    // A synchronised folder puts the older copy back through a new file, as such tools do.
    await writeFile(join(DATA, '.sync-copy'), older);
    await rename(join(DATA, '.sync-copy'), file);
    await type(app, '.ask-field__text', ' Satz');
    const banner = await waitFor(app, "return document.querySelector('.save-banner')?.textContent;", {
      what: 'the save banner',
    });
    assert.match(
      banner,
      /^(Ein anderes Programm hat die gespeicherte Datei deines Arbeitsbereichs geändert; Tavro hat nichts überschrieben\.|Another program changed your workspace's stored file; Tavro overwrote nothing\.)/,
    );
    const toast = await waitFor(app, "return document.querySelector('.toast')?.textContent;", {
      what: 'the note',
    });
    assert.match(toast, /(von einem anderen Programm geändert oder ersetzt|changed or replaced by another program)/);
    const shown = await app.execute('return document.body.innerText;');
    assert.doesNotMatch(shown, /Tavro-Fenster|Tavro window/);
    await screenshot(app, 'workspace-file-changed-outside');
    assert.ok((await readFile(file)).equals(older), 'the copy put back is left as it is');
    assert.equal(
      await app.execute("return document.querySelector('.ask-field__text').value;"),
      'Vor dem Neuladen und danach – neuer Satz',
    );

    // "Reload" takes what is stored now.
    await app.execute('window.confirm = () => true;');
    await clickText(app, ['Neu laden', 'Reload']);
    await waitFor(app, "return document.querySelector('.save-banner') === null;", {
      what: 'the stored state loaded',
    });
    assert.ok((await readFile(file)).equals(older), 'loading writes nothing');
  });

  test('a damaged store is a way on: start afresh (German) or restore a backup (English); the damaged file is kept aside and named', async () => {
    await app.useWindow('workspace');
    const file = join(DATA, 'workspace.enc');
    const stored = (await app.invoke('load_workspace')).ok;
    assert.equal(JSON.parse(stored).draftPrompt, 'Vor dem Neuladen und danach');
    // The student's backup ("Back up" writes the stored text).
    const backupFolder = await mkdtemp(join(tmpdir(), 'tavro-backup-'));
    const backup = join(backupFolder, 'tavro-data.json');
    await writeFile(backup, stored);
    const sealed = await readFile(file);
    const keptAside = async () =>
      (await readdir(DATA)).filter((name) => name.startsWith('workspace-damaged-')).sort();
    const damageAndReload = async (language) => {
      // The same header with one byte changed: the seal no longer opens.
      const damaged = Buffer.from(sealed);
      damaged[damaged.length - 1] ^= 0xff;
      await writeFile(file, damaged);
      await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [language]);
      return damaged;
    };
    const alertText = () =>
      waitFor(app, "return document.querySelector('[data-testid=load-state][role=alert]')?.textContent;", {
        what: 'the reason the workspace cannot be read',
      });
    const keptPath = async () => {
      const path = await waitFor(app, "return document.querySelector('[data-testid=kept-aside] code')?.textContent;", {
        what: 'where the damaged file is kept',
      });
      assert.equal(dirname(path), DATA);
      assert.match(basename(path), /^workspace-damaged-\d{8}-\d{6}(-\d+)?\.enc$/);
      return path;
    };

    let damaged = await damageAndReload('de');
    // Said as what it is, not as a failure the page keeps trying; the file is left alone.
    assert.match(
      await alertText(),
      /^Tavro kann deinen gespeicherten Arbeitsbereich nicht lesen\. Der Entwurf konnte nicht authentifiziert werden\./,
    );
    assert.match(await app.execute("return document.querySelector('[data-testid=way-on]').textContent;"), /Du kannst neu beginnen oder eine Sicherung wiederherstellen/);
    assert.ok(await app.execute("return document.querySelector('.ask-field__text') === null;"));
    await screenshot(app, 'workspace-damaged-store');
    assert.ok((await readFile(file)).equals(damaged), 'the damaged file is left as it is');
    assert.deepEqual(await keptAside(), []);

    await clickText(app, ['Neu beginnen']);
    const afresh = await keptPath();
    assert.ok((await readFile(afresh)).equals(damaged), 'the damaged file kept byte for byte');
    await waitFor(app, "return document.querySelector('.ask-field__text') !== null;", { what: 'the ask field' });
    assert.equal(await app.execute("return document.querySelector('.ask-field__text').value;"), '');
    await type(app, '.ask-field__text', 'Neu angefangen');
    assert.equal((await storedWhen(app, 'Neu angefangen'))?.draftPrompt, 'Neu angefangen');
    await screenshot(app, 'workspace-started-afresh');

    damaged = await damageAndReload('en');
    assert.match(await alertText(), /^Tavro can't read your stored workspace\. The draft couldn't be authenticated\./);
    await clickText(app, ['Restore a backup']);
    const picker = await dialog('(Tavro-Sicherung wiederherstellen|Restore a Tavro backup)', 'backup');
    await xdotool('key', '--clearmodifiers', 'ctrl+l');
    await sleep(200);
    await xdotool('type', '--delay', '20', backup);
    await sleep(500);
    // A first Return may only take the completion GTK offers.
    for (let i = 0; i < 3 && (await exists(picker)); ++i) {
      await xdotool('key', 'Return');
      await sleep(800);
    }
    const restored = await keptPath();
    assert.notEqual(restored, afresh);
    assert.ok((await readFile(restored)).equals(damaged));
    assert.ok((await readFile(afresh)).length > 0, 'the first kept file stays');
    assert.equal(
      await waitFor(app, "return document.querySelector('.ask-field__text')?.value;", { what: 'the restored workspace' }),
      'Vor dem Neuladen und danach',
    );
    assert.equal((await storedWhen(app, 'Vor dem Neuladen und danach'))?.draftPrompt, 'Vor dem Neuladen und danach');
    assert.equal((await keptAside()).length, 2);
    await screenshot(app, 'workspace-backup-restored');
    await reloadPage(app, 'localStorage.removeItem("tavro.language")');
    await rm(backupFolder, { recursive: true, force: true });
  });
});

// The bar's writes refused the same way while it holds a dropped text: its island says it has not
// saved instead of its file being ready, and the workspace says the bar cannot save, for as long
// as the bar's commands are refused. Once they answer, both notes go and the text is stored.
describe('the bar while its writes are refused', () => {
  let app;
  const FIRST = 'Abgelegt, solange die Leiste speichern kann.';
  const DROPPED = 'Abgelegt, während die Leiste nicht speichern kann.';
  const islandStatus = () =>
    app.execute('return document.querySelector("[data-testid=widget-status]")?.textContent ?? "";');
  const dropOnBar = (text) =>
    app.execute(
      'const data = new DataTransfer();' +
        "data.setData('text/plain', arguments[0]);" +
        "document.querySelector('[data-testid=widget-island]').dispatchEvent(" +
        "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
        'return true;',
      [text],
    );
  // The island saying that `count` texts are ready, within `timeoutMs` (every source here is a
  // text: dropped on the bar, or a text file).
  const islandReady = (count, what, timeoutMs = 15_000) =>
    waitFor(
      app,
      `return /^${count} (Texte bereit|texts ready)$/.test(` +
        'document.querySelector("[data-testid=widget-status]")?.textContent ?? "");',
      { what, timeoutMs },
    );
  const barAtRest = () =>
    waitFor(
      app,
      'return document.querySelector("[data-testid=desktop-widget]")?.dataset.widgetDrop === "idle";',
      { what: 'the bar ready for a drop' },
    );
  // The stored texts once they are the wanted ones, or the last read after 15 s.
  const storedTexts = async (wanted) => {
    const texts = async () =>
      ((await storedWorkspace(app))?.sources ?? []).map((source) => source.context.text);
    let now = await texts();
    for (let i = 0; i < 100 && JSON.stringify(now) !== JSON.stringify(wanted); ++i) {
      await sleep(150);
      now = await texts();
    }
    return now;
  };

  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    // Started as at login, so that the bar is on screen and reads the workspace at once.
    app = await DesktopSession.start({ args: ['--autostart'] });
    await app.pages();
    await app.useWindow('workspace');
    await app.invoke('open_workspace', {});
    await skipIntroductionIfShown(app);
    await type(app, '.ask-field__text', 'Was hält die Leiste?');
    assert.equal((await storedWhen(app, 'Was hält die Leiste?'))?.draftPrompt, 'Was hält die Leiste?');
  });

  after(async () => {
    await app?.end();
  });

  test('the island says "Not saved" and the workspace names the bar until its write lands', async () => {
    // A first drop, stored while commands answer: the bar has read the workspace by then.
    await app.useWindow('bar');
    await barAtRest();
    await dropOnBar(FIRST);
    await app.useWindow('workspace');
    assert.deepEqual(await storedTexts([FIRST]), [FIRST]);

    await app.useWindow('bar');
    await barAtRest();
    const tokens = await holdCommandSlots(app);
    assert.equal(tokens.length, 16, 'every slot of the bar held');
    await dropOnBar(DROPPED);
    const unsaved = await waitFor(
      app,
      'const text = document.querySelector("[data-testid=widget-status]")?.textContent ?? "";' +
        'return /Nicht gespeichert|Not saved/.test(text) ? text : null;',
      { what: 'the island saying it has not saved', timeoutMs: 15_000 },
    );
    assert.match(unsaved, /^(Nicht gespeichert|Not saved)$/);

    await app.useWindow('workspace');
    const shown = await waitFor(
      app,
      'return document.querySelector("[data-testid=other-unsaved]")?.textContent;',
      { what: 'the workspace saying the bar cannot save' },
    );
    assert.match(
      shown,
      /^(Die Leiste kann gerade nicht speichern: Was du dort abgelegt hast, ist noch nicht gesichert\.|The bar can't save right now: what you gave it there isn't stored yet\.)$/,
    );
    await screenshot(app, 'workspace-bar-cannot-save');
    // Still refused: the second text is not stored, and the bar keeps saying so between its tries.
    assert.deepEqual(
      ((await storedWorkspace(app))?.sources ?? []).map((source) => source.context.text),
      [FIRST],
    );
    await app.useWindow('bar');
    for (let i = 0; i < 10; ++i) {
      assert.match(await islandStatus(), /^(Nicht gespeichert|Not saved)$/, 'still not saved');
      await sleep(200);
    }
    await screenshot(app, 'bar-cannot-save');

    assert.deepEqual(await freeCommandSlots(app, tokens), tokens.map(() => 200));
    const ready = await waitFor(
      app,
      'const text = document.querySelector("[data-testid=widget-status]")?.textContent ?? "";' +
        'return /Nicht gespeichert|Not saved/.test(text) ? null : text;',
      { what: 'the island no longer saying it has not saved', timeoutMs: 15_000 },
    );
    assert.doesNotMatch(ready, /Nicht gespeichert|Not saved/);
    // The error the refused write showed goes with it: the island says its texts are ready
    // at once, not after the error's own nine seconds.
    await islandReady(2, 'the island saying both texts are ready', 2_000);
    await screenshot(app, 'bar-saved-again');
    await app.useWindow('workspace');
    assert.deepEqual(await storedTexts([FIRST, DROPPED]), [FIRST, DROPPED], 'nothing dropped is lost');
    await waitFor(
      app,
      'return document.querySelector("[data-testid=other-unsaved]") === null;',
      { what: 'the note about the bar gone once it saved' },
    );
    assert.equal((await storedWorkspace(app))?.draftPrompt, 'Was hält die Leiste?');
  });

  // A true clash, not a refused write: the bar took two texts while it could not save, and the
  // workspace filled the last two of the 12 places meanwhile, so the two cannot be joined. The
  // bar keeps its texts and says it has not saved for as long as there is no room; once the
  // student makes room in the workspace the bar joins its texts to the workspace's and stores them.
  test('a clash with the workspace keeps the bar "Not saved" until the student makes room', async () => {
    const seeds = Array.from({ length: 8 }, (_, n) => `Quelle ${n + 1} aus dem Arbeitsbereich.`);
    const fromWorkspace = ['Erster Nachtrag im Arbeitsbereich.', 'Zweiter Nachtrag im Arbeitsbereich.'];
    const fromBar = ['Erster Text für die volle Leiste.', 'Zweiter Text für die volle Leiste.'];
    const base = [FIRST, DROPPED, ...seeds];
    // Text files dropped onto the workspace page as the file manager would, one drop for all.
    const dropOnWorkspace = (texts, prefix) =>
      app.execute(
        'const [texts, prefix] = arguments; const data = new DataTransfer();' +
          'texts.forEach((text, n) => data.items.add(' +
          "  new File([text], `${prefix}-${n + 1}.txt`, { type: 'text/plain' })));" +
          "document.querySelector('main').dispatchEvent(" +
          "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));" +
          'return true;',
        [texts, prefix],
      );
    const notSaved = /^(Nicht gespeichert|Not saved)$/;
    const note = 'return document.querySelector("[data-testid=other-unsaved]")?.textContent ?? null;';

    // Ten sources, and the bar holds all ten before its commands are refused.
    await app.useWindow('workspace');
    await dropOnWorkspace(seeds, 'quelle');
    assert.deepEqual(await storedTexts(base), base);
    await app.useWindow('bar');
    await islandReady(10, 'the bar holding the ten sources');
    await app.useWindow('workspace');
    await app.recordEvents(['tavro:workspace-updated']);

    await app.useWindow('bar');
    await barAtRest();
    const tokens = await holdCommandSlots(app);
    assert.equal(tokens.length, 16, 'every slot of the bar held');
    for (const text of fromBar) {
      await dropOnBar(text);
      await barAtRest();
    }
    await waitFor(
      app,
      `return ${notSaved}.test(document.querySelector("[data-testid=widget-status]")?.textContent ?? "");`,
      { what: 'the island saying it has not saved', timeoutMs: 15_000 },
    );

    // Meanwhile the workspace takes the last two places and stores them.
    await app.useWindow('workspace');
    await dropOnWorkspace(fromWorkspace, 'nachtrag');
    const clashing = [...base, ...fromWorkspace];
    assert.deepEqual(await storedTexts(clashing), clashing);

    // The bar's commands answer again: its next write meets the workspace's save, and the two
    // cannot be joined without a thirteenth source.
    await app.useWindow('bar');
    assert.deepEqual(await freeCommandSlots(app, tokens), tokens.map(() => 200));
    let answer;
    for (let i = 0; i < 60 && !('ok' in (answer = await app.invoke('load_workspace'))); ++i)
      await sleep(150);
    assert.ok('ok' in answer, `the bar's commands answer: ${JSON.stringify(answer)}`);
    // Longer than the bar waits between two tries (5 s at most): it has met the clash by the end.
    for (const until = Date.now() + 6_500; Date.now() < until; await sleep(250))
      assert.match(await islandStatus(), notSaved, 'still not saved while the clash stands');
    await screenshot(app, 'bar-clash-not-saved');
    await app.useWindow('workspace');
    assert.match(
      await waitFor(app, note, { what: 'the workspace saying the bar cannot save' }),
      /^(Die Leiste kann gerade nicht speichern: Was du dort abgelegt hast, ist noch nicht gesichert\.|The bar can't save right now: what you gave it there isn't stored yet\.)$/,
    );
    await screenshot(app, 'workspace-bar-clash');
    assert.deepEqual(await storedTexts(clashing), clashing, 'nothing of the bar stored, nothing lost');
    assert.deepEqual(
      (await app.recordedEvents()).filter((event) => event.payload?.windowLabel === 'bar'),
      [],
      'the bar saved nothing during the clash',
    );

    // The student makes room: two of the first sources go in the workspace.
    await app.execute(
      "for (const name of ['quelle-1.txt', 'quelle-2.txt'])" +
        "  [...document.querySelectorAll('.source-chip')]" +
        "    .find((chip) => chip.querySelector('.source-chip__name').textContent === name)" +
        "    .querySelector('.source-chip__remove').click();" +
        'return true;',
    );
    const joined = [FIRST, DROPPED, ...seeds.slice(2), ...fromWorkspace, ...fromBar];
    assert.deepEqual(await storedTexts(joined), joined, 'both windows\' changes stored');
    await waitFor(app, 'return document.querySelector("[data-testid=other-unsaved]") === null;', {
      what: 'the note about the bar gone once it saved',
    });
    await waitFor(app, "return document.querySelectorAll('.source-chip__name').length === 12;", {
      what: "the bar's texts shown in the workspace",
    });
    assert.equal((await storedWorkspace(app))?.draftPrompt, 'Was hält die Leiste?');
    await app.useWindow('bar');
    await islandReady(12, 'the island saying its twelve texts are ready');
    await screenshot(app, 'bar-clash-resolved');
  });
});
