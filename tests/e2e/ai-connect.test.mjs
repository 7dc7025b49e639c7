// Connecting a cloud AI in the settings as a student does, against a stand-in of the
// provider's model list: the card says the key is being checked for as long as the check
// runs, a refused key shows its failure on that card (in view) and is gone, a service that
// cannot be reached leaves the key marked unchecked, and only a passing check says Tavro is
// ready. Before any of it, a new student without a cloud address is told that no AI is set
// up and led to the setup. Once in German on the light theme, the working key in English on
// the dark theme.
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { click, reloadPage, screenshot, skipIntroductionIfShown, type, waitFor } from './page-actions.mjs';
import { startWithStandIn } from './stand-in.mjs';

const HOST = 'generativelanguage.googleapis.com';
const DATA = join(process.env.HOME, '.local/share/com.tavro.desktop');
const CARD = '.ai-card[data-provider="gemini"]';
// Gemini keys are "AIza" and 35 more characters; the page refuses other shapes before asking.
const geminiKey = (word) => `AIza${word}`.padEnd(39, 'x');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const cardState = `return document.querySelector('${CARD} .ai-card__state')?.textContent ?? '';`;
const toast = "return document.querySelector('.toast')?.textContent ?? '';";

describe('connecting a cloud AI', () => {
  let stand;
  let mode = 'refuse';
  let held = [];
  const asked = [];

  before(async () => {
    await rm(join(DATA, 'workspace.enc'), { force: true });
    stand = await startWithStandIn(HOST, (req, res) => {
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
      // The test lets the check answer once it has seen what the card says meanwhile.
      held.push(answer);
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
    waitFor(app, `${cardState.replace('return ', 'const s = ')} return s === ${JSON.stringify(text)} && s;`, {
      what: `the card to say ${text}`,
    });

  test('a key is announced only once its check passed', async () => {
    const { app } = stand;
    await app.pages();
    await app.useWindow('workspace');
    await reloadPage(app, 'localStorage.setItem("tavro.language", "de")');
    await skipIntroductionIfShown(app);
    const shot = (name) => screenshot(app, `ai-connect-${name}`);

    // No cloud address: the built-in AI cannot answer, so the home view offers the setup and
    // a question ends in "almost ready", whose button opens the AI panel.
    const setUp = await waitFor(
      app,
      "return document.querySelector('.home-view__local button')?.textContent;",
      { what: 'the set-up hint on the home view' },
    );
    assert.equal(setUp, 'KI einrichten');
    assert.equal(await app.execute("return document.querySelector('.ai-pill');"), null);
    await shot('0-de-home-no-ai');
    await type(app, '.ask-field__text', 'Was ist Osmose?\uE007');
    const card = await waitFor(
      app,
      "return document.querySelector('.result-card[role=\"alert\"]')?.textContent;",
      { what: 'the set-up card', timeoutMs: 10_000 },
    );
    assert.match(card, /^Fast startklar/);
    assert.match(card, /Jetzt einrichten/);
    await shot('0-de-almost-ready');
    await waitFor(
      app,
      'const button = [...document.querySelectorAll(".result-card button")].find(' +
        '(b) => b.textContent === "Jetzt einrichten"); if (!button) return false; button.click(); return true;',
      { what: 'the set-up button' },
    );
    await waitFor(app, "return document.querySelector('.settings-fold:has(.ai-panel)')?.open === true;", {
      what: 'the AI panel opened',
    });
    // With no AI chosen the panel opens on the first cloud service's card.
    await waitFor(app, `return document.querySelector('${CARD} input[type="password"]') !== null;`, {
      what: 'the open Gemini card',
    });

    // A wrong key: "checking" while the service has not answered, never "connected".
    mode = 'refuse';
    await connect(app, geminiKey('falsch'));
    await shot('1-de-connect-pressed');
    await stateIs(app, 'Prüfe …');
    await sleep(2_000);
    assert.equal(await app.execute(cardState), 'Prüfe …');
    assert.doesNotMatch(await app.execute(toast), /Verbunden/);
    await shot('1-de-checking');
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
    assert.doesNotMatch(await app.execute(toast), /startklar/);
    const status = await app.invoke('ai_status');
    assert.equal(status.ok.providers.find((p) => p.id === 'gemini')?.configured, false);
    await shot('2-de-refused');

    // The service cannot be reached: the key stays, but the card does not call it connected.
    mode = 'drop';
    await connect(app, geminiKey('vielleicht'));
    await waitFor(app, `return document.querySelector('${CARD} [role="alert"]')?.textContent;`, {
      what: 'the unreachable service on the card',
    });
    await stateIs(app, 'Ungeprüft');
    assert.doesNotMatch(await app.execute(toast), /startklar/);
    await shot('3-de-unchecked');

    // English on the dark theme, chosen in the settings as a student does: the working key.
    for (const option of ['English', 'Dark']) {
      await waitFor(
        app,
        'const choice = [...document.querySelectorAll(".segmented__option")].find(' +
          `(b) => b.textContent === ${JSON.stringify(option)});` +
          'if (!choice) return false; choice.click(); return true;',
        { what: `the choice ${option}` },
      );
    }
    await waitFor(app, 'return document.documentElement.dataset.theme === "dark";', {
      what: 'the dark theme',
    });
    assert.equal(await app.execute(cardState), 'Not checked');
    mode = 'accept';
    await connect(app, geminiKey('richtig'));
    await stateIs(app, 'Checking …');
    assert.doesNotMatch(await app.execute(toast), /ready/);
    await answerHeldCheck();
    assert.match(
      await waitFor(app, `${toast.replace('return ', 'const t = ')} return /ready/.test(t) && t;`, {
        what: 'the ready notice',
      }),
      /Connected – Tavro is ready\./,
    );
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
        '  form: document.querySelector(`' + CARD + ' .ai-card__form`).getBoundingClientRect().width,' +
        '  rows: new Set(depths.map((d) => Math.round(d.getBoundingClientRect().top))).size,' +
        '  depths: depths.map((d) => d.textContent) };',
    );
    assert.equal(look.styled, true);
    assert.ok(look.widths.every((width) => width < look.form - 20), JSON.stringify(look));
    assert.deepEqual(look.depths, ['Fast', 'Thorough', 'Maximum']);
    assert.equal(look.rows, 1);
    await shot('4-en-dark-ready');
    await app.execute(`document.querySelector('.ai-panel__effort').scrollIntoView();`);
    await shot('5-en-dark-depth');
    assert.ok(asked.at(-1)?.includes(geminiKey('richtig')), 'the check used the new key');
  });
});
