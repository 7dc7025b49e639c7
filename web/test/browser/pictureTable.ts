// Pictures a student adds, made with ImageMagick at test time: a sticky note on a desk, dark and
// light screenshots with one-line crops of them, a page held in a hand, a page with a figure, a
// viewer window around a page, a page with a corner out of the frame, pages on desks of several
// shades and a receipt. Each comes with the words printed on it.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export interface TablePicture {
  name: string;
  bytes: Buffer;
  /** The words printed on it, as a reader would count them. */
  words: string[];
}

export const hasConvert = spawnSync("sh", ["-c", "command -v convert"]).status === 0;

export const wordsOf = (text: string): string[] =>
  text.split(/[^\p{L}\p{N}]+/u).filter((word) => word !== "");

const GERMAN =
  "Die Photosynthese findet in den grünen Blättern der Pflanzen statt. In den Chloroplasten " +
  "wird Lichtenergie in chemische Energie umgewandelt. Dabei entstehen aus Kohlenstoffdioxid " +
  "und Wasser Traubenzucker und Sauerstoff. Die Lichtreaktion spaltet Wasser in Molekülen " +
  "auf, und der Calvin-Zyklus bindet den Kohlenstoff. Am 14. März schreiben wir die Klausur " +
  "über dieses Thema im Raum 204. Bitte wiederholt die Gleichung, die Rolle der Spaltöffnungen " +
  "und den Unterschied zwischen Lichtreaktion und Dunkelreaktion. Die Geschwindigkeit hängt " +
  "von der Lichtstärke, der Temperatur und dem Gehalt an Kohlenstoffdioxid ab. Fehlt einer " +
  "dieser Faktoren, begrenzt er den ganzen Vorgang, auch wenn die anderen reichlich vorhanden " +
  "sind. Ohne Photosynthese gäbe es kaum Sauerstoff in der Luft, und die meisten " +
  "Nahrungsketten auf der Erde würden zusammenbrechen. Grüne Pflanzen sind deshalb die " +
  "Grundlage fast allen Lebens.";

const ENGLISH =
  "Photosynthesis is the process by which green plants, algae and some bacteria turn the " +
  "energy of sunlight into chemical energy. It takes place mainly in the leaves, inside small " +
  "organelles called chloroplasts, which contain the green pigment chlorophyll. The process " +
  "has two stages. In the light reactions, water molecules are split, oxygen is released into " +
  "the air, and the energy carriers are formed. In the second stage, the Calvin cycle, carbon " +
  "dioxide from the air is fixed and built into sugar with the help of these carriers. The " +
  "sugar glucose serves the plant as a source of energy and as a building block for starch " +
  "and cellulose. Without photosynthesis there would be almost no oxygen in the atmosphere.";

/** The text broken into lines of at most `width` characters. */
function lines(text: string, width: number): string[] {
  const out: string[] = [];
  let line = "";
  for (const word of text.split(" ")) {
    const longer = line === "" ? word : `${line} ${word}`;
    if (longer.length > width) {
      out.push(line);
      line = word;
    } else line = longer;
  }
  if (line !== "") out.push(line);
  return out;
}

class Folder {
  readonly path = mkdtempSync(join(tmpdir(), "tavro-picture-table-"));
  file(name: string): string {
    return join(this.path, name);
  }

  convert(name: string, args: readonly string[]): Buffer {
    const file = this.file(name);
    const made = spawnSync("convert", [...args, file], { encoding: "utf8" });
    if (made.status !== 0) throw new Error(`convert ${name}: ${made.stderr}`);
    return readFileSync(file);
  }

  remove(): void {
    rmSync(this.path, { recursive: true, force: true });
  }
}

/** A white page of text (PNG in the folder): its path. */
function pagePng(
  folder: Folder,
  name: string,
  text: readonly string[],
  options: { width: number; height: number; size: number; font?: string; figure?: boolean },
): string {
  const file = folder.file(`${name}.png`);
  const figure = options.figure
    ? [
        "-fill",
        "#3b6fb6",
        "-draw",
        `rectangle 120,${options.height / 2 - 120} 420,${options.height / 2 + 120}`,
        "-fill",
        "#e07b39",
        "-draw",
        `circle 700,${options.height / 2} 700,${options.height / 2 + 110}`,
        "-stroke",
        "#222222",
        "-strokewidth",
        "4",
        "-draw",
        `line 80,${options.height / 2 + 150} ${options.width - 80},${options.height / 2 + 150}`,
        "-stroke",
        "none",
      ]
    : [];
  const half = Math.ceil(text.length / 2);
  const [top, bottom] = options.figure ? [text.slice(0, half), text.slice(half)] : [text, []];
  const args = [
    "-size",
    `${options.width}x${options.height}`,
    "xc:white",
    "-font",
    options.font ?? "DejaVu-Serif",
    "-pointsize",
    String(options.size),
    "-fill",
    "#111111",
    "-interline-spacing",
    String(Math.round(options.size * 0.45)),
    "-annotate",
    `+70+${Math.round(options.size * 2.5)}`,
    top.join("\n"),
    ...(bottom.length > 0
      ? ["-annotate", `+70+${options.height / 2 + 200}`, bottom.join("\n")]
      : []),
    ...figure,
  ];
  const made = spawnSync("convert", [...args, file], { encoding: "utf8" });
  if (made.status !== 0) throw new Error(`convert ${name}: ${made.stderr}`);
  return file;
}

/** Sensor noise of a fixed seed and JPEG at the quality a phone uses. */
const PHOTO = ["-seed", "7", "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "90"];

function screenshot(folder: Folder, name: string, dark: boolean): Buffer {
  const [background, ink] = dark ? ["#1e1e1e", "#d4d4d4"] : ["#ffffff", "#1f1f1f"];
  return folder.convert(name, [
    "-size",
    "1600x900",
    `xc:${background}`,
    "-fill",
    dark ? "#252526" : "#f3f3f3",
    "-draw",
    "rectangle 0,0 1600,34",
    "-font",
    "DejaVu-Sans",
    "-pointsize",
    "15",
    "-fill",
    ink,
    "-interline-spacing",
    "9",
    "-annotate",
    "+60+80",
    lines(GERMAN, 150).join("\n"),
  ]);
}

const ONE_LINE = "Am 14. März schreiben wir die Klausur";

function oneLine(folder: Folder, name: string, dark: boolean): Buffer {
  const [background, ink] = dark ? ["#1e1e1e", "#d4d4d4"] : ["#ffffff", "#1f1f1f"];
  return folder.convert(name, [
    "-size",
    "330x30",
    `xc:${background}`,
    "-font",
    "DejaVu-Sans",
    "-pointsize",
    "15",
    "-fill",
    ink,
    "-annotate",
    "+8+20",
    ONE_LINE,
  ]);
}

/** The table's pictures, made afresh in a folder that is removed afterwards. */
export function pictureTable(): TablePicture[] {
  const folder = new Folder();
  try {
    const german = wordsOf(GERMAN);
    const english = wordsOf(ENGLISH);
    const germanPage = pagePng(folder, "german", lines(GERMAN, 62), {
      width: 1240,
      height: 1400,
      size: 26,
    });
    const englishPage = pagePng(folder, "english", lines(ENGLISH, 62), {
      width: 1240,
      height: 1100,
      size: 26,
    });
    const figurePage = pagePng(folder, "figure", lines(GERMAN, 62), {
      width: 1240,
      height: 1700,
      size: 26,
      figure: true,
    });
    const onDesk = (page: string, desk: string, degrees: number, size = "1900x2000") => [
      page,
      "-background",
      desk,
      "-rotate",
      String(degrees),
      "-gravity",
      "center",
      "-extent",
      size,
    ];
    const note = ["Klausur Biologie", "Dienstag, 14. März", "Raum 204", "9:30 Uhr"];
    const receiptLines = [
      ["Vollkornbrot", "2,49"],
      ["Hafermilch", "1,89"],
      ["Äpfel 1 kg", "3,20"],
      ["Nudeln", "1,15"],
      ["Tomaten", "0,99"],
      ["Heft A4", "2,75"],
      ["Bleistifte", "1,60"],
      ["Käse", "3,45"],
      ["Joghurt", "0,79"],
      ["Summe", "18,31"],
      ["Bar", "20,00"],
    ] as const;
    const receiptText = receiptLines.map(([item, price]) => `${item.padEnd(20, " ")}${price}`);
    const receiptPng = folder.file("receipt.png");
    const receiptMade = spawnSync(
      "convert",
      [
        "-size",
        "560x900",
        "xc:#fbfaf6",
        "-font",
        "DejaVu-Sans-Mono",
        "-pointsize",
        "22",
        "-fill",
        "#222222",
        "-annotate",
        "+150+70",
        "MARKT AM ECK",
        "-interline-spacing",
        "16",
        "-annotate",
        "+30+150",
        receiptText.join("\n"),
        receiptPng,
      ],
      { encoding: "utf8" },
    );
    if (receiptMade.status !== 0) throw new Error(receiptMade.stderr);
    return [
      {
        name: "sticky note on a desk",
        words: wordsOf(note.join(" ")),
        bytes: folder.convert("note.jpg", [
          "-size",
          "2000x1500",
          "xc:#7a5c40",
          "(",
          "-size",
          "400x300",
          "xc:#f6e86e",
          "-font",
          "DejaVu-Sans",
          "-pointsize",
          "30",
          "-fill",
          "#1a1a60",
          "-interline-spacing",
          "14",
          "-annotate",
          "+28+60",
          note.join("\n"),
          "-background",
          "#7a5c40",
          "-rotate",
          "3",
          ")",
          "-geometry",
          "+1150+650",
          "-composite",
          ...PHOTO,
        ]),
      },
      { name: "dark screenshot", words: german, bytes: screenshot(folder, "dark.png", true) },
      { name: "light screenshot", words: german, bytes: screenshot(folder, "light.png", false) },
      {
        name: "dark one-line crop",
        words: wordsOf(ONE_LINE),
        bytes: oneLine(folder, "l1.png", true),
      },
      {
        name: "light one-line crop",
        words: wordsOf(ONE_LINE),
        bytes: oneLine(folder, "l2.png", false),
      },
      {
        name: "page held in a hand",
        words: german,
        bytes: folder.convert("hand.jpg", [
          ...onDesk(germanPage, "#5a4a3c", 2),
          "-type",
          "TrueColor",
          "-fill",
          "#d9a07f",
          // The hand holds the page at its lower edge, below the text.
          "-draw",
          "ellipse 900,1860 260,150 0,360",
          "-draw",
          "roundrectangle 1000,1590 1080,1760 30,30",
          ...PHOTO,
        ]),
      },
      {
        name: "page with a figure",
        words: german,
        bytes: folder.convert("figure.jpg", [figurePage, ...PHOTO]),
      },
      {
        name: "viewer window with a frame",
        words: german,
        bytes: folder.convert("viewer.png", [
          "-size",
          "1920x1080",
          "xc:#3a3a3a",
          "-fill",
          "#2a2a2a",
          "-draw",
          "rectangle 0,0 1920,56",
          "-fill",
          "#5a5a5a",
          "-draw",
          "roundrectangle 16,14 44,42 4,4",
          "-draw",
          "roundrectangle 60,14 88,42 4,4",
          "-draw",
          "roundrectangle 1820,14 1848,42 4,4",
          "-fill",
          "#303030",
          "-draw",
          "rectangle 0,56 260,1080",
          "-fill",
          "#e8e8e8",
          "-draw",
          "rectangle 40,90 220,330",
          "-draw",
          "rectangle 40,360 220,600",
          "(",
          germanPage,
          "-resize",
          "82%",
          ")",
          "-geometry",
          "+560+70",
          "-composite",
          "-crop",
          "1920x1080+0+0",
        ]),
      },
      {
        name: "page with a corner out of the frame",
        words: german,
        bytes: folder.convert("corner.jpg", [
          germanPage,
          "-background",
          "#3a302a",
          "-rotate",
          "4",
          "-gravity",
          "northwest",
          "-splice",
          "220x160",
          "-gravity",
          "southeast",
          "-splice",
          "60x60",
          "-gravity",
          "northeast",
          "-crop",
          "1400x1500+0+0",
          "+repage",
          ...PHOTO,
        ]),
      },
      ...(
        [
          ["light desk", "#cdbb9f"],
          ["wooden desk", "#8b6a48"],
          ["dark desk", "#2e2620"],
        ] as const
      ).map(([desk, colour]) => ({
        name: `English page on a ${desk} at 4°`,
        words: english,
        bytes: folder.convert(`${desk.replace(" ", "-")}.jpg`, [
          ...onDesk(englishPage, colour, 4, "1800x1600"),
          ...PHOTO,
        ]),
      })),
      {
        // Taken the other way round, without an orientation tag.
        name: "English page upside down on a light desk",
        words: english,
        bytes: folder.convert("upside-down.jpg", [
          ...onDesk(englishPage, "#d8d4cc", 180, "1500x1300"),
          ...PHOTO,
        ]),
      },
      {
        // Out of focus: read in part, and unsure.
        name: "blurred page",
        words: english,
        bytes: folder.convert("blurred.jpg", [
          ...onDesk(englishPage, "#8b6a48", 0, "1500x1300"),
          "-blur",
          "0x4",
          ...PHOTO,
        ]),
      },
      {
        // Two pages side by side, the right one too blurred to read: text is left unread.
        name: "two pages, one out of focus",
        words: [...german, ...english],
        bytes: folder.convert("two-pages.jpg", [
          "(",
          germanPage,
          "(",
          englishPage,
          "-blur",
          "0x5",
          "-gamma",
          "0.4",
          ")",
          "-background",
          "white",
          "-gravity",
          "north",
          "+append",
          ")",
          "-background",
          "#5b4636",
          "-gravity",
          "center",
          "-extent",
          "2700x1700",
          ...PHOTO,
        ]),
      },
      {
        name: "receipt with prices",
        words: wordsOf(["MARKT AM ECK", ...receiptText].join(" ")),
        bytes: folder.convert("receipt.jpg", [
          ...onDesk(receiptPng, "#3b3f46", -2, "900x1200"),
          ...PHOTO,
        ]),
      },
    ];
  } finally {
    folder.remove();
  }
}

/** The words the `tesseract` command reads on the same picture (German and English). */
export function commandReading(bytes: Buffer, name: string): string {
  const folder = mkdtempSync(join(tmpdir(), "tavro-command-"));
  try {
    const file = join(folder, name.replace(/[^a-z0-9]+/gi, "-"));
    writeFileSync(file, bytes);
    const read = spawnSync("tesseract", [file, "-", "-l", "deu+eng"], {
      encoding: "utf8",
      env: { ...process.env, OMP_THREAD_LIMIT: "1" },
    });
    if (read.status !== 0) throw new Error(`tesseract: ${read.stderr}`);
    return read.stdout;
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

/** How many of the printed words a reading holds (each printed word counted once). */
export function rightWords(printed: readonly string[], reading: string): number {
  const left = new Map<string, number>();
  for (const word of wordsOf(reading)) left.set(word, (left.get(word) ?? 0) + 1);
  let right = 0;
  for (const word of printed) {
    const count = left.get(word) ?? 0;
    if (count > 0) {
      right += 1;
      left.set(word, count - 1);
    }
  }
  return right;
}
