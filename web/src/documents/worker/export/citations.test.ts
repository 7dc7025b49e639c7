// @vitest-environment node
// Each citation number read back next to its passage, and the entry of the sources list with that
// number, from the PDF (pdftotext), the Word file (LibreOffice's text export) and the Markdown.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { setLanguage } from "../../../i18n/language";
import type { SourceReference, TavroDocument } from "../../model/schema";
import { testFontFiles } from "../../pdf/testing/fonts";
import { writePdf } from "../../pdf/writer/writePdf";
import { documentToMarkdown } from "../../markdown/write";
import { hasTool, officeConvert } from "../../testing/office";
import { writeDocx } from "../../word/writeDocx";
import { exportDocumentFile } from "./handle";

// Only a machine without the programs skips; CI installs them, and there a missing one fails.
const tools = (hasTool("soffice") && hasTool("pdftotext")) || process.env.CI !== undefined;

// Labelled as the agent labels them: by the marker the reference was made from.
const reference = ([name, marker]: [string, string], index: number): SourceReference => ({
  contextId: `0d7c2c3e-7a60-4a1d-9a3f-4b3c2b1a0f0${index}`,
  hash: `h${index}`,
  label: `${marker.slice(1, -1)} · Quelle ${name}`,
  quote: `Der Abschnitt aus dem Werk ${name} über die Gezeiten und die Sterne.`,
});

type Case = {
  file: string;
  /** The passages in reading order: whose words they are and the marker the model wrote. */
  passages: [name: string, marker: string][];
  /** Sources whose reference the source check dropped: their marker names no entry. */
  dropped?: string[];
};

// A result keeps the sources it cites in the order the text first cites them; the model's own
// numbers (the order it saw the passages in) rarely run 1, 2, 3.
const CASES: Case[] = [
  {
    file: "drei",
    passages: [
      ["Gamma", "[S3]"],
      ["Alpha", "[S1]"],
      ["Beta", "[S2]"],
      ["Gamma", "[S3]"],
    ],
  },
  { file: "nur-s3", passages: [["Gamma", "[S3]"]] },
  {
    file: "s2-dann-s1",
    passages: [
      ["Beta", "[S2]"],
      ["Alpha", "[S1]"],
    ],
  },
  {
    // The first cited passage failed the source check: the others keep their own entries.
    file: "ohne-s2",
    passages: [
      ["Beta", "[S2]"],
      ["Alpha", "[S1]"],
      ["Gamma", "[S3]"],
    ],
    dropped: ["Beta"],
  },
];

const SENTENCES = [
  "Der Mond bewegt das Wasser der Meere",
  "Die Sonne ist ein Stern wie viele andere",
  "Das Licht braucht acht Minuten bis zur Erde",
  "Und noch einmal der Mond und das Wasser",
];

function citingResult({ passages, dropped = [] }: Case): TavroDocument {
  const cited = [...new Map(passages.map((passage) => [passage[0], passage])).values()].filter(
    ([name]) => !dropped.includes(name),
  );
  return {
    id: "7f3f8a52-8a1e-4c43-9f6e-1c7a1d9d3a11",
    title: "Gezeiten und Sterne",
    createdAt: "2026-03-02T09:00:00.000Z",
    updatedAt: "2026-03-04T10:30:00.000Z",
    sourceRefs: cited.map(reference),
    blocks: passages.map(([name, marker], index) => ({
      type: "paragraph",
      text: `${SENTENCES[index]}, sagt ${name}wort ${marker}.`,
    })),
  };
}

/**
 * For every cited source: the list entry named by the number after its passage. `number`
 * finds that number after "Namewort", `entry` the list entry carrying a number.
 */
function attributions(
  text: string,
  { passages }: Case,
  number: (name: string) => RegExp,
  entry: (shown: string) => RegExp,
): { passage: string; entry: string }[] {
  const flat = text.replace(/\s+/g, " ");
  return [...new Set(passages.map(([name]) => name))].map((name) => {
    const shown = number(name).exec(flat)?.[1];
    return {
      passage: name,
      entry: shown === undefined ? "none" : (entry(shown).exec(flat)?.[1] ?? "none"),
    };
  });
}

// A passage whose reference was dropped names no entry: its marker is printed as written.
const faithful = ({ passages, dropped = [] }: Case) =>
  [...new Set(passages.map(([name]) => name))].map((name) => ({
    passage: name,
    entry: dropped.includes(name) ? "none" : name,
  }));

/** The export's warnings: only the markers whose reference was dropped are named. */
const warnings = ({ passages, dropped = [] }: Case) => {
  const markers = passages.filter(([name]) => dropped.includes(name)).map(([, marker]) => marker);
  return markers.length === 0
    ? []
    : [
        `Die Quellenangabe ${markers.join(", ")} verweist auf keine vorhandene Quelle und steht unverändert im Text.`,
      ];
};

/** The first passage whose marker has an entry: it shows 1. */
const firstListed = ({ passages, dropped = [] }: Case) =>
  passages.find(([name]) => !dropped.includes(name))![0];

const raised = (name: string) => new RegExp(`${name}wort ?(\\d+)`);
const listed = (shown: string) => new RegExp(`\\b0?${shown} ?Quelle (\\w+)`);

let folder: string;
beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), "tavro-cite-"));
  setLanguage("de");
});
afterAll(() => {
  setLanguage("en");
  rmSync(folder, { recursive: true, force: true });
});

describe("citation numbers in the Markdown file", () => {
  it.each(CASES)("point every marker of $file at its own source entry", (testCase) => {
    const markdown = documentToMarkdown(citingResult(testCase), { includeTitle: true });
    const attributed = attributions(
      markdown,
      testCase,
      (name) => new RegExp(`${name}wort \\[S(\\d+)\\]`),
      (shown) => new RegExp(`\\\\\\[S${shown}\\\\\\] Quelle (\\w+)`),
    );
    expect(attributed).toEqual(faithful(testCase));
  });

  it.each(CASES)(
    "names the markers of $file printed as written, as PDF and Word do",
    async (testCase) => {
      const file = await exportDocumentFile({
        op: "document-export",
        locale: "de",
        document: citingResult(testCase),
        format: "md",
      });
      expect(file.warnings ?? []).toEqual(warnings(testCase));
    },
  );
});

describe("a warning about a German result in an English session", () => {
  // The file's texts follow the document's language; what the student reads follows theirs.
  const dropped = CASES[3]!;
  const english = [
    "The citation [S2] refers to no available source and is left in the text as written.",
  ];

  it("is English for the Markdown, the PDF and the Word file alike", async () => {
    // The worker takes the session's language from the request before it exports.
    setLanguage("en");
    try {
      const file = await exportDocumentFile({
        op: "document-export",
        locale: "en",
        document: citingResult(dropped),
        format: "md",
      });
      expect(file.warnings).toEqual(english);
      expect(new TextDecoder().decode(file.bytes)).toMatch(/^## Quellen$/m);
      expect((await writePdf(citingResult(dropped), await testFontFiles())).warnings).toEqual(
        english,
      );
      const [regular, bold, medium] = await Promise.all(
        (["Regular", "Bold", "Medium"] as const).map((weight) => interTrueType(weight)),
      );
      const docx = await writeDocx(citingResult(dropped), { regular, bold, medium });
      expect(docx.warnings).toEqual(english);
    } finally {
      setLanguage("de");
    }
  });
});

describe.skipIf(!tools)("citation numbers in the exports", { timeout: 200_000 }, () => {
  it.each(CASES)(
    "point every PDF superscript of $file at its own source entry",
    async (testCase) => {
      const pdf = join(folder, `${testCase.file}.pdf`);
      const file = await writePdf(citingResult(testCase), await testFontFiles());
      expect(file.warnings).toEqual(warnings(testCase));
      writeFileSync(pdf, file.bytes);
      const text = spawnSync("pdftotext", [pdf, "-"], { encoding: "utf8" }).stdout;
      expect(attributions(text, testCase, raised, listed)).toEqual(faithful(testCase));
      // Numbered by first use: the first marker in the text is 1.
      expect(text.replace(/\s+/g, " ")).toMatch(new RegExp(`${firstListed(testCase)}wort ?1\\b`));
    },
  );

  it("point every Word superscript at its own source entry", async () => {
    const [regular, bold, medium] = await Promise.all([
      interTrueType("Regular"),
      interTrueType("Bold"),
      interTrueType("Medium"),
    ]);
    const files: string[] = [];
    for (const testCase of CASES) {
      const docx = join(folder, `${testCase.file}.docx`);
      const file = await writeDocx(citingResult(testCase), { regular, bold, medium });
      expect(file.warnings).toEqual(warnings(testCase));
      writeFileSync(docx, file.bytes);
      files.push(docx);
    }
    officeConvert(folder, "txt:Text (encoded):UTF8", files);
    for (const testCase of CASES) {
      const text = readFileSync(join(folder, `${testCase.file}.txt`), "utf8");
      expect(attributions(text, testCase, raised, listed), testCase.file).toEqual(
        faithful(testCase),
      );
      expect(text.replace(/\s+/g, " ")).toMatch(new RegExp(`${firstListed(testCase)}wort ?1\\b`));
    }
  });
});
