// A page reloaded right after the start, while it is still busy starting, starts once: a new
// student sees one introduction with one backdrop, and once it is skipped nothing of it is left
// over the home view (a second, live copy of the page would show its own introduction again).
// Reloaded at once, a moment later, and once the introduction shows; in German and English, as
// the tests that set the language by a reload right after the start do; and fresh starts
// reloaded at once, one after another.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { click, pageCopies, reloadPage, screenshot, skipIntroduction, waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import { desktopWithEnvironment } from './x11.mjs';

const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const ONE_PAGE = { introductions: 1, backdrops: 1, focusGuards: 2, roots: 1, starts: 1 };

// A fresh start reloaded at once, as a test that sets the language does: the first page may
// still be opening its introduction as the next one loads. Repeated, since that moment is short;
// every other start on the dark theme at 200 %, where drawing the page takes longer.
describe('fresh starts reloaded at once', () => {
  test('each leave one introduction, in the language set', async () => {
    const darkAndLarge = desktopWithEnvironment({ GTK_THEME: 'Adwaita:dark', GDK_SCALE: '2' });
    for (let round = 0; round < 8; round += 1) {
      const language = round % 2 === 0 ? 'de' : 'en';
      await rm(join(DATA, 'workspace.enc'), { force: true });
      const app = await DesktopSession.start({
        binary: round % 2 === 0 ? process.env.TAVRO_DESKTOP_BINARY : darkAndLarge,
      });
      try {
        await app.pages();
        await app.useWindow('workspace');
        await reloadPage(app, 'localStorage.setItem("tavro.language", arguments[0])', [language]);
        await waitFor(app, "return document.querySelector('.intro') !== null;", { what: 'the introduction' });
        // A copy from the page before comes, if at all, within the next moments.
        await new Promise((resolve) => setTimeout(resolve, 1_500));
        assert.deepEqual(await pageCopies(app), ONE_PAGE, `round ${round + 1} (${language})`);
        assert.equal(
          await app.execute("return document.querySelector('.intro h2, .intro [id]')?.textContent;"),
          language === 'de' ? 'Hi, ich bin Tavro!' : "Hi, I'm Tavro!",
        );
      } finally {
        await app.end();
      }
    }
  });
});

describe('a reload right after the start', () => {
  let app;

  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    app = await DesktopSession.start();
  });

  after(async () => {
    await app?.end();
  });

  test('leaves one introduction, however early it comes', async () => {
    await app.pages();
    await app.useWindow('workspace');
    // At once: the page's code is still loading or starting.
    await reloadPage(app, 'localStorage.setItem("tavro.language", "de")');
    // A moment later, and again at once after that.
    await reloadPage(app, 'localStorage.setItem("tavro.language", "en"); const end = performance.now() + 40; while (performance.now() < end);');
    await reloadPage(app, 'localStorage.setItem("tavro.language", "de")');
    await waitFor(app, "return document.querySelector('.intro') !== null;", { what: 'the introduction' });
    // Once the introduction shows, with its mascot still being made.
    await reloadPage(app, 'localStorage.setItem("tavro.language", "en")');
    await waitFor(app, "return document.querySelector('.intro') !== null;", { what: 'the introduction' });
    // Late copies would come with the page's code loaded on demand: give them the time.
    await waitFor(app, "return document.querySelector('.intro__mascot [data-avatar-renderer]') !== null;", {
      what: 'the introduction\'s mascot',
    });
    assert.deepEqual(await pageCopies(app), ONE_PAGE);
    assert.equal(
      await app.execute("return document.querySelector('.intro h2, .intro [id]')?.textContent;"),
      "Hi, I'm Tavro!",
    );
    await screenshot(app, 'page-reload-introduction');

    await skipIntroduction(app);
    // Nothing of an introduction is left, and the ask field takes the student's click.
    assert.deepEqual(await pageCopies(app), { ...ONE_PAGE, introductions: 0, backdrops: 0, focusGuards: 0 });
    await click(app, '.home-view .ask-field__text');
    assert.equal(
      await app.execute("return document.activeElement?.classList.contains('ask-field__text');"),
      true,
    );
    await screenshot(app, 'page-reload-home');
  });
});
