// Files dragged from a file manager onto the workspace, through the program's own drop path
// (the native drop grant, `read_dropped_files` and the page's import in the document worker):
// every refused file is named with its reason in one notice while the good files of the same
// drop arrive, a picture too large or cut off says so by its name, a UTF-16 text file as
// Windows editors save it becomes a source; a link that leads nowhere, a thirteenth file, a
// name with a right-to-left override and a copy of a source are each named with a true reason;
// a file of such a name is added under its true name, in its chip and in every exported result
// that lists it; a drop of thirty files names a few of those left out and asks nothing
// impossible; and the sources a finished result left unattached stay in view, count toward the
// limit in its notice and can be removed to make room, which the notice never covers. The drop
// overlay goes whenever a drag ends without a drop: called off, or its source gone while it
// drags or at the release.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';

import { click, pageExport, reloadPage, screenshot, skipIntroductionIfShown, storedWorkspace, type, waitFor } from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';
import { dragFromSourceOntoWorkspace, findWindow, waitFor as waitUntil, xdotool } from './x11.mjs';

const { PDFDocument, StandardFonts } = createRequire(new URL('../../web/package.json', import.meta.url))('pdf-lib');
const withWindowManager = process.env.TAVRO_WINDOW_MANAGER === 'openbox';
const hasTool = (tool) => spawnSync('sh', ['-c', `command -v ${tool}`]).status === 0;
const hasReaders = hasTool('pdftotext') && hasTool('soffice');
/** Direction controls: embeddings, overrides, isolates and the invisible marks. */
const DIRECTION_CONTROL = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/;
const FIXTURES = join(import.meta.dirname, '..', '..', 'web', 'src', 'documents', 'testing', 'fixtures');

const shownError = (app) =>
  app.execute("return document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';");
/** A file name as notices quote it: isolated (U+2068 … U+2069) from the sentence around it. */
const q = (name) => `"\u2068${name}\u2069"`;


/**
 * A password-protected Word file as Office writes it: an OLE compound file (version 3, 512-byte
 * sectors) holding the streams EncryptionInfo and EncryptedPackage, 4,096 bytes each.
 */
function encryptedOfficeFile() {
  const sector = (n) => 512 * (n + 1);
  const file = Buffer.alloc(sector(18));
  Buffer.from('d0cf11e0a1b11ae1', 'hex').copy(file, 0);
  file.writeUInt16LE(0x3e, 24);
  file.writeUInt16LE(3, 26);
  file.writeUInt16LE(0xfffe, 28);
  file.writeUInt16LE(9, 30);
  file.writeUInt16LE(6, 32);
  file.writeUInt32LE(1, 44); // FAT sectors
  file.writeUInt32LE(1, 48); // first directory sector
  file.writeUInt32LE(4096, 56); // mini stream cut-off
  file.writeUInt32LE(0xfffffffe, 60); // no mini FAT
  file.writeUInt32LE(0xfffffffe, 68); // no DIFAT sectors
  for (let i = 0; i < 109; i += 1) file.writeUInt32LE(i === 0 ? 0 : 0xffffffff, 76 + 4 * i);
  // FAT: itself, the directory, then two chains of 8 sectors.
  const fat = [0xfffffffd, 0xfffffffe];
  for (let n = 2; n < 18; n += 1) fat.push(n === 9 || n === 17 ? 0xfffffffe : n + 1);
  for (let i = 0; i < 128; i += 1) file.writeUInt32LE(fat[i] ?? 0xffffffff, sector(0) + 4 * i);
  const entry = (index, name, type, { child = -1, right = -1, start = 0xfffffffe, size = 0 } = {}) => {
    const at = sector(1) + 128 * index;
    file.write(name, at, 'utf16le');
    file.writeUInt16LE((name.length + 1) * 2, at + 64);
    file[at + 66] = type;
    file[at + 67] = 1;
    file.writeUInt32LE(0xffffffff, at + 68);
    file.writeUInt32LE(right >>> 0, at + 72);
    file.writeUInt32LE(child >>> 0, at + 76);
    file.writeUInt32LE(start, at + 116);
    file.writeUInt32LE(size, at + 120);
  };
  entry(0, 'Root Entry', 5, { child: 1 });
  entry(1, 'EncryptionInfo', 2, { right: 2, start: 10, size: 4096 });
  entry(2, 'EncryptedPackage', 2, { start: 2, size: 4096 });
  for (let n = 2; n < 18; n += 1) file.fill(n * 7, sector(n), sector(n + 1));
  return file;
}

/** A valid grey PNG of the given size; its rows of zeros compress to almost nothing. */
function greyPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth; colour type 0 (grey)
  return Buffer.concat([
    Buffer.from('89504e470d0a1a0a', 'hex'),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.alloc((width + 1) * height))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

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

  /** Drags the files from a stand-in file manager onto the page until `arrived` answers. */
  async function drop(files, arrived) {
    const list = [files].flat();
    const source = spawn(join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'), ['0', '600', ...list], {
      stdio: 'ignore',
    });
    try {
      await findWindow('tavro-drag-source');
      // A drag a busy machine lost is tried once more; a drop of many files is given the time
      // to read them all first, so that it is never dropped twice.
      for (let attempt = 1; ; attempt += 1) {
        await dragFromSourceOntoWorkspace();
        try {
          return await waitFor(app, arrived, {
            what: `the drop of ${list.join(', ')}`,
            timeoutMs: 8_000 + 2_000 * list.length,
          });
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

  /** The toast is in the window and covers none of the chips' buttons. */
  async function toastKeepsOffChips(what) {
    const place =
      "const toast = document.querySelector('.toast')?.getBoundingClientRect();" +
      'if (!toast) return null;' +
      'const meets = (r) => r.left < toast.right && r.right > toast.left && r.top < toast.bottom && r.bottom > toast.top;' +
      "const buttons = [...document.querySelectorAll('.source-chip__remove, .source-chip__attach')];" +
      'return { toast: [toast.top, toast.bottom], window: window.innerHeight, buttons: buttons.length,' +
      "  covered: buttons.filter((b) => meets(b.getBoundingClientRect())).map((b) => b.getAttribute('aria-label')) };";
    try {
      await waitFor(app, `const p = (() => { ${place} })(); return p && p.covered.length === 0;`, { what, timeoutMs: 3_000 });
    } catch {
      // Said with what the toast covers.
    }
    const found = await app.execute(place);
    assert.ok(found, `${what}: a toast is shown`);
    assert.deepEqual(found.covered, [], `${what}: the toast at ${found.toast} covers chip buttons`);
    assert.ok(found.toast[0] >= 0 && found.toast[1] <= found.window, `${what}: the toast is in the window`);
    return found;
  }

  /**
   * A result citing the source of that name, exported by the page as PDF, Word, Markdown, XLSX
   * and CSV: the files that list sources list it under its true name, and no file prints a
   * direction control.
   */
  async function exportsListTrueName(reversed) {
    const source = await waitUntil(
      async () => (await storedWorkspace(app))?.sources.find((s) => s.context.name === reversed),
      { what: 'the stored source of the reversed name', timeoutMs: 20_000, pollMs: 200 },
    );
    const now = new Date().toISOString();
    const result = {
      id: '7d7c6a52-4f0e-4c55-9a55-2b8f0b2a0c11',
      title: 'Zellteilung',
      blocks: [
        { type: 'paragraph', text: 'Die Mitose teilt den Zellkern [S1].' },
        { type: 'table', headers: ['Phase', 'Dauer'], rows: [['Mitose', '1 h']] },
      ],
      // As the assistant cites a source: its marker and the name it was given.
      sourceRefs: [
        {
          contextId: source.context.id,
          hash: source.context.hash,
          label: `S1 · ${reversed}`,
          quote: 'Bericht über die Zellteilung in der Mitose.',
        },
      ],
      createdAt: now,
      updatedAt: now,
    };
    const work = join(folder, 'exports');
    mkdirSync(work);
    const texts = {};
    for (const format of ['pdf', 'docx', 'md', 'xlsx', 'csv']) {
      const file = await pageExport(app, result, format);
      assert.equal(file.error, undefined, file.error);
      const path = join(work, `zellteilung.${format}`);
      writeFileSync(path, Buffer.from(file.bytes, 'base64'));
      texts[format] = path;
    }
    const pdf = spawnSync('pdftotext', [texts.pdf, '-'], { encoding: 'utf8' }).stdout;
    const office = spawnSync(
      'soffice',
      [
        `-env:UserInstallation=file://${join(work, 'office-profile')}`,
        '--headless',
        '--norestore',
        '--convert-to',
        'txt:Text (encoded):UTF8',
        '--outdir',
        join(work, 'office'),
        texts.docx,
      ],
      { encoding: 'utf8', timeout: 150_000 },
    );
    assert.equal(office.status, 0, office.stderr);
    const printed = {
      pdf,
      docx: readFileSync(join(work, 'office', 'zellteilung.txt'), 'utf8'),
      md: readFileSync(texts.md, 'utf8'),
    };
    for (const [format, text] of Object.entries(printed)) {
      assert.match(text, /Berichtfdp\.txt/, `${format}: the source listed under its true name\n${text}`);
      assert.doesNotMatch(text, DIRECTION_CONTROL, `${format}: no direction control is printed`);
    }
    // The table files carry no sources list, nor any direction control.
    assert.doesNotMatch(readFileSync(texts.csv, 'utf8'), DIRECTION_CONTROL);
    assert.doesNotMatch(readFileSync(texts.csv, 'utf8'), /Bericht/);
  }

  test('a refused Word or Excel file says why', async () => {
    for (const name of ['verschachtelt.docx', 'breit.xlsx']) copyFileSync(join(FIXTURES, name), join(folder, name));

    await drop(
      join(folder, 'verschachtelt.docx'),
      errorBecomes(`${q('verschachtelt.docx')}: Nested Word lists are not supported in this version.`),
    );
    await screenshot(app, 'dropped-nested-word-list');
    await drop(join(folder, 'breit.xlsx'), errorBecomes(`${q('breit.xlsx')}: A cell or merge range exceeds the local table limit.`));
    await screenshot(app, 'dropped-wide-sheet');
  });

  test('a picture too large to decode is refused by its name and size, and nothing is stored', async () => {
    // A PNG that declares 100,000 × 100,000 pixels in a few bytes.
    const png = Buffer.alloc(64);
    Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex').copy(png);
    png.writeUInt32BE(100_000, 16);
    png.writeUInt32BE(100_000, 20);
    writeFileSync(join(folder, 'riesig.png'), png);
    await drop(
      join(folder, 'riesig.png'),
      errorBecomes(
        `${q('riesig.png')} is too large at 100,000` +
          ' × 100,000 pixels (10,000 megapixels). Tavro takes pictures of up to ' +
          '50 megapixels and at most 16,384 pixels wide or high; scale it down and add it again.',
      ),
    );

    await screenshot(app, 'dropped-unreadable-picture');

    const stored = await storedWorkspace(app);
    assert.ok(!(stored?.sources ?? []).some((s) => s.context.kind === 'snapshot'), 'no picture was stored');
  });

  test('a drop of good and bad files takes every good one and names each refused one with its reason', async () => {
    const picture = (type) =>
      app.executeAsync(
        'const [type, done] = arguments; const canvas = document.createElement("canvas");' +
          'canvas.width = 640; canvas.height = 400; const c = canvas.getContext("2d");' +
          'c.fillStyle = "#36c"; c.fillRect(0, 0, 640, 400); c.fillStyle = "#fff"; c.font = "40px sans-serif";' +
          'c.fillText("Mitose", 40, 80); for (let i = 0; i < 4000; i += 1) { c.fillStyle = `hsl(${i % 360},70%,50%)`;' +
          'c.fillRect((i * 37) % 640, (i * 53) % 400, 3, 3); }' +
          'canvas.toBlob((b) => b.arrayBuffer().then((a) => { let s = ""; const u = new Uint8Array(a);' +
          'for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode(...u.subarray(i, i + 8192)); done(btoa(s)); }), type, 0.92);',
        [type],
      );
    const file = (name, bytes) => {
      writeFileSync(join(folder, name), bytes);
      return join(folder, name);
    };
    mkdirSync(join(folder, 'Skripte'));
    writeFileSync(join(folder, 'Skripte', 'innen.md'), '# Innen\n');
    const cases = [
      {
        what: 'a mixed drop',
        files: [
          file('gut.md', '# Zellzyklus\n\nInterphase, Mitose, Zytokinese.\n'),
          file('geheim.docx', encryptedOfficeFile()),
          file('excel.csv', Buffer.from('Straße;Größe\nMünchen;3\n', 'latin1')),
          // A PNG saved with the extension of a JPEG is still a picture.
          file('foto.jpg', Buffer.from(await picture('image/png'), 'base64')),
          join(folder, 'Skripte'),
        ],
        notice:
          `2 of 5 files added. ${q('Skripte')}: Folders aren't read. Drop the files inside it on Tavro instead. ` +
          `${q('geheim.docx')}: The file is password-protected. Save a copy without the password and add that. ` +
          `${q('excel.csv')}: The text file isn't saved as UTF-8 (but in an older encoding such as Windows-1252). ` +
          'Save it as UTF-8 and add it again.',
        arrived: ['gut.md', 'foto.jpg'],
      },
      {
        what: 'thirteen copies of one note',
        files: Array.from({ length: 13 }, (_, n) => file(`kopie-${String(n + 1).padStart(2, '0')}.txt`, 'Dieselbe Notiz.\n')),
        // One source; the copies are named as already there, the thirteenth as not read.
        notice:
          '1 of 13 files added. ' +
          Array.from({ length: 11 }, (_, n) => q(`kopie-${String(n + 2).padStart(2, '0')}.txt`)).join(', ') +
          `: The same content is already a source: ${q('kopie-01.txt')}. ` +
          `${q('kopie-13.txt')}: Tavro takes at most 12 files at once; this one was not read. Drop it on Tavro again afterwards.`,
        arrived: ['kopie-01.txt'],
      },
      {
        what: 'a huge picture beside a good file',
        files: [file('poster.png', greyPng(12_000, 9_000)), file('notiz.txt', 'Kurze Notiz.\n')],
        notice:
          `1 of 2 files added. ${q('poster.png')} is too large at 12,000 × 9,000 pixels (108 megapixels). Tavro takes ` +
          'pictures of up to 50 megapixels and at most 16,384 pixels wide or high; scale it down and add it again.',
        arrived: ['notiz.txt'],
      },
    ];
    for (const [index, c] of cases.entries()) {
      await drop(c.files, errorBecomes(c.notice));
      await screenshot(app, `dropped-table-${index + 1}`);
      const names = await app.execute(
        "return [...document.querySelectorAll('.source-chip__name')].map((n) => n.textContent);",
      );
      for (const name of c.arrived) assert.ok(names.includes(name), `${c.what}: ${name} arrived (${names})`);
      // What was refused was not stored.
      for (const name of ['geheim.docx', 'excel.csv', 'poster.png', 'kopie-02.txt'])
        assert.ok(!names.includes(name), `${c.what}: ${name} is not a source`);
    }
    const stored = await waitUntil(
      async () => {
        const workspace = await storedWorkspace(app);
        const names = (workspace?.sources ?? []).map((s) => s.context.name);
        return ['gut.md', 'foto.jpg', 'kopie-01.txt', 'notiz.txt'].every((n) => names.includes(n)) && workspace;
      },
      { what: 'the saved good files', timeoutMs: 20_000, pollMs: 200 },
    );
    assert.equal(stored.sources.find((s) => s.context.name === 'foto.jpg').context.kind, 'snapshot');
  });

  test('a photo cut off by an interrupted download is never stored as if whole', async () => {
    const jpeg = await app.executeAsync(
      'const done = arguments[0]; const canvas = document.createElement("canvas");' +
        'canvas.width = 800; canvas.height = 600; const c = canvas.getContext("2d");' +
        'for (let i = 0; i < 6000; i += 1) { c.fillStyle = `hsl(${i % 360},60%,50%)`; c.fillRect((i * 31) % 800, (i * 17) % 600, 9, 9); }' +
        'canvas.toBlob((b) => b.arrayBuffer().then((a) => { let s = ""; const u = new Uint8Array(a);' +
        'for (let i = 0; i < u.length; i += 8192) s += String.fromCharCode(...u.subarray(i, i + 8192)); done(btoa(s)); }), "image/jpeg", 0.92);',
    );
    const whole = Buffer.from(jpeg, 'base64');
    writeFileSync(join(folder, 'halb.jpg'), whole.subarray(0, Math.floor(whole.length / 2)));
    const incomplete = `${q('halb.jpg')} is incomplete`;
    // Kept with a warning that names it, or refused by its name: never taken without a word.
    await drop(
      join(folder, 'halb.jpg'),
      `return (document.querySelector('.toast[role="alert"] span')?.textContent ?? '').startsWith(${JSON.stringify(incomplete)});`,
    );
    await screenshot(app, 'dropped-cut-photo');
    const kept = await app.execute(
      "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'halb.jpg');",
    );
    if (kept) {
      const source = await waitUntil(
        async () => (await storedWorkspace(app))?.sources.find((s) => s.context.name === 'halb.jpg'),
        { what: 'the saved cut photo', timeoutMs: 20_000, pollMs: 200 },
      );
      assert.ok(source.warnings[0].startsWith(incomplete), source.warnings[0]);
    } else {
      const stored = await storedWorkspace(app);
      assert.ok(!(stored?.sources ?? []).some((s) => s.context.name === 'halb.jpg'), 'the cut photo was not stored');
    }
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

  test('a PDF of megabytes arrives and is saved byte for byte', async () => {
    // Megabytes that do not compress, so the reply, the reading and the save all take their
    // paths for large data.
    const document = await PDFDocument.create();
    const page = document.addPage([595, 842]);
    page.drawText('Photosynthese im Chloroplasten', { x: 50, y: 780, font: await document.embedFont(StandardFonts.Helvetica) });
    await document.attach(randomBytes(2_500_000), 'messreihe.bin', { mimeType: 'application/octet-stream' });
    const bytes = Buffer.from(await document.save());
    writeFileSync(join(folder, 'messreihe.pdf'), bytes);
    await drop(
      join(folder, 'messreihe.pdf'),
      "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'messreihe.pdf');",
    );
    assert.equal(await shownError(app), '');
    const source = await waitUntil(
      async () => (await storedWorkspace(app))?.sources.find((s) => s.context.name === 'messreihe.pdf'),
      { what: 'the saved PDF', timeoutMs: 30_000, pollMs: 300 },
    );
    assert.equal(source.pdf.encoding, 'base64');
    assert.ok(Buffer.from(source.pdf.data, 'base64').equals(bytes), 'the stored PDF is the dropped file');
    assert.match(source.context.text, /Photosynthese im Chloroplasten/);
  });

  test('every dropped file that is not added is named with a true reason', async () => {
    const file = (name, text) => {
      writeFileSync(join(folder, name), text);
      return join(folder, name);
    };
    const chips = () =>
      app.execute("return [...document.querySelectorAll('.source-chip__name')].map((n) => n.textContent);");
    const toastBecomes = (text) =>
      `return document.querySelector('.toast span')?.textContent === ${JSON.stringify(text)};`;
    // A clean start: every source is removed by its chip.
    await app.execute("document.querySelectorAll('.source-chip__remove').forEach((b) => b.click());");
    await waitFor(app, "return document.querySelectorAll('.source-chip__name').length === 0;", { what: 'no sources' });

    // A link into a stick that is no longer mounted: alone, and beside a good file.
    const gone =
      'The file is no longer there: it was moved, renamed or deleted, or the place it was stored ' +
      '(such as a USB stick) is no longer connected.';
    symlinkSync(join(folder, 'stick', 'Skript.pdf'), join(folder, 'Skript.pdf'));
    await drop(join(folder, 'Skript.pdf'), errorBecomes(`${q('Skript.pdf')}: ${gone}`));
    const zyklus = file('zyklus.md', '# Zellzyklus\n\nInterphase und Mitose.\n');
    symlinkSync(join(folder, 'stick', 'Folien.pdf'), join(folder, 'Folien.pdf'));
    await drop([join(folder, 'Folien.pdf'), zyklus], errorBecomes(`1 of 2 files added. ${q('Folien.pdf')}: ${gone}`));
    await screenshot(app, 'dropped-gone-link');
    assert.deepEqual(await chips(), ['zyklus.md']);

    // A name with a right-to-left override turns nothing after it around; empty files say so.
    const reversed = 'Bericht\u202Efdp.txt';
    await drop(
      [file(reversed, ''), file('leer.md', ''), file('mitose.md', '# Mitose\n')],
      errorBecomes(`1 of 3 files added. ${q('Berichtfdp.txt')}, ${q('leer.md')}: The file is empty.`),
    );
    await screenshot(app, 'dropped-reversed-name');
    assert.deepEqual(await chips(), ['zyklus.md', 'mitose.md']);

    // With content it is added under its true name, isolated from the text around it.
    writeFileSync(join(folder, reversed), 'Bericht über die Zellteilung in der Mitose.\n');
    await drop(
      join(folder, reversed),
      "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'Berichtfdp.txt');",
    );
    assert.equal(await shownError(app), '');
    assert.deepEqual(
      await app.execute(
        "const chip = [...document.querySelectorAll('.source-chip')].find((c) => c.textContent.includes('Bericht'));" +
          "const name = chip.querySelector('.source-chip__name');" +
          'return [name.tagName, getComputedStyle(name).unicodeBidi,' +
          "  chip.querySelector('.source-chip__remove').getAttribute('aria-label')];",
      ),
      ['BDI', 'isolate', 'Remove Berichtfdp.txt'],
    );
    await screenshot(app, 'dropped-reversed-name-added');
    if (hasReaders) await exportsListTrueName(reversed);
    assert.deepEqual(await chips(), ['zyklus.md', 'mitose.md', 'Berichtfdp.txt']);

    // A file already there, and a copy of it under another name, are named and not counted.
    await drop(
      [zyklus, file('kopie-zyklus.md', '# Zellzyklus\n\nInterphase und Mitose.\n'), file('meiose.md', '# Meiose\n')],
      toastBecomes(
        `1 of 3 files added. ${q('zyklus.md')}: The file is already a source. ` +
          `${q('kopie-zyklus.md')}: The same content is already a source: ${q('zyklus.md')}.`,
      ),
    );
    await screenshot(app, 'dropped-copies');
    assert.deepEqual(await chips(), ['zyklus.md', 'mitose.md', 'Berichtfdp.txt', 'meiose.md']);

    // Thirteen new files: the twelve that fit fill every place, the last one is named, with
    // advice that works now that every place is taken, and following it brings the file in.
    await app.execute("document.querySelectorAll('.source-chip__remove').forEach((b) => b.click());");
    const parts = Array.from({ length: 13 }, (_, n) => file(`teil-${String(n + 1).padStart(2, '0')}.md`, `# Teil ${n + 1}\n`));
    await drop(
      parts,
      errorBecomes(
        `12 of 13 files added. ${q('teil-13.md')}: Tavro takes at most 12 files at once; this one was not read. ` +
          'All 12 places for sources are taken: remove one source first, then drop the file on Tavro again.',
      ),
    );
    await screenshot(app, 'dropped-thirteen');
    assert.equal((await chips()).length, 12);
    assert.ok(!(await chips()).includes('teil-13.md'));
    await app.execute("document.querySelector('.source-chip__remove').click();");
    await drop(parts[12], "return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === 'teil-13.md');");
    assert.equal(await shownError(app), '');

    // Thirty files on an empty workspace: of the eighteen left out three are named and the rest
    // counted, and since they could never all be sources, the advice says how many fit rather
    // than how many to remove. The notice covers none of the chips.
    await app.execute("document.querySelectorAll('.source-chip__remove').forEach((b) => b.click());");
    await waitFor(app, "return document.querySelectorAll('.source-chip__name').length === 0;", { what: 'no sources' });
    const stack = Array.from({ length: 30 }, (_, n) => file(`stapel-${String(n + 1).padStart(2, '0')}.md`, `# Stapel ${n + 1}\n`));
    const thirty =
      `12 of 30 files added. ${q('stapel-13.md')}, ${q('stapel-14.md')}, ${q('stapel-15.md')} … and 15 more: ` +
      'Tavro takes at most 12 files at once; these were not read. At most 12 sources fit in Tavro, and all places ' +
      'are taken: remove what you no longer need, then drop the files you need most on Tavro again.';
    await drop(stack, errorBecomes(thirty));
    assert.ok(thirty.length < 320, `the notice has ${thirty.length} characters`);
    assert.equal((await chips()).length, 12);
    await toastKeepsOffChips('the notice of thirty files');
    await screenshot(app, 'dropped-thirty');
  });


  test('sources a result left unattached stay visible and removable, and the limit counts them', async () => {
    const chips = (selector) =>
      app.execute(`return [...document.querySelectorAll(${JSON.stringify(selector)})].map((n) => n.textContent);`);
    const attached = () => chips('.ask-field .source-chip__name');
    const notAttached = () => chips('.ask-field .source-chip__stored-name');
    const note = (name, text) => {
      writeFileSync(join(folder, name), text);
      return join(folder, name);
    };

    // From a workspace without sources: every stored one has a chip to remove it by.
    while (await app.execute("return document.querySelector('.ask-field .source-chip__remove') !== null;"))
      await click(app, '.ask-field .source-chip__remove');
    await waitUntil(async () => (await storedWorkspace(app))?.sources.length === 0, {
      what: 'no sources stored',
      timeoutMs: 20_000,
      pollMs: 200,
    });

    const topics = ['Zellkern', 'Ribosomen', 'Golgi-Apparat', 'Lysosomen', 'Zellmembran'];
    await drop(
      topics.map((topic, n) => note(`thema-${n + 1}.txt`, `${topic}: ein Teil der Zelle.\n`)),
      "return document.querySelectorAll('.ask-field .source-chip__name').length === 5;",
    );
    // A local conversion to PDF finishes without AI and leaves its sources unattached.
    await type(app, '.ask-field__text', 'Make it a PDF\uE007');
    await waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "return document.querySelector('.result-document .doc-title') !== null;",
      { what: 'the converted result', timeoutMs: 60_000 },
    );
    await waitFor(
      app,
      "const button = [...document.querySelectorAll('.top-bar button')].find((b) => b.textContent === 'New chat');" +
        'if (!button || button.disabled) return false; button.click(); return true;',
      { what: 'the way back home' },
    );
    await waitFor(app, "return document.querySelectorAll('.ask-field .source-chip--detached').length === 5;", {
      what: 'the unattached sources',
    });
    assert.deepEqual(await attached(), []);
    assert.deepEqual(await notAttached(), ['thema-1.txt', 'thema-2.txt', 'thema-3.txt', 'thema-4.txt', 'thema-5.txt']);
    assert.equal(await app.execute("return document.querySelector('#ask-field-detached')?.textContent;"), 'Not attached');
    await screenshot(app, 'dropped-limit-1-not-attached');

    // Eight more files: seven fit beside the five stored ones, the eighth is refused with the count.
    const limit =
      'Tavro can work with up to 12 sources. Remove one first. 5 of your sources are stored but not attached.';
    await drop(
      Array.from({ length: 8 }, (_, n) => note(`blatt-${n + 1}.txt`, `Arbeitsblatt ${n + 1} zur Zelle.\n`)),
      `return (document.querySelector('.toast[role="alert"] span')?.textContent ?? '').includes(${JSON.stringify(limit)});`,
    );
    assert.match(await shownError(app), /blatt-8\.txt/);
    assert.equal((await attached()).length, 7);
    assert.equal((await notAttached()).length, 5);
    // The notice tells the student to remove a source: it covers no chip's button.
    const shown = await toastKeepsOffChips('the limit notice');
    assert.equal(shown.buttons, 7 + 2 * 5);
    await screenshot(app, 'dropped-limit-2-notice');

    // Removing one that is not attached makes room for a new file.
    await click(app, '.ask-field .source-chip--detached .source-chip__remove');
    await waitFor(app, "return document.querySelectorAll('.ask-field .source-chip--detached').length === 4;", {
      what: 'the removed source gone',
    });
    await drop(
      note('neu.txt', 'Mitochondrien: die Kraftwerke der Zelle.\n'),
      "return [...document.querySelectorAll('.ask-field .source-chip__name')].some((n) => n.textContent === 'neu.txt');",
    );
    assert.equal(await shownError(app), '');

    // One that is not attached goes with the next request again.
    await click(app, '.ask-field .source-chip--detached .source-chip__attach');
    await waitFor(
      app,
      "return [...document.querySelectorAll('.ask-field .source-chip__name')].some((n) => n.textContent === 'thema-2.txt');",
      { what: 'the source attached again' },
    );
    assert.deepEqual(await notAttached(), ['thema-3.txt', 'thema-4.txt', 'thema-5.txt']);
    await screenshot(app, 'dropped-limit-3-removed-and-added');

    const stored = await waitUntil(
      async () => {
        const workspace = await storedWorkspace(app);
        const names = (workspace?.sources ?? []).map((s) => s.context.name);
        return names.includes('neu.txt') && workspace.sources.find((s) => s.context.name === 'thema-2.txt')?.context.selected && workspace;
      },
      { what: 'the saved sources', timeoutMs: 20_000, pollMs: 200 },
    );
    const names = stored.sources.map((s) => s.context.name);
    assert.equal(names.length, 12);
    assert.ok(!names.includes('thema-1.txt'), 'the removed source is gone from the store');
    assert.ok(!names.includes('blatt-8.txt'), 'the refused file was not stored');
  });

  test('the drop overlay goes when a drag ends without a drop, however it ends', async () => {
    const file = join(folder, 'ueberblick.txt');
    writeFileSync(file, 'Zellteilung im Überblick');
    const overlayShown = () => app.execute("return document.querySelector('.drop-overlay') !== null;");
    const endings = {
      // The source gives up: the drag is called off over the page.
      'called off': async () => {
        await xdotool('key', 'Escape');
        await xdotool('mouseup', 1);
      },
      // The source goes away while it drags, and with it the end of the drag.
      'source gone while dragging': async (source) => {
        source.kill('SIGKILL');
        await xdotool('mouseup', 1);
      },
      // The source goes away right at the release, before it hands anything over (held still
      // first, so that it cannot finish the drop in the moment before it goes).
      'source gone at the release': async (source) => {
        source.kill('SIGSTOP');
        await xdotool('mouseup', 1);
        source.kill('SIGKILL');
      },
    };
    for (const [ending, end] of Object.entries(endings)) {
      const source = spawn(join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'), ['0', '600', file], {
        stdio: 'ignore',
      });
      const exited = new Promise((resolve) => source.once('exit', resolve));
      try {
        await findWindow('tavro-drag-source');
        for (let attempt = 1; ; attempt += 1) {
          await xdotool('mousemove', 60, 660);
          await xdotool('mousedown', 1);
          for (const [x, y] of [[80, 640], [150, 560], [300, 400], [500, 300], [600, 320]]) {
            await xdotool('mousemove', x, y);
            await new Promise((resolve) => setTimeout(resolve, 150));
          }
          try {
            await waitFor(app, 'return document.querySelector(".drop-overlay") !== null;', {
              what: `the overlay during the drag (${ending})`,
              timeoutMs: 5_000,
            });
            break;
          } catch (error) {
            // A drag a busy machine lost is tried once more.
            await xdotool('mouseup', 1);
            if (attempt === 2) throw error;
          }
        }
        await end(source);
        // The student moves on over the page, as anyone does after a drag.
        for (const [x, y] of [[620, 340], [640, 360], [660, 380]]) {
          await xdotool('mousemove', x, y);
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
        await waitFor(app, 'return document.querySelector(".drop-overlay") === null;', {
          what: `the overlay gone after the drag (${ending})`,
          timeoutMs: 5_000,
        });
        assert.equal(await overlayShown(), false);
        await screenshot(app, `dropped-overlay-gone-${ending.replaceAll(' ', '-')}`);
      } finally {
        source.kill('SIGKILL');
        await exited;
      }
    }
    const names = (await storedWorkspace(app))?.sources.map((s) => s.context.name) ?? [];
    assert.ok(!names.includes('ueberblick.txt'), 'nothing was dropped');
  });
});
