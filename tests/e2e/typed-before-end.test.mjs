// What the student typed into a field that hands its text to the workspace only when it is
// left (a result's title in the editor) is stored when the program ends with the field still
// focused: "Quit Tavro" in the status item's menu, or SIGTERM as the desktop sends it at logout,
// 300 ms after the last keystroke. The next start shows the typed title.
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

  test('is stored after Quit and after SIGTERM, each 300 ms after the last keystroke', async () => {
    const rounds = [
      { end: 'quit', title: 'Zellatmung – vor dem Beenden' },
      { end: 'SIGTERM', title: 'Zellatmung – vor dem Abmelden' },
    ];
    let { app, pid } = await start();
    try {
      for (const { end, title } of rounds) {
        assert.ok(pid, 'the program is found');
        await app.pages();
        await app.useWindow('workspace');
        await openInEditor(app);
        const menu = end === 'quit' ? await statusMenu() : null;
        await catching(pid);
        // Everything in the field replaced by the new title; the field is not left.
        await type(app, '#editor-title-field', `\uE009a\uE009${title}`);
        const typed = Date.now();
        assert.equal(
          await app.execute(
            "const field = document.activeElement; return field?.id === 'editor-title-field' && field.value;",
          ),
          title,
        );
        await sleep(typed + 300 - Date.now());
        if (end === 'quit') await clickStatusMenu(menu.entries[2].label);
        else process.kill(pid, 'SIGTERM');
        assert.ok(await ended(pid), `the program ends after ${end}`);
        await app.end().catch(() => {});

        ({ app, pid } = await start());
        await app.pages();
        await app.useWindow('workspace');
        const stored = await storedWorkspace(app);
        assert.deepEqual(
          stored?.documents.map((document) => document.title),
          [title],
          `the title typed 300 ms before ${end}`,
        );
        await waitFor(
          app,
          "return [...document.querySelectorAll('.recent__name')].map((n) => n.textContent)" +
            `.includes(${JSON.stringify(title)});`,
          { what: `the title stored at ${end} in the recent list` },
        );
      }
      await screenshot(app, 'editor-title-after-quit-and-sigterm');
    } finally {
      await app.end();
    }
  });
});
