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
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import {
  askWithTexts,
  click,
  endWithOllama,
  hasTool,
  passagesOf,
  resultsOf,
  saveShownResult,
  screenshot,
  shownResult,
  startWithOllama,
  storedWorkspace,
  type,
  waitFor,
  wordText,
} from "./page-actions.mjs";
import { waitFor as waitUntil } from "./x11.mjs";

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

// Answers like Ollama. The first question gets a result citing the sources as the third,
// first, fourth and second passage. "copy" (and "again") gets the earlier result's sentences,
// with their markers as they were fed, in reverse order; "search" searches with each sentence
// of the earlier result, then cites for each sentence the first passage its search returned,
// as a hasty model would. `log` records what the AI did.
function answer(log) {
  return ({ messages, input }) => {
    const form = Object.values(CASES).find((entry) =>
      [
        entry.question,
        entry.copy,
        entry.search,
        entry.again,
        entry.table,
        entry.read,
      ].some((prompt) => input.startsWith(prompt)),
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
          .map(([name, , , sentence]) => `${sentence} [${markers.get(name)}].`)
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
    return reply;
  };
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
  let run;
  let app;
  const log = [];

  before(async () => {
    run = await startWithOllama(answer(log), "tavro-revised-");
    ({ app } = run);
  });

  after(() => endWithOllama(run));

  // Saves the shown result as PDF, Word and Markdown; returns the three files' texts.
  async function savedTexts(stem, saved) {
    const paths = {};
    for (const format of ["pdf", "docx", "md"]) {
      const { path, notice } = await saveShownResult(
        app,
        run.folder,
        stem,
        format,
      );
      // An export warning would follow on a second line: there is none.
      assert.equal(notice, `${saved}: ${stem}.${format}`);
      paths[format] = path;
    }
    return {
      pdf: spawnSync("pdftotext", [paths.pdf, "-"], { encoding: "utf8" })
        .stdout,
      docx: wordText(paths.docx),
      md: readFileSync(paths.md, "utf8"),
    };
  }

  /**
   * The result's sentences in `order` (indexes of the sources) each print one number that names
   * their own source, in the preview, the buttons, the stored result and all three files, and
   * the result warns about nothing.
   */
  async function assertFaithful(form, title, order, stem) {
    const { cites, buttons, warnings } = await shownResult(app, title);
    const files = order.map((index) => form.sources[index][0]);
    const sentences = order.map((index) => form.sources[index][3]);
    assert.deepEqual(
      { cites, buttons, warnings },
      {
        cites: files.map((_, index) => String(index + 1)),
        buttons: files.map((name, index) => `${index + 1} · ${name}`),
        warnings: [],
      },
    );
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
        await askWithTexts(
          app,
          language,
          form.sources.map(([name, text]) => [name, text]),
        );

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
        const reopened = await shownResult(app, form.titles[2]);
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

        await toHome();
        // A new question in which the AI reads that result back and copies its markers: they
        // name the passages it cited, as this run numbers them.
        await type(app, ".ask-field__text", `${form.read}\uE007`);
        await assertFaithful(
          form,
          form.titles[4],
          [1, 3, 0, 2],
          `${form.stem}-5`,
        );
        const read = log.at(-1);
        assert.equal(read.kind, "read");
        assert.equal(read.kept.length, 4);
      },
    );
  }
});
