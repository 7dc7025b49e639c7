// Connecting a cloud AI as a student does, against a stand-in of the provider: the shortcut brings
// up the bar while the introduction shows, and a question asked with no AI set up ends in "almost
// ready", whose button opens the AI panel clear of the settings bar, which offers no built-in AI
// without a cloud. There the card says the key is being checked for as long as the check runs; a
// refused key shows its failure on that card and is gone without any "disconnected" notice; a
// service that cannot be reached leaves the key marked unchecked; only a passing check says Tavro
// is ready, in a notice drawn above the settings. Back from the settings the card says which AI is
// ready and asks the question again on request. In German on the light theme, then in English on
// the dark theme after the student disconnected the working AI.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import {
  click,
  pageCopies,
  reloadPage,
  screenshot,
  skipIntroduction,
  type,
  waitFor,
} from './page-actions.mjs';
import { startWithStandIn } from './stand-in.mjs';
import { screenshot as screenShot, xdotool } from './x11.mjs';

const HOST = 'generativelanguage.googleapis.com';
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const CARD = '.ai-card[data-provider="gemini"]';
const ANSWER = 'Osmose ist die Diffusion von Wasser durch eine halbdurchlässige Membran.';
// Gemini keys are "AIza" and 35 more characters; the page refuses other shapes before asking.
const geminiKey = (word) => `AIza${word}`.padEnd(39, 'x');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const cardState = `return document.querySelector('${CARD} .ai-card__state')?.textContent ?? '';`;

// Every notice the page shows, in order, as the student would have seen them come and go.
const WATCH_NOTICES = `
  window.__notices = [];
  let last = '';
  new MutationObserver(() => {
    const text = document.querySelector('.toast span')?.textContent ?? '';
    if (text !== last && text !== '') window.__notices.push(text);
    last = text;
  }).observe(document.body, { subtree: true, childList: true, characterData: true });`;
const notices = 'return window.__notices;';

describe('connecting a cloud AI', () => {
  let stand;
  let mode = 'refuse';
  let hold = true;
  let held = [];
  const asked = [];
  const questions = [];

  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    stand = await startWithStandIn(HOST, (req, res) => {
      if (req.method === 'POST' && req.url === '/v1beta/openai/chat/completions') {
        let body = '';
        req.on('data', (chunk) => (body += chunk));
        req.on('end', () => {
          questions.push(JSON.parse(body));
          res.writeHead(200, { 'content-type': 'text/event-stream' });
          const chunk = (choice) => `data: ${JSON.stringify({ choices: [choice] })}\n\n`;
          res.write(chunk({ delta: { content: ANSWER } }));
          res.write(chunk({ delta: {}, finish_reason: 'stop' }));
          res.end('data: [DONE]\n\n');
        });
        return;
      }
      if (!req.url.startsWith('/v1beta/openai/models')) {
        res.writeHead(404);
        res.end();
        return;
      }
      asked.push(req.headers.authorization);
      if (mode === 'drop') {
        req.socket.destroy();
        return;
      }
      const answer = () => {
        if (mode === 'refuse') {
          res.writeHead(401, { 'content-type': 'application/json' });
          res.end(JSON.stringify({ error: { message: 'API key not valid.' } }));
          return;
        }
        res.writeHead(200, { 'content-type': 'application/json' });
        res.end(
          JSON.stringify({
            object: 'list',
            data: [{ id: 'models/gemini-2.5-flash' }, { id: 'models/gemini-2.5-pro' }],
          }),
        );
      };
      // While held, the test lets the check answer once it has seen what the card says meanwhile.
      if (hold) held.push(answer);
      else answer();
    });
  });

  after(async () => {
    // The key stays in the session's keychain otherwise, and later files would ask Gemini.
    await stand?.app.invoke('set_ai_key', { provider: 'gemini' }).catch(() => {});
    await stand?.end();
  });

  async function answerHeldCheck() {
    for (let i = 0; i < 100 && held.length === 0; ++i) await sleep(100);
    assert.equal(held.length, 1, 'the check reached the service');
    held.shift()();
  }

  async function connect(app, key) {
    await type(app, `${CARD} input[type="password"]`, `\uE009a\uE009${key}`);
    await click(app, `${CARD} button[type="submit"]`);
  }

  const stateIs = (app, text) =>
    waitFor(
      app,
      `${cardState.replace('return ', 'const s = ')} return s === ${JSON.stringify(text)} && s;`,
      {
        what: `the card to say ${text}`,
      },
    );

  // Clicks the button with exactly this text inside `scope`, once it is there.
  const press = (app, scope, text) =>
    waitFor(
      app,
      `const button = [...document.querySelectorAll(${JSON.stringify(`${scope} button`)})].find(` +
        `(b) => b.textContent === ${JSON.stringify(text)}); if (!button) return false; button.click(); return true;`,
      { what: `the button ${text}` },
    );

  // The notice once it says `text`, and whether it is what the student sees at its centre.
  const noticeOnTop = (app, text) =>
    waitFor(
      app,
      "const toast = document.querySelector('.toast');" +
        `if (toast?.querySelector('span')?.textContent !== ${JSON.stringify(text)}) return false;` +
        'const box = toast.getBoundingClientRect();' +
        'const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);' +
        "return { onTop: toast.contains(hit), hit: hit?.className ?? '' };",
      { what: `the notice ${text}` },
    );

  // Asks from the ask field with no AI set up and opens the AI panel from the card it ends in.
  async function askWithoutAi(app, question, texts) {
    await type(app, '.ask-field__text', `${question}\uE007`);
    const card = await waitFor(
      app,
      'return document.querySelector(\'.result-card[role="alert"]\')?.textContent;',
      { what: 'the set-up card', timeoutMs: 10_000 },
    );
    assert.ok(card.startsWith(texts.almostReady), card);
    const side = await app.execute(
      "return { prompt: document.querySelector('.result-side__prompt')?.textContent," +
        "  steps: [...document.querySelectorAll('.run-steps li')].map((li) => li.textContent) };",
    );
    assert.equal(side.prompt, texts.quoted);
    assert.ok(
      side.steps.length > 0 && side.steps.every((step) => !/Datei|file/.test(step)),
      String(side.steps),
    );
    await screenshot(app, `ai-connect-${texts.shot}-almost-ready`);
    await press(app, '.result-card', texts.setUpNow);
    await waitFor(
      app,
      "return document.querySelector('.settings-fold:has(.ai-panel)')?.open === true;",
      {
        what: 'the AI panel opened',
      },
    );
    // Scrolled to the AI section, whose heading stays below the settings' sticky bar.
    const clear = await waitFor(
      app,
      "const bar = document.querySelector('.settings-layer__bar').getBoundingClientRect();" +
        "const heading = document.querySelector('.settings-fold:has(.ai-panel) > summary').getBoundingClientRect();" +
        'return heading.top < innerHeight / 2 && { gap: heading.top - bar.bottom };',
      { what: 'the AI section scrolled into view' },
    );
    assert.ok(clear.gap >= 0, `the AI heading is ${-clear.gap} px under the bar`);
    await waitFor(
      app,
      `return document.querySelector('${CARD} input[type="password"]') !== null;`,
      {
        what: 'the open Gemini card',
      },
    );
  }

  // Back from the settings: the card says the chosen AI is ready and offers to ask again.
  async function backToReadyCard(app, texts) {
    await click(app, '.settings-layer__bar button');
    const ready = await waitFor(
      app,
      "const card = document.querySelector('.result-card[data-ready]');" +
        "return card && { title: card.querySelector('h2').textContent, text: card.querySelector('p').textContent };",
      { what: 'the ready card' },
    );
    assert.deepEqual(ready, { title: texts.ready, text: texts.readyText });
    assert.equal(
      await app.execute('return document.querySelector(\'.result-card[role="alert"]\');'),
      null,
    );
    await screenshot(app, `ai-connect-${texts.shot}-ready-card`);
  }

  test('a key is announced only once its check passed', async () => {
    const { app } = stand;
    await app.pages();
    await app.useWindow('workspace');
    await reloadPage(app, 'localStorage.setItem("tavro.language", "de")');
    await app.execute(WATCH_NOTICES);

    // Without a cloud address the introduction promises no built-in AI: it asks for one's own.
    await waitFor(app, "return document.querySelector('.intro') !== null;", {
      what: 'the introduction',
    });
    // The reload right after the start left one page: one introduction, started once.
    const copies = await pageCopies(app);
    assert.deepEqual([copies.introductions, copies.backdrops, copies.starts], [1, 1, 1]);
    await press(app, '.intro__actions', 'Los geht’s');
    const text = await waitFor(app, "return document.querySelector('.intro__ai-text')?.textContent;", {
      what: 'the AI step of the introduction',
    });
    assert.match(text, /^Für Antworten brauche ich eine KI/);
    await screenshot(app, 'ai-connect-0-de-intro-ai');

    // The shortcut the introduction teaches brings up the bar, never shown before, while the
    // introduction still shows; the student then turns back to it.
    await xdotool('key', 'ctrl+shift+d');
    await app.useWindow('bar');
    await waitFor(
      app,
      "return document.visibilityState === 'visible' &&" +
        " document.querySelector('[data-testid=desktop-widget]')?.dataset.widgetExpanded === 'true';",
      { what: 'the bar opened by the shortcut' },
    );
    await screenShot('ai-connect-0-de-intro-shortcut');
    await app.useWindow('workspace');
    assert.equal(await app.execute("return document.querySelector('.intro') !== null;"), true);
    assert.deepEqual(await app.invoke('open_workspace', {}), { ok: null });
    await skipIntroduction(app);

    // No cloud address: the built-in AI cannot answer, so the home view offers the setup.
    const setUp = await waitFor(
      app,
      "return document.querySelector('.home-view__local button')?.textContent;",
      { what: 'the set-up hint on the home view' },
    );
    assert.equal(setUp, 'KI einrichten');
    assert.equal(await app.execute("return document.querySelector('.ai-pill');"), null);
    await askWithoutAi(app, 'Was ist Osmose?', {
      almostReady: 'Fast startklar',
      quoted: '„Was ist Osmose?“',
      setUpNow: 'Jetzt einrichten',
      shot: '1-de',
    });
    // Without a cloud the built-in AI cannot answer, so the panel offers no card for it.
    assert.equal(
      await app.execute(
        "return document.querySelector('.settings-layer .ai-card[data-provider=\"tavro\"]');",
      ),
      null,
    );

    // A wrong key: "checking" while the service has not answered, never "connected".
    mode = 'refuse';
    await connect(app, geminiKey('falsch'));
    await stateIs(app, 'Prüfe …');
    await sleep(2_000);
    assert.equal(await app.execute(cardState), 'Prüfe …');
    await screenshot(app, 'ai-connect-2-de-checking');
    await answerHeldCheck();
    const refused = await waitFor(
      app,
      `const line = document.querySelector('${CARD} [role="alert"]');` +
        'if (!line) return false; const box = line.getBoundingClientRect();' +
        'return { text: line.textContent, inView: box.top >= 0 && box.bottom <= innerHeight };',
      { what: 'the refusal on the card' },
    );
    assert.match(refused.text, /Google Gemini hat den Schlüssel abgelehnt/);
    assert.equal(refused.inView, true, 'the failure is scrolled into view');
    assert.equal(await app.execute(cardState), '', 'the refused key is gone');
    // The key was never working: its removal is no disconnection (the card already says why).
    assert.deepEqual(await app.execute(notices), []);
    const status = await app.invoke('ai_status');
    assert.equal(status.ok.providers.find((p) => p.id === 'gemini')?.configured, false);
    await screenshot(app, 'ai-connect-3-de-refused');

    // The service cannot be reached: the key stays, but the card does not call it connected.
    mode = 'drop';
    await connect(app, geminiKey('vielleicht'));
    await waitFor(app, `return document.querySelector('${CARD} [role="alert"]')?.textContent;`, {
      what: 'the unreachable service on the card',
    });
    await stateIs(app, 'Ungeprüft');
    assert.deepEqual(await app.execute(notices), []);

    // The working key: Tavro is ready, said in a notice the settings do not hide.
    mode = 'accept';
    await connect(app, geminiKey('richtig'));
    await stateIs(app, 'Prüfe …');
    await answerHeldCheck();
    const shown = await noticeOnTop(app, 'Verbunden – Tavro ist startklar.');
    assert.equal(shown.onTop, true, `under the notice's centre lies ${shown.hit}`);
    await stateIs(app, 'Aktiv');
    await screenshot(app, 'ai-connect-4-de-connected');
    assert.ok(asked.at(-1)?.includes(geminiKey('richtig')), 'the check used the new key');

    await backToReadyCard(app, {
      ready: 'Startklar',
      readyText: 'Google Gemini ist verbunden. Soll ich deine Frage jetzt stellen?',
      shot: '5-de',
    });
    await press(app, '.result-card', 'Jetzt fragen');
    await waitFor(
      app,
      `return [...document.querySelectorAll('.chat-message--assistant')].some((m) => m.textContent.includes(${JSON.stringify(ANSWER)}));`,
      { what: 'the answer in the chat' },
    );
    assert.equal(questions.length, 1);
    assert.ok(JSON.stringify(questions[0].messages).includes('Was ist Osmose?'));
    assert.deepEqual(await app.execute(notices), ['Verbunden – Tavro ist startklar.']);

    // English on the dark theme, chosen in the settings as a student does.
    await click(app, '.top-bar__settings');
    for (const option of ['English', 'Dark']) await press(app, '.settings-layer', option);
    await waitFor(app, 'return document.documentElement.dataset.theme === "dark";', {
      what: 'the dark theme',
    });
    // The student disconnects the working AI: that one is announced.
    await click(app, '.settings-fold:has(.ai-panel) > summary');
    await click(app, `${CARD} .ai-card__head`);
    await app.execute('window.confirm = () => true;');
    await press(app, CARD, 'Disconnect');
    const gone = await noticeOnTop(app, 'Disconnected.');
    assert.equal(gone.onTop, true, `under the notice's centre lies ${gone.hit}`);
    await click(app, '.settings-layer__bar button');

    hold = false;
    await askWithoutAi(app, 'What is osmosis?', {
      almostReady: 'Almost ready',
      quoted: '“What is osmosis?”',
      setUpNow: 'Set up now',
      shot: '6-en-dark',
    });
    mode = 'refuse';
    await connect(app, geminiKey('wrong'));
    assert.match(
      await waitFor(app, `return document.querySelector('${CARD} [role="alert"]')?.textContent;`, {
        what: 'the refusal on the card',
      }),
      /Google Gemini rejected the key/,
    );
    mode = 'accept';
    await connect(app, geminiKey('right'));
    const ready = await noticeOnTop(app, 'Connected – Tavro is ready.');
    assert.equal(ready.onTop, true, `under the notice's centre lies ${ready.hit}`);
    await stateIs(app, 'Active');
    assert.equal(
      await app.execute("return document.querySelector('.ai-panel__success')?.textContent;"),
      'Connected · gemini-2.5-flash',
    );
    // The card's buttons and the thinking depth: styled, the depths on one line.
    const look = await app.execute(
      `const buttons = [...document.querySelectorAll('${CARD} .ai-card__form button')];` +
        "const depths = [...document.querySelectorAll('.ai-panel__effort .segmented__option')];" +
        'return { styled: buttons.every((b) => /button-(quiet|primary)/.test(b.className)),' +
        '  widths: buttons.map((b) => b.getBoundingClientRect().width),' +
        '  form: document.querySelector(`' +
        CARD +
        ' .ai-card__form`).getBoundingClientRect().width,' +
        '  rows: new Set(depths.map((d) => Math.round(d.getBoundingClientRect().top))).size,' +
        '  depths: depths.map((d) => d.textContent) };',
    );
    assert.equal(look.styled, true);
    assert.ok(
      look.widths.every((width) => width < look.form - 20),
      JSON.stringify(look),
    );
    assert.deepEqual(look.depths, ['Fast', 'Thorough', 'Maximum']);
    assert.equal(look.rows, 1);
    await screenshot(app, 'ai-connect-7-en-dark-connected');
    await app.execute(`document.querySelector('.ai-panel__effort').scrollIntoView();`);
    await screenshot(app, 'ai-connect-8-en-dark-depth');

    await backToReadyCard(app, {
      ready: 'Ready',
      readyText: 'Google Gemini is connected. Shall I ask your question now?',
      shot: '9-en-dark',
    });

    // A notice raised in the introduction (a modal dialog of its own) is drawn above it too.
    // The last one is dismissed first, so the next is told apart from it.
    await click(app, '.toast button');
    await waitFor(app, "return document.querySelector('.toast') === null;", {
      what: 'the notice dismissed',
    });
    await click(app, '.top-bar__settings');
    await press(app, '.settings-layer', 'Show');
    await waitFor(app, "return document.querySelector('.intro') !== null;", {
      what: 'the introduction',
    });
    await press(app, '.intro__actions', "Let's go");
    // Still no cloud address; an AI of the student's own is there already.
    assert.equal(
      await waitFor(app, "return document.querySelector('.intro__ai-text')?.textContent;", {
        what: 'the AI step of the introduction',
      }),
      'For answers I need an AI: connect your own below – or work fully offline with Ollama.',
    );
    await click(app, `.intro ${CARD} .ai-card__head`);
    await connect(app, geminiKey('again'));
    const inIntro = await noticeOnTop(app, 'Connected – Tavro is ready.');
    assert.equal(inIntro.onTop, true, `under the notice's centre lies ${inIntro.hit}`);
    await screenshot(app, 'ai-connect-10-en-dark-intro-notice');
    await skipIntroduction(app);
    assert.deepEqual(await app.execute(notices), [
      'Verbunden – Tavro ist startklar.',
      'Disconnected.',
      'Connected – Tavro is ready.',
      'Connected – Tavro is ready.',
    ]);
  });
});
