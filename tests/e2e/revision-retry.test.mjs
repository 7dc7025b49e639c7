// A revision that failed, tried again after the student removed one of the two sources the
// result cited: the stand-in AI answers the first revision request with an HTTP 500, the student
// removes the first cited source by its chip, clicks "Nochmal" / "Try again", and the AI then
// copies the earlier text with the markers it was fed. The revised result numbers only the
// remaining source, names the removed one's citation in its warning, and its Markdown and PDF
// (read back with pdftotext) print no raw marker and no number naming the removed source.
// German and English.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import {
  existsSync,
  mkdtempSync,
  readFileSync,
  realpathSync,
  rmSync,
} from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import {
  click,
  connectOllama,
  reloadPage,
  screenshot,
  skipIntroductionIfShown,
  storedWorkspace,
  type,
  waitFor,
} from "./page-actions.mjs";
import { dialog, gone, SAVE_DIALOG, saveAs } from "./save-dialog.mjs";
import { DesktopSession } from "./webdriver.mjs";
import { waitFor as waitUntil } from "./x11.mjs";

const DATA = join(process.env.HOME, ".local/share/com.tavro.desktop");

const hasPdfText =
  spawnSync("sh", ["-c", "command -v pdftotext"]).status === 0;

// Per language: the two sources in the order they are dropped, each with its text and the
// sentence the AI writes from it; the first of them is removed before the retry.
const CASES = {
  de: {
    sources: [
      [
        "notiz.txt",
        "Die Alpen sind das höchste Gebirge Europas.",
        "Die Alpen ragen hoch auf",
      ],
      [
        "regen.txt",
        "In Bern fallen im Jahr etwa tausend Millimeter Regen.",
        "In Bern regnet es viel",
      ],
    ],
    question: "Fasse die Quellen zum Klima der Alpen als PDF zusammen",
    revise: "kürzer",
    titles: ["Klima der Alpen", "Klima der Alpen kurz"],
    tryAgain: "Nochmal",
    warning:
      "Die Quellenangabe 1 („notiz.txt“) ließ sich nicht in die Überarbeitung übernehmen: " +
      "Die Quelle ist nicht mehr unter deinen Unterlagen.",
    stem: "klima-erneut",
    saved: "Gespeichert",
  },
  en: {
    sources: [
      [
        "note.txt",
        "The Alps are the highest mountain range in Europe.",
        "The Alps rise high",
      ],
      [
        "rain.txt",
        "About a thousand millimetres of rain fall in Bern each year.",
        "Bern gets a lot of rain",
      ],
    ],
    question: "Summarise the sources on the climate of the Alps as a PDF",
    revise: "shorter",
    titles: ["Climate of the Alps", "Climate of the Alps short"],
    tryAgain: "Try again",
    warning:
      "The citation 1 (“note.txt”) could not be carried into the revision: " +
      "the source is no longer among your materials.",
    stem: "climate-again",
    saved: "Saved",
  },
};

const line = (message) =>
  JSON.stringify({ message: { role: "assistant", ...message }, done: false }) +
  "\n";

// The rows of passages the page gave the AI with the request: {marker, name}.
function passagesOf(input) {
  const json = input.split("\n").find((row) => row.startsWith("[{"));
  return (json === undefined ? [] : JSON.parse(json)).map((row) => ({
    marker: row.kennung ?? row.marker,
    name: row.name,
  }));
}

// The earlier results the page gave the AI to read (never to cite): {name, text}.
function resultsOf(input) {
  const rows = input.split("\n").filter((row) => row.startsWith("[{"));
  return rows.length < 2 ? [] : JSON.parse(rows[1]);
}

// Answers like Ollama. The question gets a result citing the two sources in their order. The
// first revision request of a language fails with an HTTP 500; a later one gets the earlier
// result's sentences as they were fed, markers and all. `log` records every revision request.
function standInOllama(log) {
  return createServer((req, res) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      if (req.url === "/api/tags") {
        res.writeHead(200, { "content-type": "application/json" });
        res.end(JSON.stringify({ models: [{ name: "qwen3:8b" }] }));
        return;
      }
      const { messages } = JSON.parse(body);
      const input = String(
        messages.findLast((message) => message.role === "user")?.content ?? "",
      );
      const form = Object.values(CASES).find(
        (entry) =>
          input.startsWith(entry.question) || input.startsWith(entry.revise),
      );
      let content = "Gern.";
      if (form !== undefined && input.startsWith(form.question)) {
        const markers = new Map(
          passagesOf(input).map(({ marker, name }) => [name, marker]),
        );
        content =
          `# ${form.titles[0]}\n\n` +
          form.sources
            .map(([name, , sentence]) => `${sentence} [${markers.get(name)}].`)
            .join("\n\n");
      } else if (form !== undefined && input.startsWith(form.revise)) {
        const fed = (resultsOf(input)[0]?.text ?? "")
          .split("\n\n")
          .filter((paragraph) => paragraph !== "" && !paragraph.startsWith("#"));
        const attempt = {
          form,
          passages: passagesOf(input).map(({ name }) => name),
          fed,
        };
        log.push(attempt);
        if (log.filter((entry) => entry.form === form).length === 1) {
          res.writeHead(500, { "content-type": "application/json" });
          res.end(JSON.stringify({ error: "model runner has unexpectedly stopped" }));
          return;
        }
        content = `# ${form.titles[1]}\n\n${fed.join("\n\n")}`;
      }
      res.writeHead(200, { "content-type": "application/x-ndjson" });
      res.write(line({ content }));
      res.end(JSON.stringify({ done: true, done_reason: "stop" }) + "\n");
    });
  });
}

// Drops a text file onto the page as the file manager would.
function dropText(app, name, text) {
  return app.execute(
    "const data = new DataTransfer();" +
      "data.items.add(new File([arguments[1]], arguments[0], { type: 'text/plain' }));" +
      "document.querySelector('main').dispatchEvent(" +
      "  new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));",
    [name, text],
  );
}

describe("a failed revision tried again after a cited source was removed", () => {
  let app;
  let folder;
  let server;
  const log = [];

  before(async () => {
    rmSync(join(DATA, "workspace.enc"), { force: true });
    server = standInOllama(log);
    await new Promise((resolve, reject) => {
      server.once("error", reject);
      server.listen(11434, "127.0.0.1", resolve);
    });
    folder = realpathSync(mkdtempSync(join(tmpdir(), "tavro-retry-")));
    app = await DesktopSession.start();
    await app.pages();
    await app.useWindow("workspace");
    await skipIntroductionIfShown(app);
  });

  after(async () => {
    await app?.end();
    await new Promise((resolve) =>
      server ? server.close(resolve) : resolve(),
    );
    if (folder) rmSync(folder, { recursive: true, force: true });
  });

  // Waits for the result titled `title` once no run is active; returns what the view shows.
  async function shownResult(title) {
    return waitFor(
      app,
      "if (document.querySelector('[data-run-active]')) return false;" +
        "const sheet = document.querySelector('.result-document');" +
        `if (sheet?.querySelector('.doc-title')?.textContent !== ${JSON.stringify(title)}) return false;` +
        "return { text: sheet.textContent," +
        "  cites: [...sheet.querySelectorAll('.doc-cite')].map((c) => c.textContent)," +
        "  buttons: [...sheet.parentElement.querySelectorAll('.citations .citation')].map((b) => b.textContent)," +
        "  warnings: [...document.querySelectorAll('.result-warning')].map((w) => w.textContent) };",
      { what: `the result ${title}`, timeoutMs: 60_000 },
    );
  }

  // Saves the shown result in `format` through the save dialog; returns the file's path.
  async function save(format, stem, saved) {
    await click(app, `.result-save button[data-format="${format}"]`);
    const id = await dialog(SAVE_DIALOG, `save as ${format}`);
    const path = join(folder, `${stem}.${format}`);
    await saveAs(id, path);
    await gone(id);
    await waitUntil(() => existsSync(path), { what: `the saved ${format}` });
    await waitFor(
      app,
      "const text = document.querySelector('.toast span')?.textContent ?? '';" +
        `return text.startsWith(${JSON.stringify(`${saved}: ${stem}.${format}`)});`,
      { what: `the notice of the saved ${format}` },
    );
    return path;
  }

  for (const [language, form] of Object.entries(CASES)) {
    test(
      `${language === "de" ? "German" : "English"}: trying a failed revision again cites only the sources still there`,
      { skip: !hasPdfText && "pdftotext is not installed" },
      async () => {
        const [[removed, , removedSentence], [kept, , keptSentence]] =
          form.sources;
        await reloadPage(
          app,
          'localStorage.setItem("tavro.language", arguments[0])',
          [language],
        );
        await skipIntroductionIfShown(app);
        while (
          await app.execute(
            "return document.querySelector('.ask-field .source-chip__remove') !== null;",
          )
        )
          await click(app, ".ask-field .source-chip__remove");
        for (const [name, text] of form.sources) {
          await dropText(app, name, text);
          await waitFor(
            app,
            "return [...document.querySelectorAll('.source-chip__name')]" +
              `.some((n) => n.textContent === ${JSON.stringify(name)});`,
            { what: `${name} as a source` },
          );
        }
        if ((await storedWorkspace(app))?.settings?.aiProvider !== "ollama")
          await connectOllama(app);

        await type(app, ".ask-field__text", `${form.question}\uE007`);
        const first = await shownResult(form.titles[0]);
        assert.deepEqual(first.buttons, [`1 · ${removed}`, `2 · ${kept}`]);

        // The first revision request fails: the chat shows the failure with its retry button.
        await type(app, "#revision-text", form.revise);
        await click(app, '.revision-form button[type="submit"]');
        const failure = await waitFor(
          app,
          "if (document.querySelector('[data-run-active]')) return false;" +
            "const card = document.querySelector('.chat-failure');" +
            "return card && { error: card.querySelector('p').textContent," +
            "  button: card.querySelector('button')?.textContent };",
          { what: "the failed revision", timeoutMs: 60_000 },
        );
        assert.equal(failure.button, form.tryAgain, JSON.stringify(failure));
        await screenshot(app, `revision-retry-${language}-failed`);
        const attempts = () => log.filter((entry) => entry.form === form);
        assert.equal(attempts().length, 1);
        assert.deepEqual(attempts()[0].passages, [removed, kept]);

        // The student removes the first cited source, then tries again.
        await click(
          app,
          `.ask-field .source-chip__remove[aria-label*=${JSON.stringify(removed)}]`,
        );
        await waitFor(
          app,
          "return ![...document.querySelectorAll('.source-chip__name')]" +
            `.some((n) => n.textContent === ${JSON.stringify(removed)});`,
          { what: `${removed} removed` },
        );
        await click(app, ".chat-failure button");

        const shown = await shownResult(form.titles[1]);
        // The retry was worked out from the workspace as it is now: the AI saw only the
        // remaining source, as S1, and the removed one's sentence without a marker.
        assert.equal(attempts().length, 2);
        assert.deepEqual(attempts()[1].passages, [kept]);
        assert.deepEqual(attempts()[1].fed, [
          `${removedSentence}.`,
          `${keptSentence} [S1].`,
        ]);
        assert.deepEqual(
          { cites: shown.cites, buttons: shown.buttons, warnings: shown.warnings },
          { cites: ["1"], buttons: [`1 · ${kept}`], warnings: [form.warning] },
        );
        assert.doesNotMatch(shown.text, /\[S\d/);

        const workspace = await waitUntil(
          async () => {
            const stored = await storedWorkspace(app);
            return (
              stored?.documents.some(
                (entry) => entry.title === form.titles[1],
              ) && stored
            );
          },
          { timeoutMs: 20_000, what: `the stored result ${form.titles[1]}` },
        );
        assert.ok(
          !workspace.sources.some((source) => source.context.name === removed),
          "the removed source stays removed",
        );
        const keptId = workspace.sources.find(
          (source) => source.context.name === kept,
        )?.context.id;
        assert.deepEqual(
          workspace.documents
            .find((entry) => entry.title === form.titles[1])
            .sourceRefs.map((reference) => [
              reference.label.replace(/^S\d+ · /, ""),
              reference.contextId,
            ]),
          [[kept, keptId]],
        );
        await screenshot(app, `revision-retry-${language}`);

        // The Markdown writes "[S1]" after the kept sentence and lists "\[S1\] name"; the PDF
        // prints a raised 1 and a list of "01 name". Neither prints the removed source.
        const md = readFileSync(await save("md", form.stem, form.saved), "utf8");
        const pdf = spawnSync(
          "pdftotext",
          [await save("pdf", form.stem, form.saved), "-"],
          { encoding: "utf8" },
        ).stdout;
        for (const [format, text] of [
          ["md", md],
          ["pdf", pdf],
        ]) {
          const flat = text.replace(/\s+/g, " ");
          assert.ok(!flat.includes(removed), `${format} names ${removed}:\n${text}`);
          assert.ok(flat.includes(kept), `${format}:\n${text}`);
          // The removed source's sentence stays, without a number of its own.
          assert.ok(
            flat.includes(`${removedSentence}. ${keptSentence}`),
            `${format}:\n${text}`,
          );
        }
        // In the Markdown, the only markers are the kept sentence's and its list entry's.
        assert.deepEqual(
          [...md.matchAll(/\\?\[S\d+\\?\]/g)].map(([marker]) => marker),
          ["[S1]", "\\[S1\\]"],
          md,
        );
        assert.match(md.replace(/\s+/g, " "), new RegExp(`${keptSentence} \\[S1\\]`));
        assert.match(md.replace(/\s+/g, " "), new RegExp(`\\\\\\[S1\\\\\\] ${kept}`));
        assert.doesNotMatch(pdf, /\[S/, pdf);
        const pdfFlat = pdf.replace(/\s+/g, " ");
        assert.match(pdfFlat, new RegExp(`${keptSentence} ?1\\.`), pdf);
        assert.match(pdfFlat, new RegExp(`(?:^|[^\\d])0?1 ?${kept}`), pdf);
        assert.doesNotMatch(pdfFlat, new RegExp(`(?:^|[^\\d])0?2 ?[\\w-]+\\.txt`), pdf);
      },
    );
  }
});
