// Photos of a printed page in the real program, with a stand-in AI: a photo of a plain sky is
// not said to show text, neither in the steps (English) nor to the AI; photos of the page held
// askew by 5°, 8° and 12°, with a shadow across half of it, and upside down without an
// orientation tag, made from the rendered page with ImageMagick, give the AI the page's words
// (German); and a blurred photo the engine reads unsurely says so in the step, on its chip and
// in the result's warnings. A whole page lying on a dark desk, 3° askew and taken from an angle,
// gives the AI at least 90 % of its words (English); a receipt on the desk is called sure only
// when its prices were read. The stand-in names a model not known to take pictures, and nobody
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

/** A page of running text, 194 words, as a student photographs it from a textbook. */
const DESK_TEXT =
  'Photosynthesis is the process by which green plants, algae and some bacteria turn the energy of sunlight into chemical energy. ' +
  'It takes place mainly in the leaves, inside small organelles called chloroplasts, which contain the green pigment chlorophyll. ' +
  'The process has two stages. In the light reactions, water molecules are split, oxygen is released into the air, and the energy ' +
  'carriers ATP and NADPH are formed. In the second stage, the Calvin cycle, carbon dioxide from the air is fixed and built into ' +
  'sugar with the help of these carriers. The sugar glucose serves the plant as a source of energy and as a building block for ' +
  'starch and cellulose. Without photosynthesis there would be almost no oxygen in the atmosphere, and most food chains on Earth ' +
  'would collapse. Students should remember the overall equation, the role of the stomata in the exchange of gases, and the ' +
  'difference between the light reactions and the dark reactions. The rate of photosynthesis depends on the light intensity, the ' +
  'temperature and the concentration of carbon dioxide. When one of these factors is in short supply, it limits the whole process, ' +
  'no matter how plentiful the others are.';

/** The lines of a receipt: items with their prices, a subtotal, tax and the total. */
const RECEIPT_LINES = [
  ['Wholegrain bread', '2.49'],
  ['Oat milk 1 l', '1.89'],
  ['Apples 1 kg', '3.20'],
  ['Pasta fusilli', '1.15'],
  ['Tomato passata', '0.99'],
  ['Notebook A4', '2.75'],
  ['Subtotal', '12.47'],
  ['VAT 7 %', '0.87'],
  ['Total EUR', '13.34'],
];

/** Renders a PDF page to a PNG at 144 dpi in the folder; its path. */
function renderPage(folder, name, bytes) {
  writeFileSync(join(folder, `${name}.pdf`), bytes);
  const made = spawnSync('pdftoppm', ['-r', '144', '-png', '-singlefile', join(folder, `${name}.pdf`), join(folder, name)], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
  return join(folder, `${name}.png`);
}

/**
 * Photos (JPEG) of a whole page lying on a dark desk: 3° askew; 3° askew and taken from an
 * angle (perspective); and of a receipt lying askew on the same desk. With sensor noise.
 */
async function deskPhotos() {
  const folder = mkdtempSync(join(tmpdir(), 'tavro-desk-'));
  try {
    const pdf = await PDFDocument.create();
    const font = await pdf.embedFont(StandardFonts.TimesRoman);
    const page = pdf.addPage([595, 842]);
    const lines = [];
    let line = '';
    for (const word of DESK_TEXT.split(' ')) {
      const longer = line === '' ? word : `${line} ${word}`;
      if (font.widthOfTextAtSize(longer, 13) > 480) {
        lines.push(line);
        line = word;
      } else line = longer;
    }
    lines.push(line);
    lines.forEach((text, index) => page.drawText(text, { x: 58, y: 780 - 20 * index, size: 13, font }));
    const pagePng = renderPage(folder, 'page', await pdf.save());

    const receipt = await PDFDocument.create();
    const mono = await receipt.embedFont(StandardFonts.Courier);
    const slip = receipt.addPage([230, 330]);
    slip.drawText('CORNER MARKET', { x: 60, y: 300, size: 12, font: mono });
    RECEIPT_LINES.forEach(([item, price], index) => {
      const y = 260 - 24 * index;
      slip.drawText(item, { x: 14, y, size: 10, font: mono });
      slip.drawText(price, { x: 216 - mono.widthOfTextAtSize(price, 10), y, size: 10, font: mono });
    });
    const receiptPng = renderPage(folder, 'receipt', await receipt.save());

    const desk = '#2e2620';
    const photo = (name, args) => {
      const file = join(folder, name);
      const made = spawnSync('convert', [...args, '-attenuate', '0.5', '+noise', 'Gaussian', '-seed', '5', '-quality', '90', file], {
        encoding: 'utf8',
      });
      assert.equal(made.status, 0, made.stderr);
      return readFileSync(file);
    };
    return {
      askew: { name: 'page-on-desk.jpg', bytes: photo('askew.jpg', [pagePng, '-background', desk, '-rotate', '3', '-gravity', 'center', '-extent', '1700x2200']) },
      perspective: {
        name: 'page-from-an-angle.jpg',
        bytes: photo('perspective.jpg', [pagePng, '-background', desk, '-virtual-pixel', 'background', '-distort', 'Perspective',
          '0,0 90,40  1190,0 1120,0  0,1684 0,1684  1190,1684 1190,1620', '-rotate', '3', '-gravity', 'center', '-extent', '1700x2200']),
      },
      receipt: { name: 'receipt.jpg', bytes: photo('receipt.jpg', [receiptPng, '-background', desk, '-rotate', '-2', '-gravity', 'center', '-extent', '800x1000']) },
    };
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

/** The excerpts of one source as one text. */
const byNameText = (byName, name) => byName.get(name) ?? '';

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
    // Nothing found is no success: no green "done" dot, and no warning about misread characters.
    assert.equal(recognition.state, 'empty', JSON.stringify(skySteps));
    const skyWarnings = await app.execute("return [...document.querySelectorAll('.result-warning')].map((p) => p.textContent);");
    assert.ok(!skyWarnings.some((text) => text.startsWith('OCR can misread')), JSON.stringify(skyWarnings));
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
  test('a page photographed on a dark desk, askew and from an angle, is read; a receipt is called sure only when its prices were read', async () => {
    const { askew, perspective, receipt } = await deskPhotos();
    await reloadPage(app, 'localStorage.setItem("tavro.language", "en")');
    await skipIntroductionIfShown(app);
    await dropPictures(app, [askew, perspective]);
    const steps = await askForResult(app, 'What is on the photos?');
    await screenshot(app, 'photos-desk-result');
    const byName = excerptsByName(firstMessage(ollama.bodies.at(-1))?.content ?? '');
    const pageWords = wordsOf(DESK_TEXT);
    for (const { name } of [askew, perspective]) {
      const found = new Set(wordsOf(byName.get(name) ?? ''));
      const read = pageWords.filter((word) => found.has(word)).length;
      assert.ok(read >= 0.9 * pageWords.length, `${name}: ${read} of ${pageWords.length} words: ${byName.get(name)}`);
    }
    assert.ok(steps.some((step) => step.state === 'done' && /^Text recognized \(/.test(step.text)), JSON.stringify(steps));

    // The receipt: sure only when its prices and total were read; otherwise unsure, with the warning.
    await dropPictures(app, [receipt]);
    const receiptSteps = await askForResult(app, 'What did I buy?');
    await screenshot(app, 'photos-receipt-result');
    const read = byNameText(excerptsByName(firstMessage(ollama.bodies.at(-1))?.content ?? ''), receipt.name);
    const pricesRead = RECEIPT_LINES.every(([, price]) => read.includes(price));
    const recognition = receiptSteps.find((step) => /text recognized/i.test(step.text));
    if (pricesRead) {
      assert.ok(recognition?.state === 'done' && recognition.text.startsWith('Text recognized'), JSON.stringify(receiptSteps));
    } else {
      assert.ok(recognition?.text.startsWith('Text recognized, but unsure'), `${JSON.stringify(receiptSteps)} ${read}`);
      const warnings = await waitFor(app, "return [...document.querySelectorAll('.result-warning')].map((p) => p.textContent);", {
        what: "the result's warnings",
      });
      assert.ok(
        warnings.some((text) => /^(Only part of the picture gave text|OCR confidence is low)/.test(text)),
        JSON.stringify(warnings),
      );
    }
  });
});
