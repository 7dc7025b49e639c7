// What the student typed into a field that hands its text to the workspace only when it is
// left (a result's title in the editor, "About you" in the settings) is stored when the program
// ends with the field still focused: "Quit Tavro" in the status item's menu, SIGTERM, or a
// logout, at which the desktop sends SIGTERM and SIGHUP right after it; 300 ms after the last
// keystroke. The next start shows what was typed.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { rm } from 'node:fs/promises';
import { join } from 'node:path';
import { before, describe, test } from 'node:test';

import { click, screenshot, storedWorkspace, type, waitFor } from './page-actions.mjs';
import { catching, ended, start } from './program-end.mjs';
import { clickStatusMenu, statusMenu } from './status_menu.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const DOCUMENT_ID = '5b0c1d9e-8f3a-4c2b-9d1e-7a6f5e4d3c2b';

function workspaceWithResult() {
  const now = new Date().toISOString();
  return {
    version: 1,
    sources: [],
    documents: [
      {
        id: DOCUMENT_ID,
        title: 'Zellatmung',
        blocks: [{ type: 'paragraph', text: 'Glykolyse, Citratzyklus und Atmungskette.' }],
        sourceRefs: [],
        createdAt: now,
        updatedAt: now,
      },
    ],
    messages: [],
    resultIds: [DOCUMENT_ID],
    settings: { onboarded: true },
  };
}

// Opens the stored result from the home view's recent list in the editor.
async function openInEditor(app) {
  await click(app, '.recent__entry');
  await waitFor(
    app,
    'const edit = [...document.querySelectorAll("button")].find(' +
      '(b) => ["Bearbeiten", "Edit"].includes(b.textContent.trim()) && !b.disabled);' +
      'if (!edit) return false; edit.click(); return true;',
    { what: 'the edit button of the result' },
  );
  await waitFor(app, "return document.querySelector('#editor-title-field') !== null;", {
    what: 'the title field',
  });
}

describe('a title typed in the editor when the program ends', () => {
  before(async () => {
    await rm(join(process.env.HOME, '.local/share/com.tavro.desktop/workspace.enc'), {
      force: true,
    });
    const { app } = await start();
    try {
      await app.pages();
      await app.useWindow('workspace');
      const before = await app.invoke('load_workspace');
      const expectedHash =
        before.ok === null ? null : createHash('sha256').update(before.ok, 'utf8').digest('hex');
      const saved = await app.invoke('save_workspace', {
        data: JSON.stringify(workspaceWithResult()),
        expectedHash,
      });
      assert.ok('ok' in saved, JSON.stringify(saved));
    } finally {
      await app.end();
    }
  });

  test('is stored after Quit, SIGTERM and a logout, each 300 ms after the last keystroke', async () => {
    const rounds = [
      { end: 'quit', title: 'Zellatmung – vor dem Beenden' },
      { end: 'SIGTERM', title: 'Zellatmung – vor dem Abmelden' },
      { end: 'logout', title: 'Zellatmung – vor dem Sitzungsende' },
      { end: 'logout', about: 'Ich studiere Biologie im dritten Semester.' },
    ];
    let title = 'Zellatmung';
    let { app, pid } = await start();
    try {
      for (const round of rounds) {
        const { end } = round;
        assert.ok(pid, 'the program is found');
        await app.pages();
        await app.useWindow('workspace');
        let field;
        let text;
        if (round.title) {
          await openInEditor(app);
          field = '#editor-title-field';
          text = round.title;
        } else {
          await click(app, '.top-bar__settings');
          field = 'section[aria-label="Über dich"] textarea, section[aria-label="About you"] textarea';
          text = round.about;
        }
        const menu = end === 'quit' ? await statusMenu() : null;
        await catching(pid);
        // Everything in the field replaced by the new text; the field is not left.
        await type(app, field, `\uE009a\uE009${text}`);
        const typed = Date.now();
        assert.equal(
          await app.execute(
            `const field = document.activeElement; return field?.matches(${JSON.stringify(field)}) && field.value;`,
          ),
          text,
        );
        await sleep(typed + 300 - Date.now());
        if (end === 'quit') {
          await clickStatusMenu(menu.entries[2].label);
        } else {
          process.kill(pid, 'SIGTERM');
          // At a logout the session's end sends SIGHUP right after SIGTERM.
          if (end === 'logout') {
            await sleep(5);
            process.kill(pid, 'SIGHUP');
          }
        }
        assert.ok(await ended(pid), `the program ends after ${end}`);
        await app.end().catch(() => {});

        ({ app, pid } = await start());
        await app.pages();
        await app.useWindow('workspace');
        const stored = await storedWorkspace(app);
        if (round.title) title = round.title;
        assert.deepEqual(
          stored?.documents.map((document) => document.title),
          [title],
          `the title typed 300 ms before ${end}`,
        );
        if (round.about) {
          assert.equal(stored?.settings.aboutMe, round.about, `"About you" typed 300 ms before ${end}`);
          await click(app, '.top-bar__settings');
          await waitFor(
            app,
            `return document.querySelector(${JSON.stringify(field)})?.value === ${JSON.stringify(round.about)};`,
            { what: '"About you" shown after the new start' },
          );
          await screenshot(app, 'about-you-after-logout');
          await click(app, '.settings-layer__bar > button');
        }
        await waitFor(
          app,
          "return [...document.querySelectorAll('.recent__name')].map((n) => n.textContent)" +
            `.includes(${JSON.stringify(title)});`,
          { what: `the title stored at ${end} in the recent list` },
        );
      }
      await screenshot(app, 'editor-title-after-quit-sigterm-and-logout');
    } finally {
      await app.end();
    }
  });
});
