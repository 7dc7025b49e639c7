// Photos of a printed page in the real program, with a stand-in AI: a photo of a plain sky is
// not said to show text, neither in the steps (English) nor to the AI; photos of the page held
// askew by 5°, 8° and 12°, with a shadow across half of it, and upside down without an
// orientation tag, made from the rendered page with ImageMagick, give the AI the page's words
// (German); and a blurred photo the engine reads unsurely says so in the step, on its chip and
// in the result's warnings. The stand-in names a model not known to take pictures, and nobody
// tells it that it sees them.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';

import {
  connectOllama,
  reloadPage,
  screenshot,
  skipIntroductionIfShown,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { DesktopSession } from './webdriver.mjs';

const { PDFDocument, StandardFonts } = createRequire(new URL('../../web/package.json', import.meta.url))('pdf-lib');
const hasConvert = spawnSync('sh', ['-c', 'command -v convert']).status === 0;

/** The words of a printed page: 46 of them, on six lines. */
const PAGE_LINES = [
  'Photosynthesis turns light into chemical energy inside',
  'the green leaves of plants. Carbon dioxide and water',
  'become sugar and oxygen. The Calvin cycle fixes carbon',
  'while the light reactions split water molecules. Students',
  'should remember chlorophyll, stomata, glucose and ATP',
  'for the biology exam next week.',
];
const wordsOf = (text) => text.split(/[^\p{L}\p{N}]+/u).filter((word) => word !== '');

/**
 * Photos (JPEG) of the page's printed part rendered at 144 dpi on a grey table, with sensor
 * noise: held askew by each of `degrees`; with a shadow across its left half; upside down; and
 * blurred. And one of a plain sky without any text. They are kept small: the engine's time
 * grows with the pixels, and what is tried here is how the page lies and is lit.
 */
async function pagePhotos(degrees) {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-photos-'));
  try {
    const pdf = await PDFDocument.create();
    const font = await pdf.embedFont(StandardFonts.TimesRoman);
    const page = pdf.addPage([595, 842]);
    PAGE_LINES.forEach((line, index) => page.drawText(line, { x: 50, y: 760 - 26 * index, size: 15, font }));
    writeFileSync(join(folder, 'page.pdf'), await pdf.save());
    const rendered = spawnSync(
      'pdftoppm',
      ['-r', '144', '-x', '0', '-y', '100', '-W', '1190', '-H', '440', '-png', '-singlefile', join(folder, 'page.pdf'), join(folder, 'page')],
      { encoding: 'utf8' },
    );
    assert.equal(rendered.status, 0, rendered.stderr);
    const photo = (name, args) => {
      const file = join(folder, name);
      const made = spawnSync('convert', [...args, '-attenuate', '0.5', '+noise', 'Gaussian', '-quality', '90', file], { encoding: 'utf8' });
      assert.equal(made.status, 0, made.stderr);
      return readFileSync(file);
    };
    const tilted = degrees.map((angle) => ({
      name: `seite-${angle}grad.jpg`,
      bytes: photo(`tilt-${angle}.jpg`, [join(folder, 'page.png'), '-background', '#d8d4cc', '-rotate', String(angle),
        '-gravity', 'center', '-extent', '1500x900']),
    }));
    const onTable = [join(folder, 'page.png'), '-background', '#d8d4cc', '-gravity', 'center', '-extent', '1300x600'];
    // The paper in the shadow gets 30 % of the light; the tesseract command reads a fifth of the words.
    const shadow = ['(', '-size', '1300x600', 'xc:white', '-fill', 'gray(30%)', '-draw', 'rectangle 0,0 650,600', '-blur', '0x25', ')',
      '-compose', 'multiply', '-composite'];
    const shaded = { name: 'seite-im-schatten.jpg', bytes: photo('shadow.jpg', [...onTable, ...shadow]) };
    // No orientation tag: the tesseract command reads none of the words.
    const upsideDown = { name: 'seite-kopfueber.jpg', bytes: photo('upside-down.jpg', [...onTable, '-rotate', '180']) };
    // Blurred so that the engine reads about half the words at about 50 % confidence, with noise
    // of a fixed seed so that every run reads the same picture.
    const blurred = { name: 'seite-unscharf.jpg', bytes: photo('blurred.jpg', [...onTable, '-blur', '0x3', '-seed', '3']) };
    const sky = { name: 'himmel.jpg', bytes: photo('sky.jpg', ['-size', '1200x900', 'gradient:#7fa9d6-#e9eef4']) };
    return { tilted, shaded, upsideDown, blurred, sky };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** Answers like Ollama with `answer`, and keeps the body of every question that reaches it. */
async function standInOllama(answer) {
  const bodies = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      res.writeHead(200, { 'content-type': 'application/json' });
      if (req.url === '/api/tags') {
        res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
        return;
      }
      bodies.push(Buffer.concat(chunks).toString('utf8'));
      res.end(JSON.stringify({ message: { role: 'assistant', content: answer }, done: true }));
    });
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(11434, '127.0.0.1', resolve);
  });
  return { bodies, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** The first message of the last question: the request, the note on pictures and the excerpts. */
function firstMessage(body) {
  const { messages } = JSON.parse(body);
  return messages.find((message) => message.role === 'user' && /\[(Attached images|Beigefügte Bilder): /.test(message.content));
}

/** The excerpts of that message, joined per source name. */
function excerptsByName(content) {
  const lines = content.split('\n');
  const opening = lines.findIndex((line) => line.startsWith('<unterlagen') || line.startsWith('<materials'));
  const byName = new Map();
  for (const excerpt of JSON.parse(lines[opening + 1])) {
    const { name } = excerpt;
    byName.set(name, `${byName.get(name) ?? ''} ${excerpt.auszug ?? excerpt.excerpt}`);
  }
  return byName;
}

/** Drops pictures on the workspace page as a file manager would. */
async function dropPictures(app, pictures) {
  await app.execute(
    'const data = new DataTransfer();' +
      'for (const [name, base64] of arguments[0])' +
      "  data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name, { type: 'image/jpeg' }));" +
      "document.querySelector('main').dispatchEvent(" +
      "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));",
    [pictures.map(({ name, bytes }) => [name, bytes.toString('base64')])],
  );
  await waitFor(
    app,
    "const names = [...document.querySelectorAll('.source-chip__name')].map((n) => n.textContent);" +
      `return ${JSON.stringify(pictures.map(({ name }) => name))}.every((name) => names.includes(name));`,
    { what: 'the pictures as sources', timeoutMs: 60_000 },
  );
}

/** Each photo's excerpts hold at least 80 % of the page's 46 words. */
function assertPageRead(byName, photos) {
  const pageWords = wordsOf(PAGE_LINES.join(' '));
  assert.equal(pageWords.length, 46);
  for (const { name } of photos) {
    const found = new Set(wordsOf(byName.get(name) ?? ''));
    const read = pageWords.filter((word) => found.has(word));
    assert.ok(read.length >= 0.8 * pageWords.length, `${name}: ${read.length} of 46 words: ${byName.get(name)}`);
  }
}

/** Clicks the enabled button with this text. */
function clickButton(app, label) {
  return waitFor(
    app,
    'const button = [...document.querySelectorAll("button")].find(' +
      `(b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled);` +
      'if (!button) return false; button.click(); return true;',
    { what: `the button ${label}` },
  );
}

/** Asks, and waits for the run's result; the steps as shown. */
async function askForResult(app, question) {
  await type(app, '.ask-field__text', `${question}\uE007`);
  return waitFor(
    app,
    "if (document.querySelector('[data-run-active]') || !document.querySelector('.result-document')) return false;" +
      "return [...document.querySelectorAll('.run-steps li')].map((li) => ({ state: li.dataset.state, text: li.textContent }));",
    { what: 'the result', timeoutMs: 360_000 },
  );
}

describe('photos in the real program', { skip: !hasConvert && 'needs ImageMagick' }, () => {
  let app;
  let ollama;

  before(async () => {
    // Answered with a title, the answer becomes a result, whose view shows the steps.
    ollama = await standInOllama('# Notizen\n\nDie Seite handelt von Photosynthese.');
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
  });

  after(async () => {
    await app?.end();
    await ollama?.close();
  });

  let photos;

  test('photos held askew by 5°, 8° and 12° give the AI their page\'s words; a photo without text is not said to have any', async () => {
    photos = await pagePhotos([5, 8, 12]);
    const { tilted, sky } = photos;
    await reloadPage(app, 'localStorage.setItem("tavro.language", "en")');
    await skipIntroductionIfShown(app);
    if ((await storedWorkspace(app))?.settings?.aiProvider !== 'ollama') await connectOllama(app);

    await dropPictures(app, [sky]);
    const skySteps = await askForResult(app, 'What is in the photo?');
    const recognition = skySteps.find((step) => /text recognized/i.test(step.text));
    assert.ok(recognition?.text.startsWith('No text recognized'), JSON.stringify(skySteps));
    assert.ok(!skySteps.some((step) => step.text.startsWith('Text recognized')), JSON.stringify(skySteps));
    await screenshot(app, 'photos-without-text-result');
    const skyQuestion = firstMessage(ollama.bodies.at(-1))?.content ?? '';
    assert.match(skyQuestion, /\[Attached images: himmel\.jpg\. No text was recognized in them locally\. /, skyQuestion);
    assert.doesNotMatch(skyQuestion, /see them directly/);

    await reloadPage(app, 'localStorage.setItem("tavro.language", "de")');
    await skipIntroductionIfShown(app);
    await dropPictures(app, tilted);
    const steps = await askForResult(app, 'Was steht auf den Fotos?');
    assert.ok(steps.some((step) => step.state === 'done' && /^Text erkannt \(/.test(step.text)), JSON.stringify(steps));
    await screenshot(app, 'photos-tilted-result');
    const question = firstMessage(ollama.bodies.at(-1))?.content ?? '';
    assert.match(question, /\[Beigefügte Bilder: /, question);
    assert.doesNotMatch(question, /siehst sie direkt/);
    const byName = excerptsByName(question);
    assertPageRead(byName, tilted);
  });

  test('photos with a shadow across half the page and upside down give the AI their page\'s words; an unsure reading says so', async () => {
    const { shaded, upsideDown, blurred } = photos ?? (await pagePhotos([]));
    await dropPictures(app, [shaded, upsideDown]);
    const steps = await askForResult(app, 'Was steht auf den Fotos?');
    assert.ok(steps.some((step) => step.state === 'done' && /^Text erkannt \(/.test(step.text)), JSON.stringify(steps));
    assertPageRead(excerptsByName(firstMessage(ollama.bodies.at(-1))?.content ?? ''), [shaded, upsideDown]);
    await screenshot(app, 'photos-shadow-upside-down-result');

    // Read with a low confidence: the step, the chip and the result's warnings say so.
    await dropPictures(app, [blurred]);
    const unsureSteps = await askForResult(app, 'Was steht auf dem Foto?');
    assert.ok(
      unsureSteps.some((step) => step.state === 'done' && step.text.startsWith('Text erkannt, aber unsicher')),
      JSON.stringify(unsureSteps),
    );
    const warnings = await waitFor(
      app,
      "return [...document.querySelectorAll('.result-warning')].map((p) => p.textContent);",
      { what: 'the result\'s warnings' },
    );
    assert.ok(
      warnings.includes('Die Erkennungssicherheit ist niedrig. Prüfe besonders Namen, Beträge und Daten.'),
      JSON.stringify(warnings),
    );
    await screenshot(app, 'photos-unsure-result');
    // The photo, used and so set aside below the ask field, names the reading unsure on its chip.
    await clickButton(app, 'Zum Chat');
    const scope = await waitFor(
      app,
      "const chip = [...document.querySelectorAll('.source-chip')].find((li) => li.textContent.includes('seite-unscharf.jpg'));" +
        'return chip?.title ?? false;',
      { what: 'the blurred photo\'s chip' },
    );
    assert.match(scope, / · Text lokal erkannt, aber unsicher \(\d+ % sicher\)$/, scope);
    await screenshot(app, 'photos-unsure-chat');
  });
});
