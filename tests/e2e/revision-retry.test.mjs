// A revision that failed, tried again after the student removed one of the two sources the
// result cited: the stand-in AI answers the first revision request with an HTTP 500, the student
// removes the first cited source by its chip, clicks "Nochmal" / "Try again", and the AI then
// copies the earlier text with the markers it was fed. The revised result numbers only the
// remaining source, names the removed one's citation in its warning, and its Markdown and PDF
// (read back with pdftotext) print no raw marker and no number naming the removed source.
// That result adjusted "als Word-Datei" / "as a Word file" is revised by the AI as a Word
// result citing the kept source, never converted; saved as Word, PDF and Markdown and read back.
// Before it, the student's own Markdown and Word files join the workspace: list_results, which
// the AI calls first, offers only Tavro's results.
// German and English.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { after, before, describe, test } from "node:test";

import {
  askWithTexts,
  click,
  dropFile,
  endWithOllama,
  hasTool,
  pageExport,
  passagesOf,
  resultsOf,
  saveShownResult,
  screenshot,
  shownResult,
  sourceShown,
  startWithOllama,
  storedWorkspace,
  type,
  waitFor,
  wordText,
} from "./page-actions.mjs";
import { waitFor as waitUntil } from "./x11.mjs";

const hasReaders = hasTool("pdftotext") && hasTool("unzip");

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
    titles: [
      "Klima der Alpen",
      "Klima der Alpen kurz",
      "Klima der Alpen als Word",
    ],
    word: "Stelle die Fakten als Word-Datei neu zusammen",
    wordStep: "Word-Datei fertigstellen",
    conversion: /umwandeln/,
    own: ["lernen.md", "bericht.docx", "Lernplan", "Bericht über Lawinen"],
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
    titles: [
      "Climate of the Alps",
      "Climate of the Alps short",
      "Climate of the Alps as Word",
    ],
    word: "Put the facts together again as a Word file",
    wordStep: "Finish the Word file",
    conversion: /Convert/,
    own: ["study.md", "report.docx", "Study plan", "Report on avalanches"],
    tryAgain: "Try again",
    warning:
      "The citation 1 (“note.txt”) could not be carried into the revision: " +
      "the source is no longer among your materials.",
    stem: "climate-again",
    saved: "Saved",
  },
};

// Answers like Ollama. The question gets a result citing the two sources in their order. The
// first revision request of a language fails with an HTTP 500; a later one gets the earlier
// result's sentences as they were fed, markers and all. `log` records every revision request.
function answer(log) {
  return ({ messages, input }) => {
    const form = Object.values(CASES).find((entry) =>
      [entry.question, entry.revise, entry.word].some((prompt) =>
        input.startsWith(prompt),
      ),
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
    } else if (
      form !== undefined &&
      (input.startsWith(form.revise) || input.startsWith(form.word))
    ) {
      // Asked for a Word file, it first looks at the earlier results (`listed`).
      const [listed] = messages.filter((message) => message.role === "tool");
      if (input.startsWith(form.word) && listed === undefined)
        return {
          content: "",
          tool_calls: [{ function: { name: "list_results", arguments: {} } }],
        };
      // The result revised: the first, or, adjusted as a Word file, the revised one. A failed
      // revision's copy of the first result may be given too, to read only, without markers.
      const word = input.startsWith(form.word);
      const revised = form.titles[word ? 1 : 0];
      const fed = (
        resultsOf(input).find(({ name }) => name === revised)?.text ?? ""
      )
        .split("\n\n")
        .filter((paragraph) => paragraph !== "" && !paragraph.startsWith("#"));
      const attempt = {
        form,
        word,
        listed: String(listed?.content ?? ""),
        passages: passagesOf(input).map(({ name }) => name),
        fed,
      };
      log.push(attempt);
      if (log.filter((entry) => entry.form === form).length === 1)
        return { status: 500, error: "model runner has unexpectedly stopped" };
      content = `# ${form.titles[word ? 2 : 1]}\n\n${fed.join("\n\n")}`;
    }
    return { content };
  };
}

describe("a failed revision tried again after a cited source was removed", () => {
  let run;
  let app;
  const log = [];

  before(async () => {
    run = await startWithOllama(answer(log), "tavro-retry-");
    ({ app } = run);
  });

  after(() => endWithOllama(run));

  // Saves the shown result in `format` through the save dialog; returns the file's path.
  async function save(format, stem, saved) {
    const { path, notice } = await saveShownResult(
      app,
      run.folder,
      stem,
      format,
    );
    assert.ok(notice.startsWith(`${saved}: ${stem}.${format}`), notice);
    return path;
  }

  for (const [language, form] of Object.entries(CASES)) {
    test(
      `${language === "de" ? "German" : "English"}: trying a failed revision again cites only the sources still there`,
      { skip: !hasReaders && "pdftotext or unzip is not installed" },
      async () => {
        const [[removed, , removedSentence], [kept, , keptSentence]] =
          form.sources;
        await askWithTexts(
          app,
          language,
          form.sources.map(([name, text]) => [name, text]),
        );

        await type(app, ".ask-field__text", `${form.question}\uE007`);
        const first = await shownResult(app, form.titles[0]);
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

        const shown = await shownResult(app, form.titles[1]);
        // The retry was worked out from the workspace as it is now: the AI saw only the
        // remaining source, as S1, and the removed one's sentence without a marker.
        assert.equal(attempts().length, 2);
        assert.deepEqual(attempts()[1].passages, [kept]);
        assert.deepEqual(attempts()[1].fed, [
          `${removedSentence}.`,
          `${keptSentence} [S1].`,
        ]);
        assert.deepEqual(
          {
            cites: shown.cites,
            buttons: shown.buttons,
            warnings: shown.warnings,
          },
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
        const md = readFileSync(
          await save("md", form.stem, form.saved),
          "utf8",
        );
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
          assert.ok(
            !flat.includes(removed),
            `${format} names ${removed}:\n${text}`,
          );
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
        assert.match(
          md.replace(/\s+/g, " "),
          new RegExp(`${keptSentence} \\[S1\\]`),
        );
        assert.match(
          md.replace(/\s+/g, " "),
          new RegExp(`\\\\\\[S1\\\\\\] ${kept}`),
        );
        assert.doesNotMatch(pdf, /\[S/, pdf);
        const pdfFlat = pdf.replace(/\s+/g, " ");
        assert.match(pdfFlat, new RegExp(`${keptSentence} ?1\\.`), pdf);
        assert.match(pdfFlat, new RegExp(`(?:^|[^\\d])0?1 ?${kept}`), pdf);
        assert.doesNotMatch(
          pdfFlat,
          new RegExp(`(?:^|[^\\d])0?2 ?[\\w-]+\\.txt`),
          pdf,
        );

        // The student's own Markdown and Word files join the workspace, newer than the results.
        const [markdownName, wordName, markdownTitle, wordTitle] = form.own;
        await dropFile(
          app,
          markdownName,
          `# ${markdownTitle}\n\n${markdownTitle}.\n`,
          "text/markdown",
        );
        await sourceShown(app, markdownName);
        const now = new Date().toISOString();
        const exported = await pageExport(
          app,
          {
            id: crypto.randomUUID(),
            title: wordTitle,
            createdAt: now,
            updatedAt: now,
            sourceRefs: [],
            blocks: [{ type: "paragraph", text: `${wordTitle}.` }],
          },
          "docx",
        );
        assert.equal(exported.error, undefined, exported.error);
        await dropFile(
          app,
          wordName,
          Buffer.from(exported.bytes, "base64"),
          "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        );
        await sourceShown(app, wordName);
        // Back to the result: reopened from the recent list on the home view.
        await waitFor(
          app,
          "const entry = [...document.querySelectorAll('.recent__entry[data-kind=result]')]" +
            `.find((e) => e.querySelector('.recent__name')?.textContent === ${JSON.stringify(form.titles[1])});` +
            "if (entry) { entry.click(); return true; }" +
            "document.querySelector('.top-bar > button.button-quiet:not([disabled])')?.click();" +
            "return false;",
          { what: `${form.titles[1]} reopened from the recent list` },
        );
        await shownResult(app, form.titles[1]);

        // Adjusted "as a Word file", the result is revised by the AI, not converted: a Word
        // result that cites the kept source, saved as PDF, Word and Markdown alike. The AI looks
        // at the earlier results first: Tavro's, never the student's own files.
        await type(app, "#revision-text", form.word);
        await click(app, '.revision-form button[type="submit"]');
        const word = await shownResult(app, form.titles[2]);
        assert.equal(attempts().length, 3);
        assert.ok(attempts()[2].word, "the AI was asked for the revision");
        assert.deepEqual(
          attempts()[2]
            .listed.split("\n")
            .map((row) => row.split(" · ")[1]),
          // The latest first; in English, the German run's three results follow.
          [
            form.titles[1],
            form.titles[0],
            ...(language === "en" ? [...CASES.de.titles].reverse() : []),
          ],
          attempts()[2].listed,
        );
        for (const title of [markdownName, wordName, markdownTitle, wordTitle])
          assert.ok(
            !attempts()[2].listed.includes(title),
            `${title} offered:\n${attempts()[2].listed}`,
          );
        assert.deepEqual(attempts()[2].fed, [
          `${removedSentence}.`,
          `${keptSentence} [S1].`,
        ]);
        assert.deepEqual(
          {
            cites: word.cites,
            buttons: word.buttons,
            warnings: word.warnings,
            format: word.format,
            file: word.steps.at(-1),
          },
          {
            cites: ["1"],
            buttons: [`1 · ${kept}`],
            warnings: [],
            format: "docx",
            file: form.wordStep,
          },
        );
        assert.ok(
          !word.steps.some((step) => form.conversion.test(step)),
          word.steps.join(" | "),
        );
        await screenshot(app, `revision-retry-${language}-word`);
        const stem = `${form.stem}-word`;
        const files = {
          docx: wordText(await save("docx", stem, form.saved)),
          pdf: spawnSync(
            "pdftotext",
            [await save("pdf", stem, form.saved), "-"],
            {
              encoding: "utf8",
            },
          ).stdout,
          md: readFileSync(await save("md", stem, form.saved), "utf8"),
        };
        for (const [format, text] of Object.entries(files)) {
          const flat = text.replace(/\s+/g, " ");
          assert.ok(
            !flat.includes(removed),
            `${format} names ${removed}:\n${text}`,
          );
          assert.ok(
            flat.includes(`${removedSentence}.`),
            `${format}:\n${text}`,
          );
          if (format === "md") {
            assert.match(flat, new RegExp(`${keptSentence} \\[S1\\]`), text);
            assert.match(flat, new RegExp(`\\\\\\[S1\\\\\\] ${kept}`), text);
          } else {
            assert.doesNotMatch(text, /\[S/, text);
            assert.match(flat, new RegExp(`${keptSentence} ?1\\.`), text);
            assert.match(flat, new RegExp(`(?:^|[^\\d])0?1 ?${kept}`), text);
          }
        }
      },
    );
  }
});
