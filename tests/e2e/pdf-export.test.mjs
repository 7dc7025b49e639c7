// A result exported as PDF inside the real program: the page's document worker writes the
// file, and poppler's pdftotext reads the result's text back from the bytes.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { DesktopSession } from './webdriver.mjs';

const hasPdftotext = spawnSync('sh', ['-c', 'command -v pdftotext']).status === 0;

const RESULT = {
  id: '2b9e51f4-3c1d-4e8a-9f70-1a2b3c4d5e6f',
  title: 'Zellatmung im Überblick',
  createdAt: '2026-03-01T08:00:00.000Z',
  updatedAt: '2026-03-01T09:00:00.000Z',
  sourceRefs: [],
  blocks: [
    { type: 'heading', level: 2, text: 'Glykolyse' },
    { type: 'paragraph', text: 'Aus **einer Glucose** entstehen zwei Pyruvat und 2 ATP.' },
    { type: 'heading', level: 2, text: 'Atmungskette' },
    {
      type: 'table',
      headers: ['Schritt', 'ATP'],
      rows: [
        ['Glykolyse', '2'],
        ['Atmungskette', '26,5'],
      ],
    },
    { type: 'quote', text: '**Merke:** Ohne Sauerstoff bleibt nur die Gärung.' },
  ],
};

describe('PDF export in the real program', { skip: !hasPdftotext && 'pdftotext is not installed' }, () => {
  let app;
  let work;

  before(async () => {
    app = await DesktopSession.start();
    await app.pages();
    work = mkdtempSync(join(tmpdir(), 'tavro-e2e-pdf-'));
  });
  after(async () => {
    await app?.end();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the page's worker writes a PDF whose text reads back", async () => {
    await app.useWindow('workspace');
    const reply = await app.executeAsync(
      'const [result, done] = arguments;' +
        "import('/assets/documents-export.js')" +
        ".then((exports) => exports.exportDocument(result, 'pdf'))" +
        '.then((file) => {' +
        "  let binary = '';" +
        '  for (const byte of file.bytes) binary += String.fromCharCode(byte);' +
        '  done({ name: file.name, mime: file.mime, pdf: btoa(binary) });' +
        '}, (error) => done({ error: String(error && error.message) }));',
      [RESULT],
    );
    assert.equal(reply.error, undefined, reply.error);
    assert.equal(reply.name, 'Zellatmung im Überblick.pdf');
    assert.equal(reply.mime, 'application/pdf');
    const path = join(work, reply.name);
    writeFileSync(path, Buffer.from(reply.pdf, 'base64'));
    const text = execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
    for (const expected of ['Zellatmung im Überblick', 'Glykolyse', 'Aus einer Glucose entstehen', '26,5', 'Merke']) {
      assert.ok(text.includes(expected), `"${expected}" missing in:\n${text}`);
    }
  });
});
