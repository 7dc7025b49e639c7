// The longest gap of the workspace page's main thread while a dropped file is added (until its
// chip shows) and, apart, while it is saved afterwards, for a 20-megapixel photo and a 25 MB
// scanned PDF dropped through the real drag from a stand-in file manager. Beside each, in the
// same run: the whole add or save it happened in, how long the photo's decode takes in the
// picture worker, and the gap when that decode runs on the page itself instead. Then text
// recognition of a 12-megapixel photo, a 4K screenshot and a scanned PDF page: the longest gap
// beside the whole recognition, in the picture worker and on the page itself, and whether both
// read the same text. And the first recognition after a start, on a fresh page, of the photo
// and of the scanned page: the longest gap and the time to text, beside the `tesseract` command
// on the same picture. Run with bench/source-intake.sh, which provides the desktop session;
// TAVRO_BENCH_PART=first-recognition runs only that last part.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { median, prepareWorkspace, sleep, untilTrue } from './benchWorkspace.mjs';
import { DesktopSession } from '../tests/e2e/webdriver.mjs';
import { dragFromSourceOntoWorkspace, findWindow, xdotool } from '../tests/e2e/x11.mjs';

const runs = Number(process.env.TAVRO_BENCH_RUNS ?? 2);
const onlyFirstRecognition = process.env.TAVRO_BENCH_PART === 'first-recognition';
const GOAL_MS = 200;
const fromWeb = createRequire(new URL('../web/package.json', import.meta.url));
const { PDFDocument } = fromWeb('pdf-lib');

// A photo-like picture: smooth colour with fine grain, as a phone camera makes it.
function makePhoto(file) {
  execFileSync('convert', [
    '-size', '5472x3648', 'plasma:steelblue-khaki', '-attenuate', '0.4', '+noise', 'Gaussian',
    '-quality', '90', file,
  ]);
}

// A scan: each page one greyscale JPEG of an A4 sheet at 300 dpi, until the file nears 25 MB.
async function makeScannedPdf(work) {
  const scan = join(work, 'scan.jpg');
  execFileSync('convert', [
    '-size', '2480x3508', 'xc:white', '-attenuate', '0.6', '+noise', 'Gaussian', '-colorspace', 'Gray',
    '-quality', '70', scan,
  ]);
  const bytes = await readFile(scan);
  const document = await PDFDocument.create();
  // Distinct bytes per page, so no page is stored once for all.
  for (let page = 0; ; page += 1) {
    const copy = Buffer.concat([bytes.subarray(0, bytes.length - 2), Buffer.from([page & 0xff, 0xff, 0xd9])]);
    if ((page + 1) * copy.length > 24_500_000) break;
    const image = await document.embedJpg(copy);
    document.addPage([595, 842]).drawImage(image, { x: 0, y: 0, width: 595, height: 842 });
  }
  return document.save();
}

// A timer that notes the longest time between its turns: the page's main thread was busy.
const WATCH =
  'window.__gap ??= (() => { const gap = { max: 0, last: performance.now() };' +
  '  const tick = () => { const now = performance.now(); gap.max = Math.max(gap.max, now - gap.last);' +
  '    gap.last = now; setTimeout(tick, 4); }; tick(); return gap; })();' +
  'window.__gap.max = 0; window.__gap.last = performance.now(); return true;';
const GAP = 'return window.__gap.max;';

const LOAD =
  'const done = arguments[0];' +
  "import('/assets/documents.js').then((module) => { window.__documents = module; done(true); }," +
  ' (error) => done(String(error)));';

// The picture step alone, in the worker or (`here`) on the page: its time and the longest gap.
const PREPARE =
  'const [data, here, done] = arguments;' +
  'const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
  'const documents = window.__documents; if (here) documents.setPictureWorkerFactory(null);' +
  'window.__gap.max = 0; window.__gap.last = performance.now(); const start = performance.now();' +
  'documents.preparePicture(bytes).then((out) => {' +
  '  const ms = performance.now() - start; documents.setPictureWorkerFactory(undefined);' +
  '  setTimeout(() => done({ ms, gap: window.__gap.max, bytes: out.length }), 50); },' +
  '  (error) => { documents.setPictureWorkerFactory(undefined); done({ error: String(error) }); });';

// Text recognition of one picture or the first page of a PDF, with the picture work in the
// worker or (`here`) on the page: the whole time, the longest gap and what was read.
const RECOGNIZE =
  'const [data, pdf, here, done] = arguments;' +
  'const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));' +
  'const documents = window.__documents; if (here) documents.setPictureWorkerFactory(null);' +
  'const start = performance.now(); window.__gap.max = 0; window.__gap.last = start;' +
  'const run = pdf ? documents.recognizePdfPages(bytes, [1], "bench").then((pages) => pages[0])' +
  '  : documents.recognizeImage(bytes, "bench");' +
  'run.then((page) => {' +
  '  const ms = performance.now() - start; documents.setPictureWorkerFactory(undefined);' +
  '  setTimeout(() => done({ ms, gap: window.__gap.max, text: page.text, confidence: page.confidence }), 50); },' +
  '  (error) => { documents.setPictureWorkerFactory(undefined); done({ error: String(error && error.message || error) }); });';

const LINES = [
  'Die Zellatmung gewinnt Energie aus Glukose;',
  'dabei entsteht in den Mitochondrien ATP.',
  'Photosynthesis turns light into chemical energy,',
  'chlorophyll absorbs red and blue light.',
];

// Lines of text at `pointsize`, from `top`, every `step` pixels.
const annotate = (pointsize, top, step, count) => [
  '-font', 'DejaVu-Sans', '-pointsize', String(pointsize), '-fill', '#1e1e1e',
  ...Array.from({ length: count }, (_, n) => ['-annotate', `+160+${top + n * step}`, LINES[n % LINES.length]]).flat(),
];

// What a student photographs or screenshots: a 12-megapixel photo of a sheet, a 4K screenshot
// and a scanned A4 page at 300 dpi (one greyscale JPEG in a PDF), all with text to read.
async function makeRecognitionFiles(work) {
  const photo = join(work, 'sheet.jpg');
  // A fixed seed: every run reads the same photo, so runs before and after a change compare.
  execFileSync('convert', [
    '-seed', '46', '-size', '4000x3000', 'plasma:wheat-lightsteelblue', '-attenuate', '0.3', '+noise', 'Gaussian',
    ...annotate(110, 700, 300, 6), '-quality', '90', photo,
  ]);
  const screen = join(work, 'screen.png');
  execFileSync('convert', [
    '-size', '3840x2160', 'gradient:white-lavender', ...annotate(44, 200, 95, 20), screen,
  ]);
  const scan = join(work, 'page.jpg');
  execFileSync('convert', [
    '-seed', '46', '-size', '2480x3508', 'xc:white', ...annotate(56, 300, 110, 28), '-attenuate', '0.3', '+noise', 'Gaussian',
    '-colorspace', 'Gray', '-quality', '75', scan,
  ]);
  const document = await PDFDocument.create();
  const image = await document.embedJpg(await readFile(scan));
  document.addPage([595, 842]).drawImage(image, { x: 0, y: 0, width: 595, height: 842 });
  return [
    { name: '12 MP photo', key: 'photo', pdf: false, bytes: await readFile(photo), file: photo },
    { name: '4K screenshot', key: 'screen', pdf: false, bytes: await readFile(screen), file: screen },
    { name: 'scanned PDF page', key: 'scan', pdf: true, bytes: Buffer.from(await document.save()), file: scan },
  ];
}

// Stores the energy saver's setting before the measured start: the mascot then shows its still
// picture, and the gaps left are the intake's and the save's own.
const STILL_MASCOT =
  'const done = arguments[0];' +
  "window.__TAVRO_NATIVE__.invoke('load_workspace').then(async (text) => {" +
  '  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));' +
  '  const hash = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");' +
  '  const workspace = JSON.parse(text); workspace.settings.energySaver = true;' +
  "  return window.__TAVRO_NATIVE__.invoke('save_workspace', { data: JSON.stringify(workspace), expectedHash: hash });" +
  '}).then(() => done(true), (error) => done(String(error && (error.message || error.code) || error)));';

async function stillMascot() {
  const session = await DesktopSession.start();
  try {
    await session.pages();
    await session.useWindow('workspace');
    const stored = await session.executeAsync(STILL_MASCOT);
    if (stored !== true) throw new Error(`the energy saver was not stored: ${stored}`);
  } finally {
    await session.end();
  }
}

const FIRST_KEYS = ['photo', 'scan'];

// After a start: the longest time the watch waits for the mascot's 3-D view to be made (it never
// is with the energy saver on), and how it tells that the view was made and what took longest.
const START_WATCH_MS = 15_000;
const MASCOT_PREPARED = "return performance.getEntriesByName('mascot view prepared').length > 0;";
const MASCOT_STEPS =
  "return performance.getEntries().filter((e) => e.entryType === 'measure' && e.name.startsWith('mascot'))" +
  "  .sort((a, b) => b.duration - a.duration).slice(0, 3).map((e) => `${e.name} ${Math.round(e.duration)} ms`).join(', ');";

// The picture the page hands the engine: a photo scaled to at most 2,400 pixels a side and
// 4,000,000 pixels, a PDF page of 595 × 842 points rendered at up to twice its size.

// The command-line engine on the same file the student adds (the photo itself; the scan's own
// picture), German and English as it comes: its whole run, language data loaded from disk
// included, as the page's first recognition loads its own. Once on as many threads as it takes,
// once on one thread as the page's engine runs.
function commandLineRecognition(file) {
  const run = (env) => {
    const start = process.hrtime.bigint();
    const text = execFileSync('tesseract', [file, '-', '-l', 'deu+eng'], {
      encoding: 'utf8',
      env: { ...process.env, ...env },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    return { ms: Number(process.hrtime.bigint() - start) / 1e6, words: text.split(/\s+/).filter(Boolean).length };
  };
  const threads = run({});
  const one = run({ OMP_THREAD_LIMIT: '1' });
  return { ms: threads.ms, words: threads.words, oneThreadMs: one.ms };
}

// The first recognition after a start: each picture on a page of its own, freshly started,
// where nothing of the engine has loaded yet. From the call to the text, as the task's
// recognition step makes it, with the picture work in the worker.
async function firstRecognition(mode, figures, recognitionFiles) {
  for (const { key, pdf, bytes } of recognitionFiles.filter(({ key }) => FIRST_KEYS.includes(key))) {
    await prepareWorkspace();
    if (mode.still) await stillMascot();
    app = await DesktopSession.start();
    try {
      await app.pages();
      await app.useWindow('workspace');
      await app.setScriptTimeout(300_000);
      await untilTrue(app, "return document.querySelector('.home-view .ask-field__text') !== null;");
      // The first seconds after the home view is ready, while the mascot's view is made.
      await app.execute(WATCH);
      const started = Date.now();
      while (Date.now() - started < START_WATCH_MS && !(await app.execute(MASCOT_PREPARED))) await sleep(200);
      await sleep(1_000);
      figures[`${key}StartGap`].push(await app.execute(GAP));
      figures[`${key}StartMs`].push(Date.now() - started);
      figures[`${key}StartSteps`].push(await app.execute(MASCOT_STEPS));
      const loaded = await app.executeAsync(LOAD);
      if (loaded !== true) throw new Error(`the sources module did not load: ${loaded}`);
      await app.execute(WATCH);
      await sleep(3_000);
      // The page at rest before it: on a busy machine its thread is held now and then anyway.
      figures[`${key}RestGap`].push(await app.execute(GAP));
      const result = await app.executeAsync(RECOGNIZE, [bytes.toString('base64'), pdf, false]);
      if (result.error) throw new Error(`the first recognition of the ${key} failed: ${result.error}`);
      figures[`${key}FirstMs`].push(result.ms);
      figures[`${key}FirstGap`].push(result.gap);
      figures[`${key}FirstWords`].push(result.text.split(/\s+/).filter(Boolean).length);
    } finally {
      await app.end();
      app = undefined;
    }
  }
}

const work = await mkdtemp(join(tmpdir(), 'tavro-intake-bench-'));
let app;

// Saves of the workspace window since the mark, counted in the page by the event every save
// sends; reading the stored text from the measured page would itself hold its main thread.
const SAVES =
  'window.__saves = 0; window.__TAVRO_NATIVE__.listen("tavro:workspace-updated", (p) => {' +
  '  if (p && p.windowLabel === "workspace") window.__saves += 1; }); return true;';

async function drop(file, name) {
  const source = spawn(join(process.env.TAVRO_BUILD_DIR, 'tests/e2e/tavro-drag-source'), ['0', '600', file], {
    stdio: 'ignore',
  });
  try {
    await findWindow('tavro-drag-source');
    await app.execute(WATCH);
    await app.execute(
      'window.__dropped = false; window.__TAVRO_NATIVE__.listen("tavro:file-drop", () => { window.__dropped = true; });',
    );
    const start = Date.now();
    // A drag a busy machine lost is tried once more.
    for (let attempt = 1; ; attempt += 1) {
      await dragFromSourceOntoWorkspace();
      try {
        await untilTrue(app, 'return window.__dropped === true;', 8_000);
        break;
      } catch (error) {
        if (attempt === 2) throw error;
      }
    }
    const chip = `return [...document.querySelectorAll('.source-chip__name')].some((n) => n.textContent === ${JSON.stringify(name)});`;
    await untilTrue(app, chip, 120_000);
    // The add ends when its chip shows; the autosave follows 450 ms later.
    const addGap = await app.execute(GAP);
    const added = Date.now() - start;
    await app.execute(SAVES);
    await app.execute(WATCH);
    const saveStart = Date.now();
    await untilTrue(app, 'return window.__saves > 0;', 180_000);
    const saved = Date.now() - saveStart;
    await sleep(1_000);
    const saveGap = await app.execute(GAP);
    const loaded = await app.invoke('load_workspace');
    if (!loaded.ok || !JSON.parse(loaded.ok).sources.some((s) => s.context.name === name))
      throw new Error(`${name} was not saved`);
    return { addGap, saveGap, added, saved };
  } finally {
    const ended = new Promise((resolve) => source.once('exit', resolve));
    source.kill();
    await ended;
  }
}

let photoBytes;
let pdfBytes;
if (!onlyFirstRecognition) {
  const photo = join(work, 'photo.jpg');
  makePhoto(photo);
  photoBytes = await readFile(photo);
  pdfBytes = Buffer.from(await makeScannedPdf(work));
  console.log(`files: photo 5472×3648 (${(photoBytes.length / 1e6).toFixed(1)} MB), scanned PDF ${(pdfBytes.length / 1e6).toFixed(1)} MB`);
}
const recognitionFiles = await makeRecognitionFiles(work);
console.log(
  `recognition: ${recognitionFiles.map(({ name, bytes }) => `${name} (${(bytes.length / 1e6).toFixed(1)} MB)`).join(', ')}`,
);
const newFigures = () => ({
  photoAdd: [], photoSave: [], photoSaveMs: [], pdfAdd: [], pdfAddMs: [], pdfSave: [], pdfSaveMs: [],
  worker: [], workerGap: [], here: [], hereGap: [],
  ...Object.fromEntries(
    recognitionFiles.flatMap(({ key }) =>
      ['Ms', 'Gap', 'HereMs', 'HereGap', 'FirstMs', 'FirstGap', 'FirstWords', 'RestGap', 'StartGap', 'StartMs', 'StartSteps', 'CommandMs', 'CommandOneMs', 'CommandWords'].map(
        (figure) => [`${key}${figure}`, []],
      ),
    ),
  ),
});
// Whether recognition read the same text with the same confidence in the worker and on the page.
const sameReading = new Map(recognitionFiles.map(({ key }) => [key, true]));
// As a student sees it, and with the energy saver on, where the mascot draws no 3-D frames on
// the page's main thread (on a software renderer a frame there takes tens to hundreds of ms).
const modes = [
  { name: 'mascot as set up', still: false, figures: newFigures() },
  { name: 'energy saver on (still mascot)', still: true, figures: newFigures() },
];
const round = (ms) => Math.round(ms);

const runsOfModes = modes.flatMap((mode) => Array.from({ length: runs }, (_, n) => [n + 1, mode]));
const firstFiles = recognitionFiles.filter(({ key }) => FIRST_KEYS.includes(key));

try {
  // Each run starts from an empty workspace: the same files again would only be selected again.
  for (const [run, mode] of onlyFirstRecognition ? [] : runsOfModes) {
    const { figures } = mode;
    await prepareWorkspace();
    if (mode.still) await stillMascot();
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow('workspace');
    await app.setScriptTimeout(300_000);
    await untilTrue(app, "return document.querySelector('.home-view .ask-field__text') !== null;");
    await xdotool('windowmove', await findWindow('Tavro — (Arbeitsbereich|Workspace)'), 200, 100);
    const loaded = await app.executeAsync(LOAD);
    if (loaded !== true) throw new Error(`the sources module did not load: ${loaded}`);
    await app.execute(WATCH);
    await sleep(3_000);

    const photoFile = join(work, 'foto.jpg');
    await writeFile(photoFile, photoBytes);
    const pdfFile = join(work, 'scan.pdf');
    await writeFile(pdfFile, pdfBytes);
    const added = await drop(photoFile, 'foto.jpg');
    figures.photoAdd.push(added.addGap);
    figures.photoSave.push(added.saveGap);
    figures.photoSaveMs.push(added.saved);
    const scanned = await drop(pdfFile, 'scan.pdf');
    figures.pdfAdd.push(scanned.addGap);
    figures.pdfAddMs.push(scanned.added);
    figures.pdfSave.push(scanned.saveGap);
    figures.pdfSaveMs.push(scanned.saved);

    const data = photoBytes.toString('base64');
    for (const [here, time, gap] of [[false, 'worker', 'workerGap'], [true, 'here', 'hereGap']]) {
      const result = await app.executeAsync(PREPARE, [data, here]);
      if (result.error) throw new Error(`preparing the photo failed: ${result.error}`);
      figures[time].push(result.ms);
      figures[gap].push(result.gap);
    }
    const readings = [];
    for (const { name, key, pdf, bytes } of recognitionFiles) {
      const data = bytes.toString('base64');
      const read = {};
      for (const [here, suffix] of [[false, ''], [true, 'Here']]) {
        const result = await app.executeAsync(RECOGNIZE, [data, pdf, here]);
        if (result.error) throw new Error(`recognising the ${name} failed: ${result.error}`);
        figures[`${key}${suffix}Ms`].push(result.ms);
        figures[`${key}${suffix}Gap`].push(result.gap);
        read[suffix] = result;
      }
      const same = read[''].text === read.Here.text && read[''].confidence === read.Here.confidence;
      if (!same) sameReading.set(key, false);
      readings.push(
        `${name} gap ${round(read[''].gap)} ms in ${round(read[''].ms)} ms ` +
          `(${read[''].text.split(/\s+/).filter(Boolean).length} words, ${round(read[''].confidence)} % confident` +
          `${same ? '' : `; on the page: ${JSON.stringify(read.Here.text.slice(0, 80))}, ${round(read.Here.confidence)} %`})`,
      );
    }
    console.log(
      `${mode.name}, run ${run}: photo add gap ${round(added.addGap)} ms (chip after ${added.added} ms), save gap ` +
        `${round(added.saveGap)} ms; PDF add gap ${round(scanned.addGap)} ms (chip after ${scanned.added} ms), ` +
        `save gap ${round(scanned.saveGap)} ms (saved after ${scanned.saved} ms); recognition: ${readings.join('; ')}`,
    );
    await app.end();
    app = undefined;
  }
  for (const [run, mode] of runsOfModes) {
    const { figures } = mode;
    await firstRecognition(mode, figures, recognitionFiles);
    const readings = [];
    for (const { name, key, file } of firstFiles) {
      const command = commandLineRecognition(file);
      figures[`${key}CommandMs`].push(command.ms);
      figures[`${key}CommandOneMs`].push(command.oneThreadMs);
      figures[`${key}CommandWords`].push(command.words);
      readings.push(
        `${name}: first seconds after the home view ${round(figures[`${key}StartGap`].at(-1))} ms in ` +
          `${round(figures[`${key}StartMs`].at(-1) / 1000)} s (${figures[`${key}StartSteps`].at(-1) || 'no 3-D view made'}); ` +
          `gap ${round(figures[`${key}FirstGap`].at(-1))} ms (at rest ${round(figures[`${key}RestGap`].at(-1))} ms), ` +
          `text after ${round(figures[`${key}FirstMs`].at(-1))} ms ` +
          `(${figures[`${key}FirstWords`].at(-1)} words; the tesseract command on the same file ${round(command.ms)} ms, ` +
          `${command.words} words; on one thread ${round(command.oneThreadMs)} ms)`,
      );
    }
    console.log(`${mode.name}, run ${run}, first recognition after a start: ${readings.join('; ')}`);
  }
  for (const { name, figures } of modes) {
    console.log(`${name}:`);
    const m = Object.fromEntries(Object.entries(figures).map(([key, values]) => [key, median(values)]));
    const gaps = [
      ...figures.photoAdd, ...figures.photoSave, ...figures.pdfAdd, ...figures.pdfSave,
      ...recognitionFiles.flatMap(({ key }) => [
        ...figures[`${key}Gap`], ...figures[`${key}FirstGap`], ...figures[`${key}StartGap`], ...figures[`${key}RestGap`],
      ]),
    ];
    const worst = Math.max(...gaps);
    for (const { name, key } of firstFiles) {
      console.log(
        `  ${name}, the first seconds after a start (home view ready until its mascot's view is made, and 1 s more): ` +
          `longest main-thread gap ${round(m[`${key}StartGap`])} ms`,
      );
      console.log(
        `  ${name}, first recognition after a start: longest main-thread gap ${round(m[`${key}FirstGap`])} ms ` +
          `(the page at rest for 3 s before it: ${round(m[`${key}RestGap`])} ms); text after ` +
          `${round(m[`${key}FirstMs`])} ms (${m[`${key}FirstWords`]} words); the tesseract command on the same file ` +
          `${round(m[`${key}CommandMs`])} ms (${m[`${key}CommandWords`]} words), on one thread ` +
          `${round(m[`${key}CommandOneMs`])} ms; time ÷ command ${(m[`${key}FirstMs`] / m[`${key}CommandMs`]).toFixed(2)}× ` +
          `(goal: at most 3×), ÷ command on one thread ${(m[`${key}FirstMs`] / m[`${key}CommandOneMs`]).toFixed(2)}×, gap ÷ command ` +
          `${(m[`${key}FirstGap`] / m[`${key}CommandMs`]).toFixed(2)}×`,
      );
    }
    if (onlyFirstRecognition) {
      console.log(`  goal: no gap above ${GOAL_MS} ms; worst ${round(worst)} ms: ${worst <= GOAL_MS ? 'met' : 'NOT met'}`);
      continue;
    }
    console.log(
      `  20 MP photo, adding: longest main-thread gap ${round(m.photoAdd)} ms; the same decode in the picture ` +
        `worker ${round(m.worker)} ms (gap ÷ worker decode ${(m.photoAdd / m.worker).toFixed(2)}×)`,
    );
    console.log(
      `  20 MP photo, saving: longest main-thread gap ${round(m.photoSave)} ms; the whole save ${round(m.photoSaveMs)} ms ` +
        `(gap ÷ save ${(m.photoSave / m.photoSaveMs).toFixed(2)}×)`,
    );
    console.log(
      `  25 MB scanned PDF, adding: longest main-thread gap ${round(m.pdfAdd)} ms; the whole add ${round(m.pdfAddMs)} ms ` +
        `(gap ÷ add ${(m.pdfAdd / m.pdfAddMs).toFixed(2)}×)`,
    );
    console.log(
      `  25 MB scanned PDF, saving: longest main-thread gap ${round(m.pdfSave)} ms; the whole save ${round(m.pdfSaveMs)} ms ` +
        `(gap ÷ save ${(m.pdfSave / m.pdfSaveMs).toFixed(2)}×)`,
    );
    console.log(
      `  the photo's decode on the page itself: gap ${round(m.hereGap)} ms in ${round(m.here)} ms ` +
        `(worker gap ${round(m.workerGap)} ms; ratio ${(m.hereGap / Math.max(1, m.workerGap)).toFixed(1)}×)`,
    );
    for (const { name, key } of recognitionFiles) {
      console.log(
        `  ${name}, recognising: longest main-thread gap ${round(m[`${key}Gap`])} ms; the whole recognition ` +
          `${round(m[`${key}Ms`])} ms (gap ÷ recognition ${(m[`${key}Gap`] / m[`${key}Ms`]).toFixed(2)}×); ` +
          `with the picture work on the page itself: gap ${round(m[`${key}HereGap`])} ms in ${round(m[`${key}HereMs`])} ms; ` +
          `same text and confidence both ways: ${sameReading.get(key) ? 'yes' : 'NO'}`,
      );
    }
    console.log(`  goal: no gap above ${GOAL_MS} ms; worst ${round(worst)} ms: ${worst <= GOAL_MS ? 'met' : 'NOT met'}`);
  }
  // The mascot as set up beside the still one of the energy saver, measured in the same run.
  const [drawn, still] = modes.map(({ figures }) => figures);
  for (const { name, key } of firstFiles) {
    for (const [figure, what] of [['StartGap', 'the first seconds after a start'], ['RestGap', 'at rest for 3 s'], ['FirstGap', 'first recognition']]) {
      const a = median(drawn[`${key}${figure}`]);
      const b = median(still[`${key}${figure}`]);
      console.log(
        `${name}, ${what}: longest gap with the mascot as set up ${round(a)} ms, with the energy saver's still mascot ` +
          `${round(b)} ms (ratio ${(a / Math.max(1, b)).toFixed(2)}×; goal ${GOAL_MS} ms: ${a <= GOAL_MS ? 'met' : 'NOT met'})`,
      );
    }
  }
} finally {
  await app?.end();
  await rm(work, { recursive: true, force: true });
}
