// The program ends while the AI is still answering: "Quit Tavro" in the status item's menu,
// The program ends while the AI is still answering: "Quit Tavro" in the status item's menu,
// SIGTERM with SIGHUP 5 ms later as the desktop sends them at logout, and the student's Ctrl+C
// twice, 30 ms apart. The answer is stopped, what the chat showed of it is stored (but for the
// second Ctrl+C, which ends at once), the program is gone within its bound with status 0, and a
// start made right after it becomes the program; the next start shows the answer as cut off by
// the end. Killed without warning, the program has still stored the question and all but the
// last 2 s of the answer. A file still being read at an end is named at the next start.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import {
  chmodSync,
  existsSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import { after, before, describe, test } from 'node:test';

import {
  click,
  connectOllama,
  screenshot,
  skipIntroductionIfShown,
  storedWorkspace,
  type,
  waitFor,
} from './page-actions.mjs';
import { catching, ended, newProgram, programs, quitLines, start } from './program-end.mjs';
import { clickStatusMenu, statusMenu } from './status_menu.mjs';
import { DesktopSession } from './webdriver.mjs';

const { PDFDocument, StandardFonts } = createRequire(new URL('../../web/package.json', import.meta.url))('pdf-lib');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
// The pages' wait and the second the runtime is given after it.
const END_BOUND_MS = 6_000;
const WORDS = 600;

// Answers like Ollama: a word every 100 ms for a minute, until the caller goes away. Each
// answer's stream is noted: what it answers, the words written and when the caller went away.
function standInOllama(streams) {
  return createServer((req, res) => {
    let body = '';
    req.on('data', (chunk) => (body += chunk));
    req.on('end', async () => {
      if (req.url === '/api/tags') {
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(JSON.stringify({ models: [{ name: 'qwen3:8b' }] }));
        return;
      }
      let asked = '';
      try {
        asked = JSON.parse(body).messages.filter((m) => m.role === 'user').at(-1)?.content ?? '';
      } catch {
        // not a chat request of the program
      }
      const stream = { asked, written: 0, times: [], closedAt: null };
      streams.push(stream);
      res.on('close', () => (stream.closedAt = Date.now()));
      res.writeHead(200, { 'content-type': 'application/x-ndjson' });
      for (let n = 1; n <= WORDS && stream.closedAt === null; ++n) {
        res.write(
          JSON.stringify({ message: { role: 'assistant', content: `Wort${n} ` }, done: false }) + '\n',
        );
        stream.written = n;
        stream.times.push(Date.now());
        await sleep(100);
      }
      if (stream.closedAt === null) res.end(JSON.stringify({ done: true, done_reason: 'stop' }) + '\n');
    });
  });
}

// Debugging aid: the processes that hold a connection to the stand-in.
function holders() {
  const inodes = new Set();
  for (const line of readFileSync('/proc/net/tcp', 'utf8').split('\n').slice(1)) {
    const fields = line.trim().split(/\s+/);
    if (fields[2]?.endsWith(':2CAA')) inodes.add(fields[9]);
  }
  const found = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      for (const fd of readdirSync(`/proc/${entry}/fd`)) {
        const target = readlinkSync(`/proc/${entry}/fd/${fd}`);
        const inode = target.match(/^socket:\[(\d+)\]$/)?.[1];
        if (inode && inodes.has(inode)) {
          found.push(`${entry}:${readFileSync(`/proc/${entry}/cmdline`, 'utf8').replaceAll('\0', ' ')}`);
        }
      }
    } catch {
      // gone
    }
  }
  return JSON.stringify(found);
}

const words = (text) => text.match(/Wort\d+/g) ?? [];
const counting = (count) => Array.from({ length: count }, (_, i) => `Wort${i + 1}`);
// A page script: the words the chat shows in its answer to `question` (the answer below the
// question's message).
const answerTo = (question) =>
  "const items = [...document.querySelectorAll('.chat-view__messages > li')];" +
  'const asked = items.findLastIndex((item) =>' +
  `  item.classList.contains('chat-message--user') && item.textContent === ${JSON.stringify(question)});` +
  'if (asked < 0) return [];' +
  "const answer = items.slice(asked + 1).find((item) => item.querySelector('.chat-message__body'));" +
  "return (answer?.textContent ?? '').match(/Wort\\d+/g) ?? [];";
const showing = (question, count) =>
  `return (() => { ${answerTo(question)} })().length >= ${count};`;
// What the chat says below an answer an end cut off.
const CUT_OFF = [
  'Tavro wurde beendet, bevor diese Antwort fertig war.',
  'Tavro ended before this answer was finished.',
];
const cutOffShown = "return document.querySelector('.chat-cut-off')?.textContent ?? '';";

// Opens the conversation of `question` from the recent ones on the home view.
const openConversation = (app, question) =>
  waitFor(
    app,
    "const entry = [...document.querySelectorAll('.recent__entry[data-kind=conversation]')]" +
      `.find((e) => e.querySelector('.recent__name')?.textContent === ${JSON.stringify(question)});` +
      'entry?.click(); return entry !== undefined;',
    { what: 'the conversation among the recent ones' },
  );

// Sends `question` from the ask field, after taking away what an earlier end left in it.
async function ask(app, question) {
  const left = await app.execute("return document.querySelector('.ask-field__text')?.value.length ?? 0;");
  await type(app, '.ask-field__text', `${'\uE003'.repeat(left)}${question}\uE007`);
}

// A PDF of many text pages: reading it takes the page several seconds.
async function longPdf(pages) {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  for (let number = 1; number <= pages; number += 1) {
    const page = pdf.addPage([595, 842]);
    for (let row = 0; row < 30; row += 1) {
      page.drawText(`Seite ${number}, Zeile ${row}: Die Zelle teilt sich in Mitose.`, { x: 40, y: 800 - 25 * row, size: 9, font });
    }
  }
  return Buffer.from(await pdf.save());
}

// A page full of printed lines, rendered as a picture (PNG): its text recognition takes the page
// some seconds; `variant` makes each picture's content its own.
async function printedPage(folder, variant) {
  const pdf = await PDFDocument.create();
  const font = await pdf.embedFont(StandardFonts.Helvetica);
  const page = pdf.addPage([595, 842]);
  for (let row = 0; row < 60; row += 1) {
    page.drawText(`${variant} ${row}: Die Mitochondrien liefern der Zelle Energie als ATP.`, {
      x: 30,
      y: 810 - 13 * row,
      size: 10,
      font,
    });
  }
  const base = join(folder, `page-${variant}`);
  writeFileSync(`${base}.pdf`, await pdf.save());
  const rendered = spawnSync('pdftoppm', ['-r', '200', '-png', '-singlefile', `${base}.pdf`, base], {
    encoding: 'utf8',
  });
  assert.equal(rendered.status, 0, rendered.stderr);
  return readFileSync(`${base}.png`);
}

// A scanned PDF: each page nothing but a picture of printed lines, as a scanner makes it.
async function scannedPdf(pictures) {
  const pdf = await PDFDocument.create();
  for (const picture of pictures) {
    const image = await pdf.embedPng(picture);
    pdf.addPage([595, 842]).drawImage(image, { x: 0, y: 0, width: 595, height: 842 });
  }
  return Buffer.from(await pdf.save());
}

// Drops files on the workspace as the student's file manager would.
async function dropOnWorkspace(app, files) {
  await app.execute(
    'const data = new DataTransfer();' +
      'for (const [name, type, base64] of arguments[0]) {' +
      '  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));' +
      '  data.items.add(new File([bytes], name, { type }));' +
      '}' +
      "document.querySelector('main').dispatchEvent(" +
      "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));",
    [files.map(({ name, type: mime, bytes }) => [name, mime, bytes.toString('base64')])],
  );
}


describe('ending the program while the AI answers', () => {
  let server;
  let scratch;
  const streams = [];
  const binary = process.env.TAVRO_DESKTOP_BINARY;

  before(async () => {
    rmSync(join(DATA, 'workspace.enc'), { force: true });
    scratch = mkdtempSync(join(tmpdir(), 'tavro-quit-answer-'));
    server = standInOllama(streams);
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(11434, '127.0.0.1', resolve);
    });
  });

  after(async () => {
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  // The driver's program, started through a script that notes the program's exit status.
  function noting(round) {
    const status = join(scratch, `status-${round}`);
    const wrapper = join(scratch, `tavro-desktop-${round}`);
    writeFileSync(wrapper, `#!/bin/sh\n'${binary}' "$@"\necho $? > '${status}'\n`);
    chmodSync(wrapper, 0o755);
    return { wrapper, status };
  }
  async function exitStatus(file) {
    for (const deadline = Date.now() + 10_000; !existsSync(file); await sleep(50)) {
      if (Date.now() > deadline) return null;
    }
    return readFileSync(file, 'utf8').trim();
  }

  for (const end of ['Quit', 'SIGTERM then SIGHUP', 'SIGINT twice']) {
    test(`${end} 2 s into a minute-long answer`, async () => {
      const round = end.replaceAll(' ', '-');
      const { wrapper, status } = noting(round);
      const { app, pid } = await start(() => DesktopSession.start({ binary: wrapper }));
      assert.ok(pid, 'the program is found');
      let next;
      try {
        await app.pages();
        await app.useWindow('workspace');
        await skipIntroductionIfShown(app);
        if ((await storedWorkspace(app))?.settings?.aiProvider !== 'ollama') await connectOllama(app);
        const question = `Zähl bitte langsam (${end}).`;
        // The ask field may hold the question of an answer an earlier end stopped: it goes
        // first, by backspace as the student would take it away.
        await ask(app, question);
        await waitFor(app, showing(question, 3), { what: 'the answer streaming', timeoutMs: 30_000 });
        const menu = end === 'Quit' ? await statusMenu() : null;
        await catching(pid);
        await sleep(1_700);
        const shown = await app.execute(answerTo(question));
        const quitsBefore = (await quitLines()).length;

        const endedAt = Date.now();
        if (end === 'Quit') {
          await clickStatusMenu(menu.entries[2].label, menu);
        } else if (end === 'SIGINT twice') {
          process.kill(pid, 'SIGINT');
          await sleep(30);
          process.kill(pid, 'SIGINT');
        } else {
          process.kill(pid, 'SIGTERM');
          await sleep(5);
          process.kill(pid, 'SIGHUP');
        }
        // A start right after, as the student makes it: it waits for this program to end and
        // then is the program.
        const earlier = programs();
        next = spawn(binary, [], { stdio: ['ignore', 'ignore', 'pipe'] });
        let errors = '';
        next.stderr.on('data', (chunk) => (errors += chunk));
        const nextEnded = new Promise((resolve) => next.on('exit', (code, signal) => resolve({ code, signal })));

        assert.ok(await ended(pid, 20_000), `the program ends after ${end}`);
        const took = Date.now() - endedAt;
        assert.ok(took < END_BOUND_MS, `gone ${took} ms after ${end}`);
        const stream = streams.filter((candidate) => candidate.asked.includes(question)).at(-1);
        for (const deadline = Date.now() + 3_000; !stream?.closedAt && Date.now() < deadline; ) await sleep(50);
        assert.ok(stream?.closedAt, `the answer stopped: ${JSON.stringify(streams)} ${holders()}`);
        assert.ok(stream.closedAt - endedAt < 3_000, `stopped ${stream.closedAt - endedAt} ms after ${end}`);
        assert.equal(await exitStatus(status), '0', `the exit status after ${end}`);
        if (end !== 'SIGINT twice') {
          assert.deepEqual((await quitLines()).slice(quitsBefore), [], 'both pages wrote in time');
        }
        await app.end().catch(() => {});

        const newPid = await newProgram(earlier);
        assert.equal(newPid, next.pid, `the start made right after is the program: ${errors}`);
        assert.doesNotMatch(errors, /already running|läuft .* bereits/);
        await catching(next.pid);
        process.kill(next.pid, 'SIGTERM');
        assert.deepEqual(await nextEnded, { code: 0, signal: null });
        next = undefined;

        // The second Ctrl+C ends it without waiting for the pages; otherwise the next start
        // shows what the chat showed of the stopped answer, and nothing that came after.
        if (end === 'SIGINT twice') return;
        const { app: again } = await start();
        try {
          await again.pages();
          await again.useWindow('workspace');
          const stored = await storedWorkspace(again);
          const answer = stored.messages.at(-1);
          assert.equal(stored.messages.at(-2)?.text, question);
          assert.equal(answer.role, 'assistant');
          const kept = words(answer.text);
          assert.deepEqual(kept, counting(kept.length), 'the words in the order they came');
          // What the chat showed when the end came is there; no more than the AI sent.
          assert.ok(shown.length >= 10, `${shown.length} words shown before the end`);
          assert.ok(
            kept.length >= shown.length && kept.length <= stream.written,
            `${shown.length} words shown, ${kept.length} stored, ${stream.written} sent`,
          );
          // The conversation is among the recent ones; opened, the chat shows the answer.
          await openConversation(again, question);
          await waitFor(again, showing(question, kept.length), {
            what: 'the stored answer in the chat',
          });
          // Stopped by the end, not by the student: it says so, as after a crash.
          assert.ok(CUT_OFF.includes(await waitFor(again, cutOffShown, { what: 'the answer said to be cut off' })));
          await screenshot(again, `quit-during-answer-${round}`);
        } finally {
          await again.end();
        }
      } finally {
        if (next) {
          try {
            next.kill('SIGKILL');
          } catch {
            // gone
          }
        }
        await app.end().catch(() => {});
      }
    });
  }
  // Asks `question` and kills the program with SIGKILL 6 s into the answer; gives the answer's
  // stream and how many words were sent up to 3 s before the kill.
  async function killSixSecondsIn(app, pid, question) {
    try {
      await app.pages();
      await app.useWindow('workspace');
      await skipIntroductionIfShown(app);
      if ((await storedWorkspace(app))?.settings?.aiProvider !== 'ollama') await connectOllama(app);
      await ask(app, question);
      await waitFor(app, showing(question, 1), { what: 'the answer streaming', timeoutMs: 30_000 });
      const stream = streams.filter((candidate) => candidate.asked.includes(question)).at(-1);
      await sleep(stream.times[0] + 6_000 - Date.now());
      const killedAt = Date.now();
      process.kill(pid, 'SIGKILL');
      const before = stream.times.filter((time) => time <= killedAt - 3_000).length;
      assert.ok(await ended(pid, 5_000), 'the program is gone after SIGKILL');
      return { stream, before };
    } finally {
      await app.end().catch(() => {});
    }
  }

  test('SIGKILL 6 s into an answer keeps the question and all but its last 2 s', async () => {
    const question = 'Zähl bitte langsam (SIGKILL).';
    const { app, pid } = await start();
    assert.ok(pid, 'the program is found');
    const { stream, before } = await killSixSecondsIn(app, pid, question);

    const { app: again } = await start();
    try {
      await again.pages();
      await again.useWindow('workspace');
      const stored = await storedWorkspace(again);
      const answer = stored.messages.at(-1);
      assert.equal(stored.messages.at(-2)?.text, question);
      assert.equal(answer.role, 'assistant');
      const kept = words(answer.text);
      assert.deepEqual(kept, counting(kept.length), 'the words in the order they came');
      assert.ok(before >= 25, `${before} words sent up to 3 s before the kill`);
      assert.ok(
        kept.length >= before && kept.length <= stream.written,
        `${before} words sent up to 3 s before the kill, ${kept.length} stored, ${stream.written} sent`,
      );
      await openConversation(again, question);
      await waitFor(again, showing(question, kept.length), { what: 'the stored answer in the chat' });
      assert.ok(CUT_OFF.includes(await waitFor(again, cutOffShown, { what: 'the answer said to be cut off' })));
      await screenshot(again, 'quit-during-answer-SIGKILL');
    } finally {
      await again.end();
    }
  });

  // A long conversation stored: each save while the answer streams carries only what changed,
  // and the conversation stays whole through them and through the kill.
  test('SIGKILL 6 s into an answer over a long stored conversation keeps every earlier message whole', async () => {
    const line = 'Die Zellatmung gewinnt Energie aus Glukose – dabei entsteht ATP. ';
    const piece = line.repeat(Math.ceil(65_536 / line.length)).slice(0, 65_536);
    const earlier = Array.from({ length: 48 }, (_, n) => ({
      id: `lang-${n}`,
      createdAt: new Date(Date.UTC(2026, 0, 1, 0, n)).toISOString(),
      role: n % 2 === 0 ? 'user' : 'assistant',
      text: `${n}: ${piece}`,
    }));
    const { app: filling } = await start();
    try {
      await filling.pages();
      await filling.useWindow('workspace');
      await skipIntroductionIfShown(filling);
      if ((await storedWorkspace(filling))?.settings?.aiProvider !== 'ollama') await connectOllama(filling);
      await sleep(1_000);
      const text = (await filling.invoke('load_workspace')).ok;
      const workspace = { ...JSON.parse(text), messages: earlier };
      const expectedHash = createHash('sha256').update(text, 'utf8').digest('hex');
      const saved = await filling.invoke('save_workspace', { data: JSON.stringify(workspace), expectedHash });
      assert.ok(saved.ok, `the long conversation is stored: ${JSON.stringify(saved)}`);
    } finally {
      await filling.end();
    }

    const question = 'Zähl bitte langsam (lang).';
    const { app, pid } = await start();
    const { stream, before } = await killSixSecondsIn(app, pid, question);

    const { app: again } = await start();
    try {
      await again.pages();
      await again.useWindow('workspace');
      const stored = await storedWorkspace(again);
      assert.deepEqual(stored.messages.slice(0, earlier.length), earlier, 'every earlier message as it was');
      assert.equal(stored.messages.at(-2)?.text, question);
      const kept = words(stored.messages.at(-1).text);
      assert.deepEqual(kept, counting(kept.length), 'the words in the order they came');
      assert.ok(
        kept.length >= before && kept.length <= stream.written,
        `${before} words sent up to 3 s before the kill, ${kept.length} stored, ${stream.written} sent`,
      );
      await openConversation(again, question);
      await waitFor(again, showing(question, kept.length), { what: 'the stored answer in the chat' });
      await screenshot(again, 'quit-during-answer-long-conversation');
    } finally {
      await again.end();
    }
  });

  test('a file still being read at SIGTERM is named at the next start', async () => {
    const name = 'Skript-lang.pdf';
    const pdf = await longPdf(1_500);
    const { app, pid } = await start();
    assert.ok(pid, 'the program is found');
    try {
      await app.pages();
      await app.useWindow('workspace');
      await skipIntroductionIfShown(app);
      await catching(pid);
      await app.execute(
        'const bytes = Uint8Array.from(atob(arguments[1]), (c) => c.charCodeAt(0));' +
          'const data = new DataTransfer();' +
          "data.items.add(new File([bytes], arguments[0], { type: 'application/pdf' }));" +
          "document.querySelector('main').dispatchEvent(" +
          "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));",
        [name, pdf.toString('base64')],
      );
      await waitFor(app, "return document.querySelector('.source-chip--reading') !== null;", {
        what: 'the file being read',
      });
      process.kill(pid, 'SIGTERM');
      assert.ok(await ended(pid, 20_000), 'the program ends after SIGTERM');
    } finally {
      await app.end().catch(() => {});
    }

    const { app: again } = await start();
    try {
      await again.pages();
      await again.useWindow('workspace');
      const said = await waitFor(
        again,
        "return document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';",
        { what: 'the unread file named' },
      );
      assert.match(said, /Skript-lang\.pdf/);
      assert.match(said, /noch eingelesen, als Tavro beendet wurde|still being read when Tavro ended/);
      await screenshot(again, 'quit-during-answer-unread-file');
      // Named once: the note is gone from the stored workspace, and the file is no source.
      for (const deadline = Date.now() + 10_000; ; await sleep(200)) {
        const stored = await storedWorkspace(again);
        if (stored.readingFiles === undefined) {
          assert.ok(!stored.sources.some((source) => source.context.name === name));
          break;
        }
        assert.ok(Date.now() < deadline, 'the note of the unread file is removed');
      }
    } finally {
      await again.end();
    }
  });

  // A question waits while its files are read, and then while the pages of its pictures and
  // scans are recognised: six scanned pages take the page many seconds, so each end below comes
  // while it still waits. SIGTERM and the logout come at once: the program asks the page to write
  // what it holds. SIGKILL gives the page no word, so it comes once the question is stored.
  test('a question sent while a photo or a scanned PDF is read, or while its pages are recognised, is given back after SIGTERM, a logout and SIGKILL', async () => {
    const folder = mkdtempSync(join(tmpdir(), 'tavro-held-question-'));
    const common = [];
    for (let page = 0; page < 5; page += 1) common.push(await printedPage(folder, `C${page}`));
    // Each file's content its own: one already a source would be refused, not waited for.
    const photo = async (name) => ({ name, type: 'image/png', bytes: await printedPage(folder, name) });
    const scan = async (name) => ({
      name,
      type: 'application/pdf',
      bytes: await scannedPdf([await printedPage(folder, name), ...common]),
    });
    // Sent once the scan is read, while its pages are recognised, and the student types on: the
    // next start gives it back ahead of what was typed, naming the scan, in either language.
    const recognising = (end, name, language) => ({ end, name, language, typed: 'Und wie entsteht ATP?' });
    const rounds = [
      { end: 'SIGTERM', files: [await photo('Foto.png'), await scan('Scan-1.pdf')] },
      { end: 'logout', files: [await photo('Tafel.png'), await scan('Scan-2.pdf')] },
      { end: 'SIGKILL', files: [await photo('Heft.png'), await scan('Scan-3.pdf')] },
      { ...recognising('SIGTERM', 'Scan-4.pdf', 'de'), files: [await scan('Scan-4.pdf')] },
      { ...recognising('logout', 'Scan-5.pdf', 'en'), files: [await scan('Scan-5.pdf')] },
    ];
    rmSync(folder, { recursive: true, force: true });
    let { app, pid } = await start();
    try {
      for (const round of rounds) {
        const question = `Was steht auf den Seiten? (${round.end}${round.name ? `, ${round.name}` : ''})`;
        await app.pages();
        await app.useWindow('workspace');
        await skipIntroductionIfShown(app);
        await catching(pid);
        if (round.language) {
          const choice = round.language === 'en' ? 'English' : 'Deutsch';
          await click(app, '.top-bar__settings');
          await waitFor(
            app,
            "const button = [...document.querySelectorAll('.settings-layer button')]" +
              `.find((b) => b.textContent === ${JSON.stringify(choice)});` +
              'button?.click(); return button !== undefined;',
            { what: `the choice ${choice}` },
          );
          await waitFor(app, `return document.documentElement.lang === ${JSON.stringify(round.language)};`, {
            what: `the page in ${choice}`,
          });
          await click(app, '.settings-layer__bar > button');
        }
        await dropOnWorkspace(app, round.files);
        if (round.name) {
          await waitFor(
            app,
            "return [...document.querySelectorAll('.ask-field .source-chip__name')]" +
              `.some((n) => n.textContent === ${JSON.stringify(round.name)})` +
              " && document.querySelector('.source-chip--reading') === null;",
            { what: `${round.name} read`, timeoutMs: 60_000 },
          );
        } else {
          await waitFor(app, "return document.querySelector('.source-chip--reading') !== null;", {
            what: 'the files being read',
          });
        }
        await ask(app, question);
        // Taken: the field empties as the question is sent.
        await waitFor(app, "return document.querySelector('.ask-field__text')?.value === '';", {
          what: 'the question taken',
          timeoutMs: 5_000,
        });
        if (round.name || round.end === 'SIGKILL') {
          // Written while it waits; before the pages are recognised, naming the scan it waits for.
          // On a loaded machine that write took up to 12 s (two such sessions on two processors).
          for (const deadline = Date.now() + 60_000; ; await sleep(100)) {
            const stored = await storedWorkspace(app);
            const held = Object.values(stored.heldQuestions ?? {}).find((entry) => entry.text === question);
            if (held && (!round.name || held.waitsFor.includes(round.name))) break;
            assert.ok(
              Date.now() < deadline,
              `the question stored while it waits: ${JSON.stringify({
                held: stored.heldQuestions,
                draft: stored.draftPrompt,
                field: await app.execute("return document.querySelector('.ask-field__text')?.value"),
              })}`,
            );
          }
        }
        if (round.name) await type(app, '.ask-field__text', round.typed);
        if (round.end === 'SIGKILL') {
          process.kill(pid, 'SIGKILL');
        } else {
          process.kill(pid, 'SIGTERM');
          if (round.end === 'logout') {
            await sleep(5);
            process.kill(pid, 'SIGHUP');
          }
        }
        assert.ok(await ended(pid, 20_000), `the program ends after ${round.end}`);
        await app.end().catch(() => {});

        ({ app, pid } = await start());
        await app.pages();
        await app.useWindow('workspace');
        // Back in the ask field (ahead of what was typed), said not to be answered, and not
        // sent by itself.
        const expected = round.typed ? `${question}\n\n${round.typed}` : question;
        await waitFor(app, `return document.querySelector('.ask-field__text')?.value === ${JSON.stringify(expected)};`, {
          what: `the question back in the ask field after ${round.end}`,
        });
        const said = await waitFor(
          app,
          "return document.querySelector('.toast[role=\"alert\"] span')?.textContent ?? '';",
          { what: 'the question said to be unanswered' },
        );
        assert.match(said, /nicht mehr beantwortet|not answered/, said);
        if (round.name) {
          assert.ok(said.includes(round.name), said);
          assert.match(said, round.language === 'en' ? /still waiting for/ : /wartete noch auf/, said);
          await screenshot(app, `quit-during-answer-recognition-${round.end}-${round.language}`);
        } else if (round.end === 'SIGTERM') await screenshot(app, 'quit-during-answer-question-given-back');
        // The workspace holds five scans by now: its save takes a while on a busy machine.
        for (const deadline = Date.now() + 30_000; ; await sleep(200)) {
          const stored = await storedWorkspace(app);
          if (stored.heldQuestions === undefined && stored.draftPrompt === expected) {
            assert.ok(!stored.messages.some((message) => message.text === question), 'never sent by itself');
            break;
          }
          assert.ok(Date.now() < deadline, 'the question stored in the ask field, no longer held');
        }
        await catching(pid);
      }
    } finally {
      await app.end().catch(() => {});
    }
  });
});
