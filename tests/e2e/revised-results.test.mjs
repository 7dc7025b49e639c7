// A result that cites four of the student's sources, revised through "Anpassen" / "Adjust" in
// the real program with a stand-in AI: once where the AI copies the earlier text with the
// markers it was fed, once where it searches again with the earlier result's own words and
// cites the first hit of each search, and once more after an Excel run, reopened from the
// recent list with its citation buttons, in its own format. Every result is saved
// as PDF, Word and Markdown through the save dialog and read back (pdftotext, the Word file's
// XML, the Markdown text): every number printed after a sentence names the student's source of
// that sentence, never the earlier result, and no citation is lost without a warning. German
// and English.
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

const hasTool = (tool) =>
  spawnSync("sh", ["-c", `command -v ${tool}`]).status === 0;
const hasReaders = hasTool("pdftotext") && hasTool("unzip");

// Per language: the four sources in the order they are dropped (so their passages are S1 to S4
// of the first run), each with its text, a word only it holds (what the AI searches for) and the
// sentence the AI writes from it; the question, the two instructions and the three titles.
const CASES = {
  de: {
    sources: [
      [
        "notiz.txt",
        "Die Alpen sind das höchste Gebirge Europas.",
        "Gebirge",
        "Die Alpen ragen hoch auf",
      ],
      [
        "regen.txt",
        "In Bern fallen im Jahr etwa tausend Millimeter Regen.",
        "Millimeter",
        "In Bern regnet es viel",
      ],
      [
        "gletscher.txt",
        "Gletscher schleifen über Jahrtausende tiefe Täler.",
        "Jahrtausende",
        "Gletscher formen Täler",
      ],
      [
        "foehn.txt",
        "Der Föhn ist ein warmer Fallwind der Alpennordseite.",
        "Fallwind",
        "Der Föhn wärmt die Täler",
      ],
    ],
    question: "Fasse die Quellen zum Klima der Alpen als PDF zusammen",
    copy: "kürzer",
    search: "Belege bitte neu suchen",
    again: "noch einmal kürzer",
    table: "Zeige den Regen in Bern als Excel-Tabelle",
    read: "Schreib das letzte Ergebnis als PDF neu",
    tableTitle: "Regen in Bern",
    titles: [
      "Klima der Alpen",
      "Klima der Alpen kurz",
      "Klima der Alpen neu belegt",
      "Klima der Alpen erneut",
      "Klima der Alpen nachgelesen",
    ],
    stem: "klima",
    saved: "Gespeichert",
    sourcesHeading: "Quellen",
  },
  en: {
    sources: [
      [
        "note.txt",
        "The Alps are the highest mountain range in Europe.",
        "highest",
        "The Alps rise high",
      ],
      [
        "rain.txt",
        "About a thousand millimetres of rain fall in Bern each year.",
        "millimetres",
        "Bern gets a lot of rain",
      ],
      [
        "glacier.txt",
        "Glaciers grind deep valleys over thousands of years.",
        "grind",
        "Glaciers shape valleys",
      ],
      [
        "foehn.txt",
        "The foehn is a warm downslope wind north of the Alps.",
        "downslope",
        "The foehn warms the valleys",
      ],
    ],
    question: "Summarise the sources on the climate of the Alps as a PDF",
    copy: "shorter",
    search: "please search the sources again",
    again: "once more shorter",
    table: "Show the rain in Bern as an Excel table",
    read: "Write the last result anew as a PDF",
    tableTitle: "Rain in Bern",
    titles: [
      "Climate of the Alps",
      "Climate of the Alps short",
      "Climate of the Alps cited anew",
      "Climate of the Alps again",
      "Climate of the Alps read back",
    ],
    stem: "climate",
    saved: "Saved",
    sourcesHeading: "Sources",
  },
};

const line = (message) =>
  JSON.stringify({ message: { role: "assistant", ...message }, done: false }) +
  "\n";

// The rows of passages the page gave the AI with the request: {marker, name, excerpt}.
function passagesOf(input) {
  const json = input.split("\n").find((row) => row.startsWith("[{"));
  return (json === undefined ? [] : JSON.parse(json)).map((row) => ({
    marker: row.kennung ?? row.marker,
    name: row.name,
    excerpt: row.auszug ?? row.excerpt,
  }));
}

// The earlier results the page gave the AI to read (never to cite): {name, text}.
function resultsOf(input) {
  const rows = input.split("\n").filter((row) => row.startsWith("[{"));
  return rows.length < 2 ? [] : JSON.parse(rows[1]);
}

// Answers like Ollama. The first question gets a result citing the sources as the third,
// first, fourth and second passage. "copy" (and "again") gets the earlier result's sentences,
// with their markers as they were fed, in reverse order; "search" searches with each sentence
// of the earlier result, then cites for each sentence the first passage its search returned,
// as a hasty model would. `log` records what the AI did.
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
      const form = Object.values(CASES).find((entry) =>
        [
          entry.question,
          entry.copy,
          entry.search,
          entry.again,
          entry.table,
          entry.read,
        ].some((prompt) =>
          input.startsWith(prompt),
        ),
      );
      let reply = { content: "Gern." };
      if (form !== undefined && input.startsWith(form.question)) {
        const markers = new Map(
          passagesOf(input).map(({ marker, name }) => [name, marker]),
        );
        const order = [2, 0, 3, 1].map((index) => form.sources[index]);
        log.push({ kind: "first", fed: [...markers] });
        // It appends a sources list of its own, as models like to.
        reply.content =
          `# ${form.titles[0]}\n\n` +
          order
            .map(
              ([name, , , sentence]) => `${sentence} [${markers.get(name)}].`,
            )
            .join("\n\n") +
          `\n\n## ${form.sourcesHeading}\n\n` +
          order.map(([name]) => `- ${name} [${markers.get(name)}]`).join("\n");
      } else if (
        form !== undefined &&
        (input.startsWith(form.copy) || input.startsWith(form.again))
      ) {
        const passages = passagesOf(input);
        const results = resultsOf(input);
        const kept = (results[0]?.text ?? "")
          .split("\n\n")
          .filter((paragraph) => /\[S\d+\]\.$/.test(paragraph))
          .reverse();
        log.push({ kind: "copy", passages, results, kept });
        const title = input.startsWith(form.again)
          ? form.titles[3]
          : form.titles[1];
        reply.content = `# ${title}\n\n${kept.join("\n\n")}`;
      } else if (form !== undefined && input.startsWith(form.read)) {
        // It reads the latest earlier result and copies its sentences with their markers.
        const read = messages.find((message) => message.role === "tool");
        if (read === undefined) {
          reply = {
            content: "",
            tool_calls: [
              { function: { name: "read_result", arguments: { result: "R1" } } },
            ],
          };
        } else {
          const kept = String(read.content)
            .split("\n\n")
            .filter((paragraph) => /\[S\d+\]\.$/.test(paragraph))
            .reverse();
          log.push({ kind: "read", kept });
          reply.content = `# ${form.titles[4]}\n\n${kept.join("\n\n")}`;
        }
      } else if (form !== undefined && input.startsWith(form.table)) {
        reply.content = `# ${form.tableTitle}\n\n| Ort | mm |\n| --- | --- |\n| Bern | 1000 |`;
      } else if (form !== undefined && input.startsWith(form.search)) {
        // One search per sentence of the earlier result, with that sentence's words: they stand
        // most often in the earlier result itself.
        const answers = messages
          .filter((message) => message.role === "tool")
          .map((message) =>
            /^\[(S\d+)\] ([^\n]+)$/m.exec(String(message.content)),
          );
        if (answers.length === 0) {
          reply = {
            content: "",
            tool_calls: form.sources.map(([, , , sentence]) => ({
              function: {
                name: "search_sources",
                arguments: { query: sentence },
              },
            })),
          };
        } else {
          // The first hit of each sentence's search is what the sentence cites.
          const first = answers.map((match) => [match?.[2], match?.[1]]);
          const markers = new Map(
            first.map(([, marker], index) => [form.sources[index][0], marker]),
          );
          const order = [1, 3, 0, 2].map((index) => form.sources[index]);
          log.push({ kind: "search", found: first });
          reply.content =
            `# ${form.titles[2]}\n\n` +
            order
              .map(
                ([name, , , sentence]) => `${sentence} [${markers.get(name)}].`,
              )
              .join("\n\n");
        }
      }
      res.writeHead(200, { "content-type": "application/x-ndjson" });
      res.write(line(reply));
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

// The text of a Word file: its paragraphs' runs, one paragraph a line.
function wordText(path) {
  const xml = spawnSync("unzip", ["-p", path, "word/document.xml"], {
    encoding: "utf8",
  }).stdout;
  return xml
    .replace(/<\/w:p>/g, "\n")
    .replace(/<w:tab\/>/g, " ")
    .replace(/<[^>]+>/g, "")
    .replace(/&amp;/g, "&")
    .replace(/&lt;/g, "<")
    .replace(/&gt;/g, ">")
    .replace(/&quot;/g, '"')
    .replace(/&apos;/g, "'");
}

/**
 * For every sentence: the numbers printed after it and the source file each one names in the
 * file's sources list. PDF and Word print a raised number and a list of "01 name"; the Markdown
 * writes "[S1]" and a list of "\[S1\] name".
 */
function attributions(text, sentences, format) {
  const flat = text.replace(/\s+/g, " ");
  return sentences.map((sentence) => {
    const numbers =
      format === "md"
        ? [
            ...(
              new RegExp(`${sentence} ((?:\\[S\\d+\\])+)`).exec(flat)?.[1] ?? ""
            ).matchAll(/\d+/g),
          ].map(([number]) => number)
        : (new RegExp(`${sentence} ?(\\d+(?:,\\d+)*)\\.`)
            .exec(flat)?.[1]
            ?.split(",") ?? []);
    const entry = (number) =>
      format === "md"
        ? new RegExp(`\\\\\\[S${number}\\\\\\] ([\\w-]+\\.txt)`).exec(flat)?.[1]
        : new RegExp(`(?:^|[^\\d])0?${number} ?([\\w-]+\\.txt)`).exec(
            flat.slice(flat.search(/(?:Quellen|Sources) ?0?1 ?[\w-]+\.txt/)),
          )?.[1];
    return { sentence, names: numbers.map(entry) };
  });
}

describe("revised results keep citing the student sources", () => {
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
    folder = realpathSync(mkdtempSync(join(tmpdir(), "tavro-revised-")));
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
        "return { cites: [...sheet.querySelectorAll('.doc-cite')].map((c) => c.textContent)," +
        "  buttons: [...sheet.parentElement.querySelectorAll('.citations .citation')].map((b) => b.textContent)," +
        "  warnings: [...document.querySelectorAll('.result-warning')].map((w) => w.textContent) };",
      { what: `the result ${title}`, timeoutMs: 60_000 },
    );
  }

  // Saves the shown result as PDF, Word and Markdown; returns the three files' texts.
  async function savedTexts(stem, saved) {
    const texts = {};
    for (const format of ["pdf", "docx", "md"]) {
      await click(app, `.result-save button[data-format="${format}"]`);
      const save = await dialog(SAVE_DIALOG, `save as ${format}`);
      const path = join(folder, `${stem}.${format}`);
      await saveAs(save, path);
      await gone(save);
      await waitUntil(() => existsSync(path), { what: `the saved ${format}` });
      const notice = await waitFor(
        app,
        "const text = document.querySelector('.toast span')?.textContent ?? '';" +
          `return text.includes(${JSON.stringify(`${stem}.${format}`)}) && text;`,
        { what: `the notice of the saved ${format}` },
      );
      // An export warning would follow on a second line: there is none.
      assert.equal(notice, `${saved}: ${stem}.${format}`);
    }
    texts.pdf = spawnSync("pdftotext", [join(folder, `${stem}.pdf`), "-"], {
      encoding: "utf8",
    }).stdout;
    texts.docx = wordText(join(folder, `${stem}.docx`));
    texts.md = readFileSync(join(folder, `${stem}.md`), "utf8");
    return texts;
  }

  /**
   * The result's sentences in `order` (indexes of the sources) each print one number that names
   * their own source, in the preview, the buttons, the stored result and all three files, and
   * the result warns about nothing.
   */
  async function assertFaithful(form, title, order, stem) {
    const shown = await shownResult(title);
    const files = order.map((index) => form.sources[index][0]);
    const sentences = order.map((index) => form.sources[index][3]);
    assert.deepEqual(shown, {
      cites: files.map((_, index) => String(index + 1)),
      buttons: files.map((name, index) => `${index + 1} · ${name}`),
      warnings: [],
    });
    // The view shows the result before the workspace is saved with it.
    const workspace = await waitUntil(
      async () => {
        const saved = await storedWorkspace(app);
        return saved?.documents.some((entry) => entry.title === title) && saved;
      },
      { timeoutMs: 20_000, what: `the stored result ${title}` },
    );
    const stored = workspace.documents.find((entry) => entry.title === title);
    const ids = new Map(
      workspace.sources.map((source) => [
        source.context.name,
        source.context.id,
      ]),
    );
    assert.deepEqual(
      stored.sourceRefs.map((reference) => [
        reference.label.replace(/^S\d+ · /, ""),
        reference.contextId,
      ]),
      files.map((name) => [name, ids.get(name)]),
      "every citation names a student source, none the earlier result",
    );
    await screenshot(app, `revised-results-${stem}`);
    const texts = await savedTexts(stem, form.saved);
    const faithful = sentences.map((sentence, index) => ({
      sentence,
      names: [files[index]],
    }));
    for (const format of ["pdf", "docx", "md"]) {
      assert.deepEqual(
        attributions(texts[format], sentences, format),
        faithful,
        `${format}:\n${texts[format]}`,
      );
    }
    // One sources list in the Markdown, the file's own: the AI's own list went, as in the PDF.
    assert.equal(
      texts.md.match(/^## (?:Quellen|Sources)$/gm)?.length,
      1,
      texts.md,
    );
  }

  // Back to the chat, then to a new chat: the home view with the recent list.
  async function toHome() {
    await waitFor(
      app,
      "if (document.querySelector('.recent__entry[data-kind=result]')) return true;" +
        "document.querySelector('.top-bar > button.button-quiet:not([disabled])')?.click();" +
        "return false;",
      { what: "the home view with the recent results" },
    );
  }

  async function revise(instruction) {
    await type(app, "#revision-text", instruction);
    await click(app, '.revision-form button[type="submit"]');
  }

  for (const [language, form] of Object.entries(CASES)) {
    test(
      `${language === "de" ? "German" : "English"}: a result and its revisions name the student's source of every sentence in every file`,
      { skip: !hasReaders && "pdftotext or unzip is not installed" },
      async () => {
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
        await assertFaithful(
          form,
          form.titles[0],
          [2, 0, 3, 1],
          `${form.stem}-1`,
        );
        assert.deepEqual(
          log.at(-1).fed.map(([name]) => name),
          form.sources.map(([name]) => name),
        );

        // The AI copies the earlier text with the markers it was fed: they name the student's
        // sources again (the earlier result sits beside them as a source of its own).
        await revise(form.copy);
        await assertFaithful(
          form,
          form.titles[1],
          [1, 3, 0, 2],
          `${form.stem}-2`,
        );
        const copied = log.at(-1);
        assert.equal(copied.kind, "copy");
        assert.equal(
          copied.kept.length,
          4,
          "the AI was fed the earlier result with four markers",
        );
        assert.deepEqual(
          copied.results.map(({ name }) => name),
          [form.titles[0]],
          "the earlier result is given to read",
        );
        assert.ok(
          !copied.passages.some(({ name }) => name === form.titles[0]),
          "the earlier result is no passage to cite",
        );

        // The AI searches the sources again and cites what the search returned.
        await revise(form.search);
        await assertFaithful(
          form,
          form.titles[2],
          [1, 3, 0, 2],
          `${form.stem}-3`,
        );
        const searched = log.at(-1);
        assert.equal(searched.kind, "search");
        // Each search's first hit is the student's passage its sentence cited, never the
        // earlier result, which holds those words most often.
        assert.deepEqual(
          searched.found.map(([name]) => name),
          form.sources.map(([name]) => name),
        );

        // An Excel run comes in between: the PDF result revised next stays a PDF result.
        await toHome();
        await type(app, ".ask-field__text", `${form.table}\uE007`);
        await waitFor(
          app,
          "if (document.querySelector('[data-run-active]')) return false;" +
            `return document.querySelector('.result-document .doc-title')?.textContent === ${JSON.stringify(form.tableTitle)}` +
            " && document.querySelector('.result-save .button-primary')?.dataset.format === 'xlsx';",
          { what: "the Excel result", timeoutMs: 60_000 },
        );

        // The last revision, reopened from the recent list, shows its own citations; revised, it
        // gives way to the revised result, which is the one saved, in its own format.
        await toHome();
        await waitFor(
          app,
          "const entry = [...document.querySelectorAll('.recent__entry[data-kind=result]')]" +
            `.find((e) => e.querySelector('.recent__name')?.textContent === ${JSON.stringify(form.titles[2])});` +
            "if (!entry) return false; entry.click(); return true;",
          { what: "the last revision among the recent ones" },
        );
        const reopened = await shownResult(form.titles[2]);
        assert.deepEqual(
          reopened.buttons,
          [1, 3, 0, 2].map(
            (index, place) => `${place + 1} · ${form.sources[index][0]}`,
          ),
        );
        await revise(form.again);
        await assertFaithful(
          form,
          form.titles[3],
          [2, 0, 3, 1],
          `${form.stem}-4`,
        );
        assert.equal(
          await app.execute(
            "return document.querySelector('.result-save .button-primary').dataset.format;",
          ),
          "pdf",
        );

        // A new question in which the AI reads that result back and copies its markers: they
        // name the passages it cited, as this run numbers them.
        await toHome();
        await type(app, ".ask-field__text", `${form.read}\uE007`);
        await assertFaithful(
          form,
          form.titles[4],
          [1, 3, 0, 2],
          `${form.stem}-5`,
        );
        assert.equal(log.at(-1).kind, "read");
        assert.equal(log.at(-1).kept.length, 4);
      },
    );
  }
});
