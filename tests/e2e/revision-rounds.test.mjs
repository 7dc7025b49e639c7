// A result revised twelve times in a row with five sources, in the real program with a
// stand-in AI, each instruction worded as students word them: every revision runs, its result
// has the format the instruction names (or keeps its format when none is named), the AI is told
// that format, and the sources list still holds exactly the student's five sources. A format
// Tavro does not make keeps the instruction in its field and says why; a new ask naming a format
// beside what to write goes to the AI instead of pasting the materials together. German and
// English in one session, the language switched between them.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import {
  askWithTexts,
  click,
  endWithOllama,
  passagesOf,
  resultsOf,
  screenshot,
  shownResult,
  startWithOllama,
  storedWorkspace,
  type,
  waitFor,
} from "./page-actions.mjs";

const LABELS = {
  pdf: "PDF",
  docx: "Word",
  xlsx: "Excel",
  csv: "CSV",
  md: "Markdown",
};

// Per language: five sources, the first question, twelve revisions ([instruction, format the
// result has afterwards]), a format Tavro does not make with the start of its reason, and a new
// ask naming content beside a format. Neighbouring rounds differ in format, so a format that is
// ignored shows; one round names none and keeps the format before it.
const CASES = {
  de: {
    sources: [
      ["notiz.txt", "Die Alpen sind das höchste Gebirge Europas."],
      ["regen.txt", "In Bern fallen im Jahr etwa tausend Millimeter Regen."],
      ["gletscher.txt", "Gletscher schleifen über Jahrtausende tiefe Täler."],
      ["foehn.txt", "Der Föhn ist ein warmer Fallwind der Alpennordseite."],
      ["seen.txt", "Der Genfersee ist der größte See der Alpen."],
    ],
    question: "Fasse die Quellen zum Klima der Alpen als PDF zusammen",
    rounds: [
      ["Markdown bitte", "md"],
      ["kannst du das in Word machen?", "docx"],
      ["bitte in eine Tabelle", "xlsx"],
      ["pdf bitte", "pdf"],
      ["etwas kürzer bitte", "pdf"],
      ["als md speichern", "md"],
      ["Word-Datei bitte", "docx"],
      ["ich brauche das als Excel", "xlsx"],
      ["Kürzer, und dann als CSV", "csv"],
      ["Mach daraus ein PDF", "pdf"],
      ["in Markdown", "md"],
      ["Word", "docx"],
    ],
    unmade: [
      "mach Folien daraus",
      "Folien kann Tavro nicht erstellen – nur PDF, Word",
    ],
    facts: "Speichere die Fakten als PDF",
    title: "Fassung",
    first: "Klima der Alpen",
  },
  en: {
    sources: [
      ["note.txt", "The Alps are the highest mountain range in Europe."],
      [
        "rain.txt",
        "About a thousand millimetres of rain fall in Bern each year.",
      ],
      ["glacier.txt", "Glaciers grind deep valleys over thousands of years."],
      ["foehn.txt", "The foehn is a warm downslope wind north of the Alps."],
      ["lakes.txt", "Lake Geneva is the largest lake of the Alps."],
    ],
    question: "Summarise the sources on the climate of the Alps as a PDF",
    rounds: [
      ["word please", "docx"],
      ["pdf pls", "pdf"],
      ["save as md", "md"],
      ["I need this in Excel", "xlsx"],
      ["a bit shorter please", "xlsx"],
      ["can you make it a Word file?", "docx"],
      ["spreadsheet please", "xlsx"],
      ["markdown pls", "md"],
      ["as CSV", "csv"],
      ["PDF instead", "pdf"],
      ["put it in a table", "xlsx"],
      ["in word pls", "docx"],
    ],
    unmade: [
      "turn this into slides",
      "Tavro can't make slides – only PDF, Word",
    ],
    facts: "Save the facts as PDF",
    title: "Version",
    first: "Climate of the Alps",
  },
};

// Titles without a number: typography would join a number to the word before it.
const roundTitle = (word, round) => `${word} ${"ABCDEFGHIJKL"[round]}`;

describe("a result revised twelve times in a row, in the words students use", () => {
  let run;
  let app;
  // What the stand-in saw of each request, and the title of the answer it gives next.
  const log = [];
  let nextTitle = "";

  // Answers like Ollama: a document titled `nextTitle` with one sentence citing each passage it
  // was given, and a small table, as a revision into a spreadsheet needs one.
  const answer = ({ messages, input }) => {
    const passages = passagesOf(input);
    const told =
      /(?:Ohne genanntes Format passt|Without a named format,) (\w+)/.exec(
        String(messages[0]?.content ?? ""),
      )?.[1];
    log.push({
      input,
      told,
      names: [...new Set(passages.map(({ name }) => name))].sort(),
      results: resultsOf(input).length,
      // The list of every source the request carries, excerpts or not ("Q1 · notiz.txt").
      listed: [...input.matchAll(/^[A-Z]\d+ · (\S+)$/gm)]
        .map((match) => match[1])
        .sort(),
    });
    return {
      content:
        `# ${nextTitle}\n\n` +
        passages.map(({ marker }) => `Ein Satz [${marker}].`).join("\n\n") +
        "\n\n| Ort | mm |\n| --- | --- |\n| Bern | 1000 |",
    };
  };

  before(async () => {
    run = await startWithOllama(answer, "tavro-rounds-");
    ({ app } = run);
  });

  after(() => endWithOllama(run));

  const storedSources = async () =>
    (await storedWorkspace(app)).sources
      .map((source) => source.context.name)
      .sort();
  // The sources the result view's citation buttons name ("1 · notiz.txt").
  const buttonSources = (shown) =>
    shown.buttons.map((button) => button.replace(/^\d+ · /, "")).sort();

  for (const [language, form] of Object.entries(CASES)) {
    test(`${language === "de" ? "German" : "English"}: twelve revisions, five sources that stay five`, async () => {
      const names = form.sources.map(([name]) => name).sort();
      await askWithTexts(app, language, form.sources);
      nextTitle = form.first;
      await type(app, ".ask-field__text", `${form.question}\uE007`);
      await shownResult(app, nextTitle);

      for (const [round, [instruction, format]] of form.rounds.entries()) {
        const asked = log.length;
        nextTitle = roundTitle(form.title, round);
        await type(app, "#revision-text", instruction);
        await click(app, '.revision-form button[type="submit"]');
        const shown = await shownResult(app, nextTitle);
        const seen = log.slice(asked);
        assert.equal(seen.length, 1, `${instruction}: one request to the AI`);
        assert.ok(
          seen[0].input.includes(instruction),
          `${instruction}: the instruction is sent`,
        );
        assert.deepEqual(
          {
            format: shown.format,
            told: seen[0].told,
            results: seen[0].results,
          },
          { format, told: LABELS[format], results: 1 },
          `${instruction}: the result's format, the format the AI is told, the earlier result read`,
        );
        // The earlier result is the revision's own material: every passage is the student's.
        assert.deepEqual(
          seen[0].names,
          names,
          `${instruction}: the passages' sources`,
        );
        assert.deepEqual(
          await storedSources(),
          names,
          `${instruction}: the stored sources`,
        );
        assert.deepEqual(
          buttonSources(shown),
          names,
          `${instruction}: the sources the result cites`,
        );
        if (round === 0)
          await screenshot(app, `revision-rounds-${language}-first`);
      }
      await screenshot(app, `revision-rounds-${language}-twelfth`);

      // A format Tavro does not make: answered truly, the instruction stays in its field.
      const [unmade, reasonStart] = form.unmade;
      const asked = log.length;
      await type(app, "#revision-text", unmade);
      await click(app, '.revision-form button[type="submit"]');
      const kept = await waitFor(
        app,
        "const reason = document.querySelector('#revision-reason')?.textContent;" +
          "return reason && { reason, field: document.querySelector('#revision-text').value };",
        { what: "the reason the revision cannot start" },
      );
      assert.equal(kept.field, unmade);
      assert.ok(kept.reason.startsWith(reasonStart), kept.reason);
      await screenshot(app, `revision-rounds-${language}-unmade`);
      assert.equal(
        log.length,
        asked,
        "nothing is sent for a format Tavro does not make",
      );

      // Back in the chat, a new ask naming what to write beside a format goes to the AI with the
      // five sources; no material is pasted into its result.
      await click(app, ".top-bar > button.button-quiet:not([disabled])");
      nextTitle = language === "de" ? "Fakten" : "Facts";
      await type(app, ".ask-field__text", `${form.facts}\uE007`);
      const facts = await shownResult(app, nextTitle);
      assert.equal(log.length, asked + 1, "the new ask reaches the AI");
      assert.ok(log.at(-1).input.includes(form.facts));
      await screenshot(app, `revision-rounds-${language}-facts`);
      // The five sources go with it; which excerpts come along depends on the words asked.
      assert.deepEqual(log.at(-1).listed, names, log.at(-1).input);
      assert.equal(facts.format, "pdf");
      for (const [name, text] of form.sources)
        assert.ok(
          !facts.text.includes(text),
          `${name} is not pasted into the result`,
        );
      assert.deepEqual(
        await storedSources(),
        names,
        "the stored sources after the new ask",
      );
    });
  }
});
