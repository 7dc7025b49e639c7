// How the page's source import compares with the native programs on the same input:
//   PDF text of 100 pages       beside pdftotext
//   OCR of one A4 page, 144 dpi beside the tesseract program (deu+eng, LSTM, same page mode)
//   OCR of phone photos of a page, straight, held askew and in perspective, beside the
//     tesseract program on the same photo: words read and time; and the tilt measure alone
//     beside the tesseract program
//   OCR of phone photos of a page with a shadow across half of it and upside down (no
//     orientation tag), beside the tesseract program: words read and time; and the lighting
//     check every photo passes, beside the tesseract program
//   OCR of phone photos of a whole page lying on a dark desk (straight, 3° askew, with
//     perspective, under a lamp on a wooden desk) and of a receipt, beside the tesseract
//     program: words read, whether Tavro calls the reading unsure, and time
//   XLSX of 10,000 rows         beside soffice --convert-to csv
// Each figure is the median of TAVRO_BENCH_RUNS runs (3); the ratio is ours divided by theirs.
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import ExcelJS from "exceljs";
import { PDFDocument, StandardFonts } from "pdf-lib";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, it } from "vitest";
import type * as DocumentsEntry from "../sources";
import type { BrowserSession } from "../../../test/browser/chromium";
import { analysisSize, skewAngle } from "../ocr/deskew";
import { paperEstimate, unevenlyLit } from "../ocr/lighting";
import { isUnsureWarning } from "../ocr/result";
import { median, openWorkspacePage } from "./benchPage";

type Documents = typeof DocumentsEntry;

const RUNS = Number(process.env.TAVRO_BENCH_RUNS ?? 3);

let session: BrowserSession;
let page: Page;
let work: string;

beforeAll(async () => {
  work = await mkdtemp(join(tmpdir(), "tavro-sources-bench-"));
  ({ session, page } = await openWorkspacePage("en-US"));
  await page.evaluate(
    "import('/assets/documents.js').then((module) => { window.__documents = module; })",
  );
});

afterAll(async () => {
  await session?.close();
  await rm(work, { recursive: true, force: true });
});

function timeNative(program: string, args: string[]): number {
  const times: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const start = performance.now();
    // One thread, as the page's engine has: the figures compare the engines, not the cores.
    execFileSync(program, args, {
      stdio: "ignore",
      env: { ...process.env, OMP_THREAD_LIMIT: "1" },
    });
    times.push(performance.now() - start);
  }
  return median(times);
}

/** Runs `importFile` in the page on the given bytes; the median time in milliseconds. */
async function timeImport(name: string, bytes: Uint8Array): Promise<number> {
  const data = Buffer.from(bytes).toString("base64");
  return page.evaluate(
    async ({ name, data, runs }) => {
      const documents = (window as unknown as { __documents: Documents }).__documents;
      const input = Uint8Array.from(atob(data), (char) => char.charCodeAt(0));
      const times: number[] = [];
      for (let run = 0; run < runs + 1; run += 1) {
        const start = performance.now();
        await documents.importFile(new File([input], name));
        // The first run loads the readers; it is not counted.
        if (run > 0) times.push(performance.now() - start);
      }
      return times.sort((a, b) => a - b)[Math.floor(times.length / 2)]!;
    },
    { name, data, runs: RUNS },
  );
}

function step(text: string): void {
  console.log(`${new Date().toISOString()} ${text}`);
}

function report(what: string, ours: number, counterpart: string, theirs: number): void {
  const ratio = ours / theirs;
  console.log(
    `${what}: Tavro ${ours.toFixed(0)} ms, ${counterpart} ${theirs.toFixed(0)} ms, ratio ${ratio.toFixed(2)}`,
  );
}

/** The printed page the photo benchmarks photograph: six lines of 46 words. */
const PAGE_LINES = [
  "Photosynthesis turns light into chemical energy inside",
  "the green leaves of plants. Carbon dioxide and water",
  "become sugar and oxygen. The Calvin cycle fixes carbon",
  "while the light reactions split water molecules. Students",
  "should remember chlorophyll, stomata, glucose and ATP",
  "for the biology exam next week.",
];
const wordsOf = (text: string) => text.split(/[^\p{L}\p{N}]+/u).filter(Boolean);
const pageWords = wordsOf(PAGE_LINES.join(" "));

/** A whole page of running text as a textbook prints it: 194 words. */
const DESK_TEXT =
  "Photosynthesis is the process by which green plants, algae and some bacteria turn the energy of sunlight into chemical energy. " +
  "It takes place mainly in the leaves, inside small organelles called chloroplasts, which contain the green pigment chlorophyll. " +
  "The process has two stages. In the light reactions, water molecules are split, oxygen is released into the air, and the energy " +
  "carriers ATP and NADPH are formed. In the second stage, the Calvin cycle, carbon dioxide from the air is fixed and built into " +
  "sugar with the help of these carriers. The sugar glucose serves the plant as a source of energy and as a building block for " +
  "starch and cellulose. Without photosynthesis there would be almost no oxygen in the atmosphere, and most food chains on Earth " +
  "would collapse. Students should remember the overall equation, the role of the stomata in the exchange of gases, and the " +
  "difference between the light reactions and the dark reactions. The rate of photosynthesis depends on the light intensity, the " +
  "temperature and the concentration of carbon dioxide. When one of these factors is in short supply, it limits the whole process, " +
  "no matter how plentiful the others are.";

/** A receipt's lines: items with their prices, subtotal, tax and total. */
const RECEIPT_LINES: readonly (readonly [string, string])[] = [
  ["Wholegrain bread", "2.49"],
  ["Oat milk 1 l", "1.89"],
  ["Apples 1 kg", "3.20"],
  ["Pasta fusilli", "1.15"],
  ["Tomato passata", "0.99"],
  ["Notebook A4", "2.75"],
  ["Subtotal", "12.47"],
  ["VAT 7 %", "0.87"],
  ["Total EUR", "13.34"],
];

/** The page rendered at 144 dpi as page.png in the work folder. */
async function printedPage(): Promise<void> {
  const document = await PDFDocument.create();
  const font = await document.embedFont(StandardFonts.TimesRoman);
  const sheet = document.addPage([595, 842]);
  PAGE_LINES.forEach((line, index) =>
    sheet.drawText(line, { x: 50, y: 760 - 26 * index, size: 15, font }),
  );
  await writeFile(join(work, "page.pdf"), await document.save());
  execFileSync("pdftoppm", [
    "-r",
    "144",
    "-png",
    "-singlefile",
    join(work, "page.pdf"),
    join(work, "page"),
  ]);
}

/** Reads a photo in the page and with the tesseract program: words read and time of each. */
async function comparePhoto(
  what: string,
  file: string,
  expected: readonly string[] = pageWords,
): Promise<void> {
  const wordsRead = (text: string) => {
    const found = new Set(wordsOf(text));
    return expected.filter((word) => found.has(word)).length;
  };
  const bytes = await readFile(file);
  const ours = await page.evaluate(
    async ({ data, runs }) => {
      const documents = (window as unknown as { __documents: Documents }).__documents;
      const input = Uint8Array.from(atob(data), (char) => char.charCodeAt(0));
      const times: number[] = [];
      let text = "";
      let warnings: string[] = [];
      for (let run = 0; run < runs; run += 1) {
        const start = performance.now();
        ({ text, warnings } = await documents.recognizeImage(input, "bench"));
        times.push(performance.now() - start);
      }
      return { time: times.sort((a, b) => a - b)[Math.floor(times.length / 2)]!, text, warnings };
    },
    { data: bytes.toString("base64"), runs: RUNS },
  );
  const args = [file, join(work, "photo"), "-l", "deu+eng", "--oem", "1", "--psm", "3"];
  const theirs = timeNative("tesseract", args);
  const theirWords = wordsRead(readFileSync(join(work, "photo.txt"), "utf8"));
  // What the student is told: the first warning is the unsure one where the reading is unsure.
  const told = ours.warnings.some(isUnsureWarning) ? "unsure" : "sure";
  console.log(
    `OCR words, photo ${what}: Tavro ${wordsRead(ours.text)} of ${expected.length} (${told}), tesseract ${theirWords} of ${expected.length}`,
  );
  report(`OCR, photo ${what}`, ours.time, "tesseract", theirs);
}

describe("source import beside the native programs", () => {
  it("reads the text of a 100-page PDF", async () => {
    const document = await PDFDocument.create();
    const font = await document.embedFont(StandardFonts.Helvetica);
    for (let number = 1; number <= 100; number += 1) {
      const page = document.addPage([595, 842]);
      for (let line = 0; line < 25; line += 1) {
        page.drawText(`Seite ${number}, Zeile ${line + 1}: Die Größe einer Population hängt ab.`, {
          x: 50,
          y: 800 - line * 30,
          size: 11,
          font,
        });
      }
    }
    const bytes = await document.save();
    step(`PDF of ${bytes.length} bytes made`);
    const file = join(work, "hundred.pdf");
    await writeFile(file, bytes);
    const ours = await timeImport("hundred.pdf", bytes);
    report(
      "PDF text, 100 pages",
      ours,
      "pdftotext",
      timeNative("pdftotext", [file, join(work, "out.txt")]),
    );
  });

  it("recognises one A4 page at 144 dpi", async () => {
    const picture = await page.evaluate(async () => {
      const canvas = document.createElement("canvas");
      canvas.width = 1190; // A4 at 144 dpi
      canvas.height = 1684;
      const context = canvas.getContext("2d")!;
      context.fillStyle = "#fff";
      context.fillRect(0, 0, canvas.width, canvas.height);
      context.fillStyle = "#000";
      context.font = "22px serif";
      for (let line = 0; line < 50; line += 1) {
        context.fillText(
          `Zeile ${line + 1}: Photosynthese wandelt Licht in chemische Energie um.`,
          90,
          110 + line * 30,
        );
      }
      const blob = await new Promise<Blob>((resolve) =>
        canvas.toBlob((made) => resolve(made!), "image/png"),
      );
      let binary = "";
      for (const byte of new Uint8Array(await blob.arrayBuffer()))
        binary += String.fromCharCode(byte);
      return btoa(binary);
    });
    const png = join(work, "a4.png");
    await writeFile(png, Buffer.from(picture, "base64"));
    const ours = await page.evaluate(
      async ({ data, runs }) => {
        const documents = (window as unknown as { __documents: Documents }).__documents;
        const bytes = Uint8Array.from(atob(data), (char) => char.charCodeAt(0));
        const times: number[] = [];
        for (let run = 0; run < runs; run += 1) {
          const start = performance.now();
          await documents.recognizeImage(bytes, "bench");
          times.push(performance.now() - start);
        }
        return times.sort((a, b) => a - b)[Math.floor(times.length / 2)]!;
      },
      { data: picture, runs: RUNS },
    );
    step(`Tavro recognised the page in ${ours.toFixed(0)} ms`);
    const theirs = timeNative("tesseract", [
      png,
      join(work, "a4"),
      "-l",
      "deu+eng",
      "--oem",
      "1",
      "--psm",
      "3",
      "--dpi",
      "144",
    ]);
    report("OCR, A4 at 144 dpi", ours, "tesseract", theirs);
  });

  it("reads phone photos of a page held askew", async () => {
    await printedPage();
    // As a phone takes them: 12 megapixels, the page on a grey table, sensor noise, JPEG.
    const phone = ["-resize", "4000x3000", "-gravity", "center", "-extent", "4000x3000"];
    const finish = ["-attenuate", "0.5", "+noise", "Gaussian", "-quality", "90"];
    const photos: [string, string[]][] = [
      ["straight", []],
      ["tilted 5°", ["-rotate", "5"]],
      ["tilted -8°", ["-rotate", "-8"]],
      ["tilted 12°", ["-rotate", "12"]],
      [
        "perspective and 6°",
        [
          "-virtual-pixel",
          "background",
          "-distort",
          "Perspective",
          "0,0 60,30  1190,0 1150,0  0,1684 0,1684  1190,1684 1190,1640",
          "-rotate",
          "6",
        ],
      ],
    ];
    for (const [what, turn] of photos) {
      const file = join(work, `photo-${photos.findIndex(([name]) => name === what)}.jpg`);
      execFileSync("convert", [
        join(work, "page.png"),
        "-background",
        "#d8d4cc",
        ...turn,
        ...phone,
        ...finish,
        file,
      ]);
      await comparePhoto(what, file);
    }

    // The tilt measure alone, on the grey copy the picture worker makes of a 12° photo.
    const size = analysisSize(4000, 3000);
    execFileSync("convert", [
      join(work, "photo-3.jpg"),
      "-resize",
      `${size.width}x${size.height}!`,
      "-colorspace",
      "Gray",
      "-depth",
      "8",
      `gray:${join(work, "grey")}`,
    ]);
    const grey = { data: new Uint8Array(readFileSync(join(work, "grey"))), ...size };
    const measures: number[] = [];
    for (let run = 0; run < Math.max(RUNS, 5); run += 1) {
      const start = performance.now();
      skewAngle(grey);
      measures.push(performance.now() - start);
    }
    report(
      "tilt measure of a 12 MP photo",
      median(measures),
      "tesseract on the same photo",
      timeNative("tesseract", [
        join(work, "photo-3.jpg"),
        join(work, "photo"),
        "-l",
        "deu+eng",
        "--oem",
        "1",
        "--psm",
        "3",
      ]),
    );
  });

  it("reads a whole page and a receipt photographed on a dark desk", async () => {
    // A whole page of running text, 194 words, and a receipt of nine priced lines.
    const text = DESK_TEXT;
    const document = await PDFDocument.create();
    const font = await document.embedFont(StandardFonts.TimesRoman);
    const sheet = document.addPage([595, 842]);
    const lines: string[] = [];
    let line = "";
    for (const word of text.split(" ")) {
      const longer = line === "" ? word : `${line} ${word}`;
      if (font.widthOfTextAtSize(longer, 13) > 480) {
        lines.push(line);
        line = word;
      } else line = longer;
    }
    lines.push(line);
    lines.forEach((row, index) =>
      sheet.drawText(row, { x: 58, y: 780 - 20 * index, size: 13, font }),
    );
    await writeFile(join(work, "desk-page.pdf"), await document.save());
    const receipt = await PDFDocument.create();
    const mono = await receipt.embedFont(StandardFonts.Courier);
    const slip = receipt.addPage([230, 330]);
    slip.drawText("CORNER MARKET", { x: 60, y: 300, size: 12, font: mono });
    RECEIPT_LINES.forEach(([item, price], index) => {
      slip.drawText(item, { x: 14, y: 260 - 24 * index, size: 10, font: mono });
      slip.drawText(price, {
        x: 216 - mono.widthOfTextAtSize(price, 10),
        y: 260 - 24 * index,
        size: 10,
        font: mono,
      });
    });
    await writeFile(join(work, "receipt.pdf"), await receipt.save());
    for (const name of ["desk-page", "receipt"]) {
      execFileSync("pdftoppm", [
        "-r",
        "144",
        "-png",
        "-singlefile",
        join(work, `${name}.pdf`),
        join(work, name),
      ]);
    }
    const desk = ["-background", "#2e2620"];
    const phone = ["-gravity", "center", "-extent", "1700x2200", "-resize", "3000x4000"];
    const finish = ["-attenuate", "0.5", "+noise", "Gaussian", "-quality", "90"];
    const photos: [string, string, string[], readonly string[]][] = [
      ["page on a dark desk, straight", "desk-page", [], wordsOf(text)],
      ["page on a dark desk, 3° askew", "desk-page", ["-rotate", "3"], wordsOf(text)],
      [
        "page on a dark desk, 3° askew with perspective",
        "desk-page",
        [
          "-virtual-pixel",
          "background",
          "-distort",
          "Perspective",
          "0,0 90,40  1190,0 1120,0  0,1684 0,1684  1190,1684 1190,1620",
          "-rotate",
          "3",
        ],
        wordsOf(text),
      ],
      [
        "page under a lamp on a wooden desk, 3° askew",
        "desk-page",
        [
          "-background",
          "#8a6a4a",
          "-rotate",
          "-3",
          "-gravity",
          "center",
          "-extent",
          "1700x2200",
          "(",
          "-size",
          "1700x2200",
          "radial-gradient:white-gray35",
          ")",
          "-compose",
          "multiply",
          "-composite",
        ],
        wordsOf(text),
      ],
      [
        "receipt on a dark desk, 2° askew",
        "receipt",
        ["-rotate", "-2"],
        wordsOf(RECEIPT_LINES.flat().join(" ")),
      ],
    ];
    for (const [index, [what, source, turn, expected]] of photos.entries()) {
      const file = join(work, `desk-${index}.jpg`);
      execFileSync("convert", [
        join(work, `${source}.png`),
        ...desk,
        ...turn,
        ...phone,
        ...finish,
        file,
      ]);
      await comparePhoto(what, file, expected);
    }
  });

  it("reads phone photos of a page in shadow and upside down", async () => {
    await printedPage();
    const phone = ["-resize", "4000x3000", "-gravity", "center", "-extent", "4000x3000"];
    const finish = ["-attenuate", "0.5", "+noise", "Gaussian", "-quality", "90"];
    // A shadow across the left half: the paper there at a third of the light.
    const shadow = join(work, "photo-shadow.jpg");
    execFileSync("convert", [
      join(work, "page.png"),
      "-background",
      "#d8d4cc",
      ...phone,
      "(",
      "-size",
      "4000x3000",
      "xc:white",
      "-fill",
      "gray(30%)",
      "-draw",
      "rectangle 0,0 2000,3000",
      "-blur",
      "0x60",
      ")",
      "-compose",
      "multiply",
      "-composite",
      ...finish,
      shadow,
    ]);
    await comparePhoto("in shadow", shadow);
    // Upside down, without an orientation tag.
    const upsideDown = join(work, "photo-upside-down.jpg");
    execFileSync("convert", [
      join(work, "page.png"),
      "-background",
      "#d8d4cc",
      "-rotate",
      "180",
      ...phone,
      ...finish,
      upsideDown,
    ]);
    await comparePhoto("upside down", upsideDown);

    // What every photo pays for it: the lighting check on the small grey copy of a 12 MP photo.
    const size = analysisSize(4000, 3000);
    execFileSync("convert", [
      shadow,
      "-resize",
      `${size.width}x${size.height}!`,
      "-colorspace",
      "Gray",
      "-depth",
      "8",
      `gray:${join(work, "grey-shadow")}`,
    ]);
    const grey = { data: new Uint8Array(readFileSync(join(work, "grey-shadow"))), ...size };
    const checks: number[] = [];
    for (let run = 0; run < Math.max(RUNS, 5); run += 1) {
      const start = performance.now();
      unevenlyLit(paperEstimate(grey));
      checks.push(performance.now() - start);
    }
    report(
      "lighting check of a 12 MP photo",
      median(checks),
      "tesseract on the same photo",
      timeNative("tesseract", [
        shadow,
        join(work, "photo"),
        "-l",
        "deu+eng",
        "--oem",
        "1",
        "--psm",
        "3",
      ]),
    );
  });

  it("reads a spreadsheet of 10,000 rows", async () => {
    const book = new ExcelJS.Workbook();
    const sheet = book.addWorksheet("Daten");
    for (let row = 1; row <= 10_000; row += 1) {
      // One short column: the context text of all 10,000 rows must stay within 200,000
      // characters.
      sheet.addRow([(row % 97) / 4]);
    }
    const bytes = new Uint8Array(await book.xlsx.writeBuffer());
    const file = join(work, "rows.xlsx");
    await writeFile(file, bytes);
    const ours = await timeImport("rows.xlsx", bytes);
    const profile = `file://${join(work, "profile")}`;
    const theirs = timeNative("soffice", [
      `-env:UserInstallation=${profile}`,
      "--headless",
      "--convert-to",
      "csv",
      "--outdir",
      work,
      file,
    ]);
    report("XLSX, 10,000 rows", ours, "soffice --convert-to csv", theirs);
    await readFile(join(work, "rows.csv"));
  });
});
