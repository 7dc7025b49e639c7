// Files dragged from a file manager onto the workspace, through the program's own drop path
// (the native drop grant, `read_dropped_files` and the page's import in the document worker):
// a refused Word or Excel file says why, a picture no decoder reads is refused by its name, and
// a UTF-16 text file as Windows editors save it becomes a source.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, realpathSync, rmSync, writeFileSync, copyFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { reloadPage, screenshot, skipIntroductionIfShown, storedWorkspace, waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import { dragFromSourceOntoWorkspace, findWindow, waitFor as waitUntil, xdotool } from './x11.mjs';

const withWindowManager = process.env.TAVRO_WINDOW_MANAGER === 'openbox';
const FIXTURES = join(import.meta.dirname, '..', '..', 'web', 'src', 'documents', 'testing', 'fixtures');

const shownError = (app) =>
  app.execute("return document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';");

describe('files dropped on the workspace', { skip: !withWindowManager && 'needs a window manager' }, () => {
  let app;
  let folder;

  before(async () => {
    folder = realpathSync(mkdtempSync(join(tmpdir(), 'tavro-dropped-')));
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await reloadPage(app, 'localStorage.setItem("tavro.language", "en")');
    await skipIntroductionIfShown(app);
    await xdotool('windowmove', await findWindow('Tavro — (Arbeitsbereich|Workspace)'), 200, 100);
  });

  after(async () => {
    await app?.end();
    rmSync(folder, { recursive: true, force: true });
  });

  /** Drags the file from a stand-in file manager onto the page until `arrived` answers. */
  async function drop(file, arrived) {
    const source = spawn(join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'), ['0', '600', file], {
      stdio: 'ignore',
    });
    try {
      await findWindow('tavro-drag-source');
      // A drag a busy machine lost is tried once more.
      for (let attempt = 1; ; attempt += 1) {
        await dragFromSourceOntoWorkspace();
        try {
          return await waitFor(app, arrived, { what: `the drop of ${file}`, timeoutMs: 8_000 });
        } catch (error) {
          if (attempt === 2) throw error;
        }
      }
    } finally {
      const ended = new Promise((resolve) => source.once('exit', resolve));
      source.kill();
      await ended;
    }
  }

  const errorBecomes = (text) =>
    `return document.querySelector('.toast[role="alert"] span')?.textContent === ${JSON.stringify(text)};`;

  test('a refused Word or Excel file says why', async () => {
    for (const name of ['verschachtelt.docx', 'breit.xlsx']) copyFileSync(join(FIXTURES, name), join(folder, name));

    await drop(join(folder, 'verschachtelt.docx'), errorBecomes('Nested Word lists are not supported in this version.'));
    await screenshot(app, 'dropped-nested-word-list');
    await drop(join(folder, 'breit.xlsx'), errorBecomes('A cell or merge range exceeds the local table limit.'));
    await screenshot(app, 'dropped-wide-sheet');
  });

  test('a picture no decoder reads is refused by its name and nothing is stored', async () => {
    // A PNG that declares 100,000 × 100,000 pixels in a few bytes.
    const png = Buffer.alloc(64);
    Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex').copy(png);
    png.writeUInt32BE(100_000, 16);
    png.writeUInt32BE(100_000, 20);
    writeFileSync(join(folder, 'riesig.png'), png);
    await drop(join(folder, 'riesig.png'), errorBecomes('"riesig.png": Invalid or oversized OCR image.'));

    // A photo cut off after its first bytes, as an interrupted copy leaves it.
    const jpeg = await app.executeAsync(
      'const done = arguments[0]; const canvas = document.createElement("canvas");' +
        'canvas.width = 320; canvas.height = 200; const c = canvas.getContext("2d");' +
        'c.fillStyle = "#c33"; c.fillRect(0, 0, 320, 200); c.fillStyle = "#fff"; c.fillText("Tafel", 20, 40);' +
        'canvas.toBlob((b) => b.arrayBuffer().then((a) => done(btoa(String.fromCharCode(...new Uint8Array(a))))), "image/jpeg", 0.9);',
    );
    const whole = Buffer.from(jpeg, 'base64');
    writeFileSync(join(folder, 'abgeschnitten.jpg'), whole.subarray(0, Math.floor(whole.length / 3)));
    await drop(join(folder, 'abgeschnitten.jpg'), errorBecomes('"abgeschnitten.jpg": Invalid or oversized OCR image.'));
    await screenshot(app, 'dropped-unreadable-picture');

    const stored = await storedWorkspace(app);
    assert.ok(!(stored?.sources ?? []).some((s) => s.context.kind === 'snapshot'), 'no picture was stored');
  });

  test('a UTF-16 text file with its byte-order mark becomes a source', async () => {
    const text = 'Zellatmung: Glukose → ATP 🔋\r\nMitochondrien sind die Kraftwerke der Zelle.';
    writeFileSync(join(folder, 'notizen.txt'), Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]));
    await drop(
      join(folder, 'notizen.txt'),
      "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'notizen.txt');",
    );
    assert.equal(await shownError(app), '');
    // The autosave writes the new source a moment later.
    const source = await waitUntil(
      async () => (await storedWorkspace(app))?.sources.find((s) => s.context.name === 'notizen.txt'),
      { what: 'the saved UTF-16 source', timeoutMs: 20_000, pollMs: 200 },
    );
    assert.equal(source.context.text, text.replace('\r\n', '\n'));
    await screenshot(app, 'dropped-utf16-text');
  });
});
