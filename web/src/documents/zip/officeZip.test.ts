import fc from "fast-check";
import { strToU8, zipSync, type Zippable } from "fflate";
import { describe, expect, it } from "vitest";
import { ImportError } from "../import/errors";
import { fixtureBytes } from "../testing/fixtures";
import { inLanguage } from "../testing/language";
import { readOfficeZip, type OfficeKind } from "./officeZip";

const CONTENT_TYPES =
  '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>';

function docx(extra: Zippable = {}): Zippable {
  return {
    "[Content_Types].xml": strToU8(CONTENT_TYPES),
    "word/document.xml": strToU8("<w:document><w:body/></w:document>"),
    ...extra,
  };
}

function zip(files: Zippable): Uint8Array {
  return zipSync(files, { level: 6 });
}

/** Offsets of an entry's central and local header, found by its name. */
function headersOf(bytes: Uint8Array, name: string): { central: number; local: number } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const wanted = strToU8(name);
  for (let at = 0; at + 46 < bytes.length; at += 1) {
    if (view.getUint32(at, true) !== 0x02014b50) continue;
    const length = view.getUint16(at + 28, true);
    const candidate = bytes.subarray(at + 46, at + 46 + length);
    if (length === wanted.length && candidate.every((byte, index) => byte === wanted[index])) {
      return { central: at, local: view.getUint32(at + 42, true) };
    }
  }
  throw new Error(`no entry ${name}`);
}

function patch(bytes: Uint8Array, at: number, value: number, width: 2 | 4): Uint8Array {
  const copy = bytes.slice();
  const view = new DataView(copy.buffer);
  if (width === 2) view.setUint16(at, value, true);
  else view.setUint32(at, value, true);
  return copy;
}

/** Writes the same unpacked size into the central and the local header of an entry. */
function declareSize(bytes: Uint8Array, name: string, size: number): Uint8Array {
  const { central, local } = headersOf(bytes, name);
  return patch(patch(bytes, central + 24, size, 4), local + 22, size, 4);
}

function refusal(bytes: Uint8Array, kind: OfficeKind = "docx"): string {
  return inLanguage("en", () => {
    try {
      readOfficeZip(bytes, kind);
    } catch (error) {
      if (error instanceof ImportError) return error.message;
      throw error;
    }
    return "accepted";
  });
}

const DAMAGED = "The Office file contains a damaged or unsupported ZIP archive.";
const ACTIVE = "Macros, embedded programs and external workbook links are not supported.";
const PROTECTED = "The Office file is password-protected. Please import an unlocked copy.";
const TOO_LARGE = "The unpacked Office file exceeds the safety limits.";
const ENTITIES = "XML with external entities is not allowed.";

describe("the strict Office ZIP reader", () => {
  it("reads what LibreOffice writes", () => {
    const word = readOfficeZip(fixtureBytes("lernzettel.docx"), "docx");
    expect(word.parts.has("word/document.xml")).toBe(true);
    const sheet = readOfficeZip(fixtureBytes("noten.xlsx"), "xlsx");
    expect(new TextDecoder().decode(sheet.parts.get("xl/workbook.xml"))).toContain("Noten");
  });

  const large = new Uint8Array(4_000_000);
  const cases: [string, () => Uint8Array, string, OfficeKind?][] = [
    ["a ../ name", () => zip(docx({ "../evil.xml": strToU8("<x/>") })), DAMAGED],
    ["a . segment", () => zip(docx({ "word/./a.xml": strToU8("<x/>") })), DAMAGED],
    ["a name with a backslash", () => zip(docx({ "word\\a.xml": strToU8("<x/>") })), DAMAGED],
    ["a name with a colon", () => zip(docx({ "c:a.xml": strToU8("<x/>") })), DAMAGED],
    [
      "names equal but for case",
      () => zip(docx({ "word/Styles.xml": strToU8("<a/>"), "word/styles.xml": strToU8("<a/>") })),
      DAMAGED,
    ],
    [
      "a DOCTYPE",
      () =>
        zip(docx({ "word/styles.xml": strToU8('<!doctype x SYSTEM "file:///etc/passwd"><x/>') })),
      ENTITIES,
    ],
    [
      "an ENTITY in a .rels",
      () => zip(docx({ "_rels/.rels": strToU8("<!ENTITY a 'b'>") })),
      ENTITIES,
    ],
    ["a vbaProject part", () => zip(docx({ "word/vbaProject.bin": new Uint8Array(4) })), ACTIVE],
    [
      "an activeX folder",
      () => zip(docx({ "word/activeX/activeX1.xml": strToU8("<a/>") })),
      ACTIVE,
    ],
    ["an executable", () => zip(docx({ "word/media/run.EXE": new Uint8Array(4) })), ACTIVE],
    [
      "an embedded workbook in a spreadsheet",
      () =>
        zip({
          "[Content_Types].xml": strToU8(CONTENT_TYPES),
          "xl/workbook.xml": strToU8("<workbook/>"),
          "xl/embeddings/book.xlsx": new Uint8Array(4),
        }),
      ACTIVE,
      "xlsx",
    ],
    [
      "a workbook embedded one folder deeper in Word",
      () => zip(docx({ "word/embeddings/sub/book.xlsx": new Uint8Array(4) })),
      ACTIVE,
    ],
    [
      "an external workbook link",
      () => zip(docx({ "xl/externalLinks/a.xml": strToU8("<a/>") })),
      ACTIVE,
    ],
    [
      "a macro content type",
      () =>
        zip({
          ...docx(),
          "[Content_Types].xml": strToU8("application/vnd.ms-word.document.macroEnabled.main+xml"),
        }),
      "Files with macros or active content are not imported.",
    ],
    [
      "no main part",
      () => zip({ "[Content_Types].xml": strToU8(CONTENT_TYPES) }),
      "The file is not a valid DOCX document.",
    ],
    [
      "a ZIP64 size marker",
      () => {
        const bytes = zip(docx());
        return patch(bytes, headersOf(bytes, "word/document.xml").central + 20, 0xffffffff, 4);
      },
      DAMAGED,
    ],
    ["trailing bytes", () => new Uint8Array([...zip(docx()), 0, 0, 0]), DAMAGED],
    [
      "an encrypted entry",
      () => {
        const bytes = zip(docx());
        const { central, local } = headersOf(bytes, "word/document.xml");
        return patch(patch(bytes, central + 8, 1, 2), local + 6, 1, 2);
      },
      PROTECTED,
    ],
    [
      "two entries pointing at the same data",
      () => {
        const bytes = zip(docx());
        const first = headersOf(bytes, "[Content_Types].xml");
        const second = headersOf(bytes, "word/document.xml");
        return patch(bytes, second.central + 42, first.local, 4);
      },
      DAMAGED,
    ],
    [
      "an entry that inflates past its declared size",
      () =>
        declareSize(
          zip(docx({ "word/media/a.bin": new Uint8Array(200_000) })),
          "word/media/a.bin",
          1_000,
        ),
      TOO_LARGE,
    ],
    [
      "an entry that inflates to less than its declared size",
      () =>
        declareSize(
          zip(docx({ "word/media/a.bin": new Uint8Array(2_000) })),
          "word/media/a.bin",
          3_000,
        ),
      DAMAGED,
    ],
    [
      "a part over 1 MiB packed more than 200 times",
      () => zip(docx({ "word/media/zeros.bin": large })),
      TOO_LARGE,
    ],
    [
      "a part declaring more than 16 MiB",
      () =>
        declareSize(
          zip(docx({ "word/media/a.bin": new Uint8Array(10) })),
          "word/media/a.bin",
          16_777_217,
        ),
      TOO_LARGE,
    ],
    [
      "no local header at the start",
      () => new Uint8Array([0x50, 0x4b, 0x05, 0x06, ...new Uint8Array(18)]),
      DAMAGED,
    ],
  ];

  it.each(cases)("refuses %s", (_, make, message, kind = "docx") => {
    expect(refusal(make(), kind)).toBe(message);
  });

  it("tells a file with a password to open from a damaged one", () => {
    // The compound file Office writes for such a file: no ZIP, the package in a named stream.
    const compound = (stream: string) => {
      const bytes = new Uint8Array(2_048);
      bytes.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
      Array.from(stream).forEach((character, index) => {
        bytes[1_024 + index * 2] = character.charCodeAt(0);
      });
      return bytes;
    };
    expect(refusal(compound("EncryptedPackage"), "docx")).toBe(PROTECTED);
    expect(refusal(compound("EncryptedPackage"), "xlsx")).toBe(PROTECTED);
    // An old Word file renamed to .docx is a compound file too, but not a protected one.
    expect(refusal(compound("WordDocument"), "docx")).toBe(DAMAGED);
    expect(() =>
      inLanguage("de", () => readOfficeZip(compound("EncryptedPackage"), "xlsx")),
    ).toThrow("Die Office-Datei ist passwortgeschützt. Bitte eine entsperrte Kopie importieren.");
  });

  it("allows a workbook directly inside word/embeddings", () => {
    const bytes = zip(
      docx({
        "word/embeddings/": new Uint8Array(0),
        "word/embeddings/Tabelle.XLSX": new Uint8Array(8),
      }),
    );
    expect(refusal(bytes)).toBe("accepted");
  });

  it("refuses more than 2,000 entries", () => {
    const many: Zippable = docx();
    for (let index = 0; index < 2_000; index += 1) many[`word/p${index}.txt`] = new Uint8Array(0);
    expect(refusal(zip(many))).toBe(DAMAGED);
  });

  it("answers any mutation of a valid file with a result or an ImportError", () => {
    const base = zip(docx({ "word/styles.xml": strToU8("<styles>".repeat(40)) }));
    fc.assert(
      fc.property(
        fc.array(fc.tuple(fc.nat(base.length - 1), fc.integer({ min: 0, max: 255 })), {
          minLength: 1,
          maxLength: 8,
        }),
        fc.nat(base.length),
        (changes, cut) => {
          const bytes = base.slice(0, Math.max(cut, base.length - 40));
          for (const [at, value] of changes) if (at < bytes.length) bytes[at] = value;
          try {
            const { parts } = readOfficeZip(bytes, "docx");
            let total = 0;
            for (const part of parts.values()) total += part.length;
            expect(total).toBeLessThanOrEqual(67_108_864);
          } catch (error) {
            expect(error).toBeInstanceOf(ImportError);
          }
        },
      ),
      { numRuns: 400 },
    );
  });

  it("answers arbitrary bytes behind a local-header signature with an ImportError", () => {
    fc.assert(
      fc.property(fc.uint8Array({ minLength: 0, maxLength: 600 }), (tail) => {
        const bytes = new Uint8Array([0x50, 0x4b, 0x03, 0x04, ...tail]);
        expect(() => readOfficeZip(bytes, "xlsx")).toThrow(ImportError);
      }),
      { numRuns: 300 },
    );
  });
});
