// The stored workspace meets what cleanup and sync tools do, and a keyring reset: the file
// deleted while the program runs, an older copy renamed over it, the key gone from the keyring,
// one byte flipped. In each case the student ends with what they saw, or with a true note and a
// way to get it back; the next start says only what is true.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, readFile, rename, rm, stat, writeFile } from 'node:fs/promises';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { promisify } from 'node:util';

import {
  connectOllama,
  reloadPage,
  screenshot,
  skipIntroductionIfShown,
  standInOllama,
  storedWhen,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { catching, ended, quitLines, start } from './program-end.mjs';

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const FILE = join(DATA, 'workspace.enc');
const KEY = ['service', 'com.tavro.desktop', 'account', 'workspace-aes256-key'];

// What the page says at a start about the last end, if anything (its error toast).
const toastText = "return document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';";
const askField = "return document.querySelector('.ask-field__text') !== null;";
// The ask field's text replaced by `text`, by backspace as the student would.
async function retype(app, text) {
  const left = await app.execute("return document.querySelector('.ask-field__text')?.value.length ?? 0;");
  await type(app, '.ask-field__text', `${'\uE003'.repeat(left)}${text}`);
}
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
const keptPath = (app) =>
  waitFor(app, "return document.querySelector('[data-testid=kept-aside] code')?.textContent;", {
    what: 'where the other file is kept',
  });
const keptText = (app) =>
  app.execute("return document.querySelector('[data-testid=kept-aside] span')?.textContent;");

// A start whose workspace page has loaded.
async function started() {
  const { app, pid } = await start();
  await app.pages();
  await app.useWindow('workspace');
  await skipIntroductionIfShown(app);
  await waitFor(app, askField, { what: 'the ask field' });
  return { app, pid };
}

async function sigterm(app, pid) {
  await catching(pid);
  process.kill(pid, 'SIGTERM');
  assert.ok(await ended(pid), 'the program ends after SIGTERM');
  await app.end().catch(() => {});
}

// What a start says of the last end, once the page had time to say it.
async function saidAtStart(app) {
  await sleep(1_500);
  return app.execute(toastText);
}

describe('the stored workspace deleted, put back older, damaged or its key gone', () => {
  let server;

  before(async () => {
    await rm(FILE, { force: true });
    server = standInOllama(({ input }) => ({ content: `Antwort auf: ${input}` }));
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
  });

  after(async () => {
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
  });

  test('deleted while running, then an answer and SIGTERM: the next start shows everything and says nothing false', async () => {
    let { app, pid } = await started();
    try {
      await connectOllama(app);
      const answered = (question) =>
        waitFor(
          app,
          "return [...document.querySelectorAll('.chat-message__body')]" +
            `.some((body) => body.textContent.includes(${JSON.stringify(`Antwort auf: ${question}`)}));`,
          { what: `the answer to ${question}`, timeoutMs: 30_000 },
        );
      await retype(app, 'Was ist Osmose?\uE007');
      await answered('Was ist Osmose?');
      for (let i = 0; i < 100 && !(await storedWorkspace(app))?.messages?.some((m) => m.text.includes('Antwort auf: Was ist Osmose?')); ++i) {
        await sleep(150);
      }
      // A cleanup tool removes the file while the program runs.
      await rm(FILE);
      await retype(app, 'Und Diffusion?\uE007');
      await answered('Und Diffusion?');
      // Written again at the next save, with everything the student sees.
      for (let i = 0; i < 100 && !existsSync(FILE); ++i) await sleep(150);
      assert.ok(existsSync(FILE), 'the removed file is written again');
      await sleep(1_000);
      const banner = await app.execute("return document.querySelector('.save-banner')?.textContent ?? '';");
      assert.equal(banner, '', 'no banner: saving goes on');
      const quitsBefore = (await quitLines()).length;
      await sigterm(app, pid);
      assert.deepEqual((await quitLines()).slice(quitsBefore), [], 'the end wrote what the pages held');

      ({ app, pid } = await started());
      const stored = await storedWorkspace(app);
      const texts = stored.messages.map((m) => m.text);
      assert.deepEqual(
        texts.filter((text) => /Osmose|Diffusion/.test(text)),
        ['Was ist Osmose?', 'Antwort auf: Was ist Osmose?', 'Und Diffusion?', 'Antwort auf: Und Diffusion?'],
      );
      assert.doesNotMatch(await saidAtStart(app), /gespeichert|saved/);
      await screenshot(app, 'store-deleted-rewritten');

      // Removed again with nothing changed since, then SIGTERM: the end writes it again.
      await rm(FILE);
      await sigterm(app, pid);
      assert.ok(existsSync(FILE), 'the end wrote the removed file again');
      ({ app, pid } = await started());
      assert.equal((await storedWorkspace(app)).messages.length, stored.messages.length);
      assert.doesNotMatch(await saidAtStart(app), /gespeichert|saved/);
    } finally {
      await app.end().catch(() => {});
    }
  });

  test('an older copy renamed over it: "keep my version" in one step, and without a choice the end keeps it too', async () => {
    let { app, pid } = await started();
    try {
      await retype(app, 'Fassung eins');
      assert.equal((await storedWhen(app, 'Fassung eins'))?.draftPrompt, 'Fassung eins');
      const older = await readFile(FILE);
      await type(app, '.ask-field__text', ' und zwei');
      assert.ok(await storedWhen(app, 'Fassung eins und zwei'));
      // A synchronised folder puts the older copy back through a new file.
      const putBack = async () => {
        await writeFile(join(DATA, '.sync-copy'), older);
        await rename(join(DATA, '.sync-copy'), FILE);
      };
      await putBack();
      await type(app, '.ask-field__text', ' und drei');
      await waitFor(app, "return document.querySelector('[data-testid=keep-mine]') !== null;", {
        what: 'the banner offering to keep the student version',
      });
      await screenshot(app, 'store-older-copy-banner');
      await clickText(app, ['Meine Fassung behalten', 'Keep my version']);
      const kept = await keptPath(app);
      assert.equal(dirname(kept), DATA);
      assert.match(basename(kept), /^workspace-replaced-\d{8}-\d{6}(-\d+)?\.enc$/);
      assert.match(
        await keptText(app),
        /^(Die Kopie des anderen Programms ist aufbewahrt unter: |The other program's copy is kept as: )/,
      );
      assert.ok((await readFile(kept)).equals(older), 'the other copy kept byte for byte');
      await waitFor(app, "return document.querySelector('[data-testid=keep-mine]') === null;", {
        what: 'the banner gone',
      });
      assert.equal((await storedWorkspace(app))?.draftPrompt, 'Fassung eins und zwei und drei');
      await type(app, '.ask-field__text', ' und vier');
      assert.ok(await storedWhen(app, 'Fassung eins und zwei und drei und vier'), 'saving goes on');
      await screenshot(app, 'store-kept-mine');
      await sigterm(app, pid);

      ({ app, pid } = await started());
      assert.equal(
        await app.execute("return document.querySelector('.ask-field__text').value;"),
        'Fassung eins und zwei und drei und vier',
      );

      // Put back again and no choice made before a logout: what the student saw is stored, the
      // other copy kept, and the next start says where.
      await putBack();
      await type(app, '.ask-field__text', ' und fünf');
      await waitFor(app, "return document.querySelector('[data-testid=keep-mine]') !== null;", {
        what: 'the banner',
      });
      await catching(pid);
      process.kill(pid, 'SIGTERM');
      await sleep(5);
      process.kill(pid, 'SIGHUP');
      assert.ok(await ended(pid), 'the program ends at the logout');
      await app.end().catch(() => {});

      // The note is looked for at once: it goes after a few seconds.
      ({ app, pid } = await start());
      await app.pages();
      await app.useWindow('workspace');
      const said = await waitFor(app, toastText, { what: 'the note of the end' });
      assert.equal(
        await app.execute("return document.querySelector('.ask-field__text').value;"),
        'Fassung eins und zwei und drei und vier und fünf',
      );
      const match = said.match(
        /^(?:Beim Beenden hatte ein anderes Programm die gespeicherte Datei deines Arbeitsbereichs ersetzt\. Tavro hat deine Fassung gespeichert und die andere Kopie aufbewahrt unter: |When Tavro ended, another program had replaced your workspace's stored file\. Tavro stored your version and kept the other copy as: )(\S+)/,
      );
      assert.ok(match, said);
      assert.ok((await readFile(match[1])).equals(older), 'the other copy kept');
      await screenshot(app, 'store-kept-mine-at-end');
    } finally {
      await app.end().catch(() => {});
    }
  });

  test('the key removed from the keyring is named as such; starting afresh keeps the old file aside (English)', async () => {
    let { app, pid } = await started();
    try {
      await retype(app, 'Mit Schlüssel');
      assert.ok(await storedWhen(app, 'Mit Schlüssel'));
      const sealed = await readFile(FILE);
      await run('secret-tool', ['clear', ...KEY]);
      await reloadPage(app, 'localStorage.setItem("tavro.language", "en")');
      const alert = await waitFor(
        app,
        "return document.querySelector('[data-testid=load-state][role=alert]')?.textContent;",
        { what: 'the reason the workspace cannot be read' },
      );
      assert.match(alert, /^Tavro can't read your stored workspace\. The key of your stored workspace is missing from the system's keychain\./);
      assert.doesNotMatch(alert, /unavailable/);
      assert.match(
        await app.execute("return document.querySelector('[data-testid=way-on]').textContent;"),
        /You can start afresh or restore a backup/,
      );
      // The last good copy is sealed under the same lost key: not offered.
      assert.equal(await app.execute("return document.querySelector('[data-testid=restore-previous]');"), null);
      assert.ok((await readFile(FILE)).equals(sealed), 'the file is left as it is');
      await assert.rejects(run('secret-tool', ['lookup', ...KEY]), 'no new key was made');
      await screenshot(app, 'store-key-missing');

      await clickText(app, ['Start afresh']);
      const kept = await keptPath(app);
      assert.equal(dirname(kept), DATA);
      assert.match(basename(kept), /^workspace-keyless-\d{8}-\d{6}(-\d+)?\.enc$/);
      assert.match(await keptText(app), /^The file of your workspace whose key is missing is kept as: /);
      assert.ok((await readFile(kept)).equals(sealed), 'the old file kept byte for byte');
      await retype(app, 'Neu angefangen');
      assert.equal((await storedWhen(app, 'Neu angefangen'))?.draftPrompt, 'Neu angefangen');
      const { stdout } = await run('secret-tool', ['lookup', ...KEY]);
      assert.equal(stdout.trim().length, 44, 'a new key once the old file is aside');
      await screenshot(app, 'store-key-missing-started-afresh');
      await reloadPage(app, 'localStorage.removeItem("tavro.language")');
      await sigterm(app, pid);
      ({ app, pid } = await started());
      assert.equal(await app.execute("return document.querySelector('.ask-field__text').value;"), 'Neu angefangen');
    } finally {
      await app.end().catch(() => {});
    }
  });

  test('one byte flipped: the last good state is offered and restored (German); the bar does not say it is ready', async () => {
    const { app, pid } = await started();
    try {
      await retype(app, 'Stand eins');
      assert.ok(await storedWhen(app, 'Stand eins'));
      await type(app, '.ask-field__text', ' und zwei');
      assert.ok(await storedWhen(app, 'Stand eins und zwei'));
      const good = await readFile(FILE);
      const damaged = Buffer.from(good);
      damaged[Math.floor(damaged.length / 2)] ^= 0x01;
      await writeFile(FILE, damaged);

      // The bar, started afresh on the damaged file, says what is so, never "Ready".
      await app.useWindow('bar');
      await reloadPage(app);
      await app.invoke('activate_bar');
      const status = await waitFor(
        app,
        "const note = document.querySelector('.island__status')?.textContent ?? '';" +
          'return note !== "" && !/^(Lädt …|Loading …)$/.test(note) ? note : null;',
        { what: "the bar's status" },
      );
      assert.doesNotMatch(status, /^(Bereit|Ready)$/);
      await app.useWindow('workspace');

      await reloadPage(app, 'localStorage.setItem("tavro.language", "de")');
      const alert = await waitFor(
        app,
        "return document.querySelector('[data-testid=load-state][role=alert]')?.textContent;",
        { what: 'the reason the workspace cannot be read' },
      );
      assert.match(alert, /Der Entwurf konnte nicht authentifiziert werden\./);
      await waitFor(app, "return document.querySelector('[data-testid=restore-previous]') !== null;", {
        what: 'the last good state offered',
      });
      assert.match(
        await app.execute("return document.querySelector('[data-testid=way-on]').textContent;"),
        /Tavro hat auch den Stand vor der letzten Speicherung aufbewahrt/,
      );
      await screenshot(app, 'store-damaged-previous-offered');
      await clickText(app, ['Letzten guten Stand wiederherstellen']);
      const kept = await keptPath(app);
      assert.match(basename(kept), /^workspace-damaged-/);
      assert.ok((await readFile(kept)).equals(damaged), 'the damaged file kept byte for byte');
      // The state before the newest save: "Stand eins", or a later one typed on the way to the
      // newest, never the newest itself.
      const restored = await waitFor(app, "return document.querySelector('.ask-field__text')?.value;", {
        what: 'the restored state',
      });
      assert.ok(
        restored.startsWith('Stand eins') && 'Stand eins und zwei'.startsWith(restored) && restored !== 'Stand eins und zwei',
        restored,
      );
      assert.equal((await storedWhen(app, restored))?.draftPrompt, restored);
      assert.match(
        await waitFor(app, "return document.querySelector('.toast')?.textContent;", { what: 'the notice' }),
        /Der letzte gute Stand wurde wiederhergestellt\./,
      );
      await screenshot(app, 'store-previous-restored');
      await reloadPage(app, 'localStorage.removeItem("tavro.language")');
      await sigterm(app, pid);
    } finally {
      await app.end().catch(() => {});
    }
  });

  test('a folder in the store\'s place is named as such, not as a file too large, and can be set aside', async () => {
    const { app, pid } = await started();
    try {
      await rm(FILE);
      await mkdir(join(FILE, 'inner'), { recursive: true });
      await writeFile(join(FILE, 'inner', 'note.txt'), 'kept');
      await reloadPage(app, 'localStorage.setItem("tavro.language", "en")');
      const alert = await waitFor(
        app,
        "return document.querySelector('[data-testid=load-state][role=alert]')?.textContent;",
        { what: 'the reason the workspace cannot be read' },
      );
      assert.match(alert, /Where the stored file belongs there is a folder or something else that is not a file\./);
      assert.doesNotMatch(alert, /too large/);
      await clickText(app, ['Start afresh']);
      const kept = await keptPath(app);
      assert.equal(await readFile(join(kept, 'inner', 'note.txt'), 'utf8'), 'kept');
      await retype(app, 'Ohne Ordner');
      assert.equal((await storedWhen(app, 'Ohne Ordner'))?.draftPrompt, 'Ohne Ordner');
      assert.ok((await stat(FILE)).isFile());
      await reloadPage(app, 'localStorage.removeItem("tavro.language")');
      await sigterm(app, pid);
    } finally {
      await app.end().catch(() => {});
    }
  });
});
