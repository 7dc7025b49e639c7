// Saving results in the real program: the page's file names pass the native save's name rule,
// and a student who converted a Word file saves the result through the save dialog (the notice
// names the file chosen there), changes the original on disk, saves over it again and is offered
// a copy named with "-Tavro" instead. A long title in a script of three bytes per character still
// leaves room for the copy's name.
// The GTK file dialogs are answered with xdotool, as a student would answer them.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { appendFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { click, screenshot, skipIntroductionIfShown, type, waitFor } from './page-actions.mjs';
import { dialog, exists, gone, SAVE_DIALOG, saveAs } from './save-dialog.mjs';
import { DesktopSession } from './webdriver.mjs';
import { screenshot as screenShot, sleep, waitFor as waitUntil, xdotool } from './x11.mjs';

const FIXTURES = join(import.meta.dirname, '..', '..', 'web', 'src', 'documents', 'testing', 'fixtures');
const FIXTURE = join(FIXTURES, 'lernzettel.docx');
const OPEN_DIALOG = '(Kontext für Tavro auswählen|Choose context for Tavro)';
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const SAVE_WORD = '.result-save button[data-format="docx"].button-primary';

// Clicks the enabled button with one of the labels (German or English).
function clickButton(app, labels) {
  return waitFor(
    app,
    'const button = [...document.querySelectorAll("button")].find(' +
      `(b) => ${JSON.stringify(labels)}.includes(b.textContent.trim()) && !b.disabled);` +
      'if (!button) return false; button.click(); return true;',
    { what: `the button ${labels[0]}` },
  );
}

function isOurWordFile(path) {
  const bytes = readFileSync(path);
  const zip = bytes.subarray(0, 2).toString('latin1') === 'PK';
  return zip && bytes.includes(Buffer.from('word/document.xml'));
}

describe('result files', () => {
  let app;
  let folder;

  before(async () => {
    // Earlier test files share this HOME and may have stored a draft of their own.
    rmSync(join(DATA, 'workspace.enc'), { force: true });
    folder = realpathSync(mkdtempSync(join(tmpdir(), 'tavro-results-')));
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await skipIntroductionIfShown(app);
  });

  after(async () => {
    await app?.end();
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  test('result file names pass the native save name rule', async () => {
    const titles = [
      'a'.repeat(200),
      '////',
      '漢'.repeat(70),
      '.NET',
      `${'a'.repeat(79)}👍b`,
      `${'a'.repeat(79)}👩‍🔬b`,
      'Kapitel 3: Zellen/Gewebe?',
      `${'Protokoll '.repeat(30)}\u202egpj.exe`,
    ];
    // The names the page gives and the names the worker offers, both for every title.
    const names = await app.executeAsync(
      'const [titles, done] = arguments;' +
        "import('/assets/documents-export.js')" +
        '.then((m) => done(titles.flatMap((title) =>' +
        "  [m.resultFileName(title, 'pdf'), m.exportFileName(title, 'pdf')])))" +
        '.catch((e) => done(String(e)));',
      [titles],
    );
    assert.ok(Array.isArray(names), String(names));
    // Neither keeps an invisible format character such as the right-to-left override.
    for (const name of names) assert.doesNotMatch(name, /(?![\u200c\u200d])\p{Cf}/u, name);
    // With a token that cannot be checked, save_export stops before its dialog: a name it
    // accepts comes back refused for the token, a name it refuses for the name.
    const refusal = async (name) =>
      (await app.invoke('save_export', { name, bytes: 'QQ==', expectedOrigin: 'kein-token' }))
        .rejected?.code;
    for (const name of names) {
      assert.ok(
        ['SOURCE_ORIGIN_INVALID', 'KEYCHAIN_UNAVAILABLE'].includes(await refusal(name)),
        `save_export accepts the name ${name}`,
      );
    }
    assert.equal(await refusal(`${'漢'.repeat(60)}.pdf`), 'EXPORT_NAME', 'the rule is the byte limit');
  });

  test('a converted Word file is saved, and over a changed original a copy is offered', async () => {
    const original = join(folder, 'lernzettel.docx');
    copyFileSync(FIXTURE, original);

    await click(app, '.ask-field__actions > button.button-quiet');
    const picker = await dialog(OPEN_DIALOG, 'file');
    await xdotool('key', '--clearmodifiers', 'ctrl+l');
    await sleep(200);
    await xdotool('type', '--delay', '20', original);
    await sleep(500);
    await screenShot('result-files-00-open-dialog');
    // As in the save dialog, a first Return may only take the offered completion.
    for (let i = 0; i < 3 && (await exists(picker)); ++i) {
      await xdotool('key', 'Return');
      await sleep(800);
    }
    await waitFor(
      app,
      "return [...document.querySelectorAll('.source-chip__name')]" +
        ".some((n) => n.textContent === 'lernzettel.docx');",
      { what: 'the Word file as a source', timeoutMs: 30_000 },
    );

    await type(app, '.ask-field__text', 'Konvertiere das in Word\uE007');
    await waitFor(app, `return document.querySelector('${SAVE_WORD}');`, {
      what: 'the save buttons of the converted result',
      timeoutMs: 60_000,
    });
    await waitFor(app, "return !document.querySelector('[data-run-active]');", { what: 'the run ending' });
    await screenshot(app, 'result-files-01-result');

    // First save: a new file next to the original.
    await click(app, SAVE_WORD);
    let save = await dialog(SAVE_DIALOG, 'save');
    await screenShot('result-files-02-save-dialog');
    const first = join(folder, 'Ergebnis.docx');
    await saveAs(save, first);
    await gone(save);
    await waitUntil(() => existsSync(first), { what: 'the saved result' });
    assert.ok(isOurWordFile(first), 'the saved file is the Word result');
    // The notice names the file the student chose in the dialog, not the one offered.
    const notice = await waitFor(app, "return document.querySelector('.toast span')?.textContent;", {
      what: 'the saved notice',
    });
    assert.match(notice, /^(Gespeichert|Saved): Ergebnis\.docx$/);
    await screenshot(app, 'result-files-02-saved-notice');

    // The original changes on disk; saving over it is refused and a copy is offered.
    const before = readFileSync(original);
    await appendFile(original, Buffer.from('geändert'));
    const changed = readFileSync(original);
    assert.notDeepEqual(changed, before);
    await click(app, SAVE_WORD);
    save = await dialog(SAVE_DIALOG, 'save');
    await saveAs(save, original);
    await gone(save);
    const title = await waitFor(
      app,
      "return document.querySelector('dialog.save-conflict[open] h2')?.textContent;",
      { what: 'the conflict dialog' },
    );
    assert.match(title, /^(Originaldatei wurde verändert|The original file was changed)$/);
    assert.deepEqual(readFileSync(original), changed, 'the changed original is untouched');
    await screenshot(app, 'result-files-03-conflict');

    await click(app, 'dialog.save-conflict .button-primary');
    save = await dialog(SAVE_DIALOG, 'save');
    await screenShot('result-files-04-copy-dialog');
    await saveAs(save, folder, { keepName: true });
    await gone(save);
    const copy = join(folder, 'lernzettel-Tavro.docx');
    await waitUntil(() => existsSync(copy), { what: 'the copy named with -Tavro' });
    assert.ok(isOurWordFile(copy));
    await waitFor(app, "return !document.querySelector('dialog.save-conflict');", {
      what: 'the dialog closed',
    });
    assert.match(
      await app.execute("return document.querySelector('.toast span')?.textContent;"),
      /^(Gespeichert|Saved): lernzettel-Tavro\.docx$/,
    );
    await screenshot(app, 'result-files-05-copy-saved');
    assert.deepEqual(readFileSync(original), changed);
  });

  test('a copy of a result with a long Chinese title is saved over a changed original', async () => {
    // The converted result of the test before, its original changed on disk: retitled
    // with 300 characters (the field keeps its limit of 240).
    const original = join(folder, 'lernzettel.docx');
    await appendFile(original, Buffer.from('noch einmal'));
    await clickButton(app, ['Bearbeiten', 'Edit']);
    await waitFor(app, "return document.querySelector('#editor-title-field') !== null;", {
      what: 'the editor',
    });
    await type(app, '#editor-title-field', `\uE009a\uE009${'学习笔记'.repeat(75)}\uE004`);
    await waitFor(
      app,
      "return document.querySelector('#editor-title-field').value.length === 240;",
      { what: 'the long title' },
    );
    await clickButton(app, ['Fertig', 'Done']);
    await waitFor(app, `return document.querySelector('${SAVE_WORD}');`, {
      what: 'the save buttons',
    });

    const before = readFileSync(original);
    await click(app, SAVE_WORD);
    let save = await dialog(SAVE_DIALOG, 'save');
    await saveAs(save, original);
    await gone(save);
    await waitFor(app, "return document.querySelector('dialog.save-conflict[open]') !== null;", {
      what: 'the conflict dialog',
    });
    assert.deepEqual(readFileSync(original), before, 'the changed original is untouched');
    await click(app, 'dialog.save-conflict .button-primary');
    save = await dialog(SAVE_DIALOG, 'save for the copy');
    await saveAs(save, folder, { keepName: true });
    await gone(save);
    const copy = await waitUntil(
      () => readdirSync(folder).find((name) => name.startsWith('学习') && name.endsWith('-Tavro.docx')),
      { what: 'the copy of the long title' },
    );
    assert.ok(Buffer.byteLength(copy) <= 180, copy);
    assert.ok(isOurWordFile(join(folder, copy)));
    await waitFor(app, "return !document.querySelector('dialog.save-conflict');", {
      what: 'the dialog closed',
    });
    await screenshot(app, 'result-files-06-long-title-copy-saved');
  });
});
