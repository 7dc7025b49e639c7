// The strict reader of Office files (DOCX, XLSX). It accepts only the plain ZIP layout that
// office programs write and unpacks every part within fixed limits before any library sees
// the file, so a lying directory, a ZIP bomb or an active part is refused up front.
import { Inflate } from "fflate";
import { fail } from "../import/errors";
import { IMPORT_LIMITS } from "../import/limits";
import { notOfficeKind, ZIP_MESSAGES } from "../import/messages";

export type OfficeKind = "docx" | "xlsx";

/** The unpacked parts of a checked Office file, by name as written in the archive. */
export interface OfficePackage {
  parts: Map<string, Uint8Array>;
}

const LOCAL_SIGNATURE = 0x04034b50;
const CENTRAL_SIGNATURE = 0x02014b50;
const END_SIGNATURE = 0x06054b50;
const DESCRIPTOR_SIGNATURE = 0x08074b50;
const END_RECORD = 22;
const CENTRAL_HEADER = 46;
const LOCAL_HEADER = 30;
const LONGEST_COMMENT = 65_535;
const ZIP64_MARK = 0xffffffff;
const STORED = 0;
const DEFLATE = 8;
const FLAG_ENCRYPTED = 0x0001;
const FLAG_STRONG_ENCRYPTION = 0x0040;
const FLAG_DESCRIPTOR = 0x0008;
/** Parts above this size may unpack to at most `MAX_RATIO` times their packed size. */
const RATIO_FLOOR = 1_048_576;
const MAX_RATIO = 200;
/** Input fed to the inflater per step: bounds how far a lying part can overshoot. */
const INFLATE_STEP = 4_096;

interface CentralEntry {
  name: string;
  flags: number;
  method: number;
  packedSize: number;
  size: number;
  localOffset: number;
}

function damaged(): never {
  fail(ZIP_MESSAGES.damaged);
}

// Office saves a file with a password to open as a compound file (not a ZIP) that holds the
// encrypted package in a stream of this name, written in UTF-16.
const COMPOUND_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const ENCRYPTED_STREAM = new Uint8Array(
  Array.from("EncryptedPackage").flatMap((character) => [character.charCodeAt(0), 0]),
);

function isPasswordProtected(bytes: Uint8Array): boolean {
  if (!COMPOUND_SIGNATURE.every((byte, index) => bytes[index] === byte)) return false;
  const first = ENCRYPTED_STREAM[0]!;
  for (let at = bytes.indexOf(first); at >= 0; at = bytes.indexOf(first, at + 1)) {
    if (ENCRYPTED_STREAM.every((byte, index) => bytes[at + index] === byte)) return true;
  }
  return false;
}

class Reader {
  private readonly view: DataView;
  constructor(readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  }
  u16(at: number): number {
    if (at < 0 || at + 2 > this.bytes.length) damaged();
    return this.view.getUint16(at, true);
  }
  u32(at: number): number {
    if (at < 0 || at + 4 > this.bytes.length) damaged();
    return this.view.getUint32(at, true);
  }
}

function findEndRecord(reader: Reader): number {
  const length = reader.bytes.length;
  const lowest = Math.max(0, length - END_RECORD - LONGEST_COMMENT);
  for (let at = length - END_RECORD; at >= lowest; at -= 1) {
    if (reader.u32(at) !== END_SIGNATURE) continue;
    // The record plus its comment must end exactly at the end of the file.
    if (at + END_RECORD + reader.u16(at + 20) === length) return at;
  }
  damaged();
}

const strictUtf8 = new TextDecoder("utf-8", { fatal: true });

function entryName(bytes: Uint8Array): string {
  let name: string;
  try {
    name = strictUtf8.decode(bytes);
  } catch {
    damaged();
  }
  if (name === "" || /[\0\\:]/.test(name) || name.startsWith("/")) damaged();
  if (name.split("/").some((segment) => segment === "." || segment === "..")) damaged();
  return name;
}

function readCentralDirectory(reader: Reader, endAt: number): CentralEntry[] {
  if (reader.u16(endAt + 4) !== 0 || reader.u16(endAt + 6) !== 0) damaged();
  const onDisk = reader.u16(endAt + 8);
  const total = reader.u16(endAt + 10);
  const directorySize = reader.u32(endAt + 12);
  const directoryStart = reader.u32(endAt + 16);
  if (total === 0 || onDisk !== total || total > IMPORT_LIMITS.zipEntries) damaged();
  if (directoryStart + directorySize !== endAt) damaged();

  const entries: CentralEntry[] = [];
  const seen = new Set<string>();
  let at = directoryStart;
  for (let index = 0; index < total; index += 1) {
    if (at + CENTRAL_HEADER > endAt || reader.u32(at) !== CENTRAL_SIGNATURE) damaged();
    const flags = reader.u16(at + 8);
    const method = reader.u16(at + 10);
    const packedSize = reader.u32(at + 20);
    const size = reader.u32(at + 24);
    const nameLength = reader.u16(at + 28);
    const extraLength = reader.u16(at + 30);
    const commentLength = reader.u16(at + 32);
    const disk = reader.u16(at + 34);
    const localOffset = reader.u32(at + 42);
    const next = at + CENTRAL_HEADER + nameLength + extraLength + commentLength;
    if (next > endAt || disk !== 0) damaged();
    if ((flags & (FLAG_ENCRYPTED | FLAG_STRONG_ENCRYPTION)) !== 0) fail(ZIP_MESSAGES.protected);
    if (method !== STORED && method !== DEFLATE) damaged();
    if (packedSize === ZIP64_MARK || size === ZIP64_MARK || localOffset === ZIP64_MARK) damaged();
    const name = entryName(
      reader.bytes.subarray(at + CENTRAL_HEADER, at + CENTRAL_HEADER + nameLength),
    );
    const folded = name.toLowerCase();
    if (seen.has(folded)) damaged();
    seen.add(folded);
    entries.push({ name, flags, method, packedSize, size, localOffset });
    at = next;
  }
  if (at !== endAt) damaged();
  return entries;
}

const ACTIVE_EXTENSIONS = /\.(?:exe|dll|com|js|vbs|ps1)$/i;
const ACTIVE_FOLDERS = new Set(["activex", "embeddings", "externallinks"]);

function isAllowedEmbedding(kind: OfficeKind, name: string): boolean {
  if (kind !== "docx") return false;
  return /^word\/embeddings\/(?:[^/]+\.xlsx)?$/i.test(name);
}

function isActivePart(kind: OfficeKind, name: string): boolean {
  if (isAllowedEmbedding(kind, name)) return false;
  if (/vbaproject/i.test(name) || ACTIVE_EXTENSIONS.test(name)) return true;
  const folders = name.split("/").slice(0, -1);
  return folders.some((folder) => ACTIVE_FOLDERS.has(folder.toLowerCase()));
}

function checkSizes(entries: readonly CentralEntry[]): void {
  let total = 0;
  for (const entry of entries) {
    total += entry.size;
    if (entry.size > IMPORT_LIMITS.zipEntryBytes || total > IMPORT_LIMITS.expandedZipBytes) {
      fail(ZIP_MESSAGES.tooLarge);
    }
    if (entry.size > RATIO_FLOOR && entry.size > MAX_RATIO * entry.packedSize) {
      fail(ZIP_MESSAGES.tooLarge);
    }
  }
}

interface DataRange {
  entry: CentralEntry;
  dataStart: number;
  /** End of the part's data, including a trailing data descriptor. */
  end: number;
}

function descriptorLength(reader: Reader, at: number, entry: CentralEntry, limit: number): number {
  const signed = at + 4 <= limit && reader.u32(at) === DESCRIPTOR_SIGNATURE;
  const fields = signed ? at + 4 : at;
  if (fields + 12 > limit) damaged();
  if (reader.u32(fields + 4) !== entry.packedSize || reader.u32(fields + 8) !== entry.size) {
    damaged();
  }
  return (signed ? 4 : 0) + 12;
}

function locateData(reader: Reader, entry: CentralEntry, directoryStart: number): DataRange {
  const at = entry.localOffset;
  if (at + LOCAL_HEADER > directoryStart || reader.u32(at) !== LOCAL_SIGNATURE) damaged();
  const flags = reader.u16(at + 6);
  const method = reader.u16(at + 8);
  const nameLength = reader.u16(at + 26);
  const extraLength = reader.u16(at + 28);
  if (flags !== entry.flags || method !== entry.method) damaged();
  if ((flags & FLAG_DESCRIPTOR) === 0) {
    if (reader.u32(at + 18) !== entry.packedSize || reader.u32(at + 22) !== entry.size) damaged();
  }
  const nameEnd = at + LOCAL_HEADER + nameLength;
  if (nameEnd > directoryStart) damaged();
  const name = reader.bytes.subarray(at + LOCAL_HEADER, nameEnd);
  if (entryName(name) !== entry.name) damaged();
  const dataStart = nameEnd + extraLength;
  const dataEnd = dataStart + entry.packedSize;
  if (dataEnd > directoryStart) damaged();
  const end =
    (flags & FLAG_DESCRIPTOR) === 0
      ? dataEnd
      : dataEnd + descriptorLength(reader, dataEnd, entry, directoryStart);
  return { entry, dataStart, end };
}

/** Every part's data, after checking that the parts follow each other without overlapping. */
function walkLocalHeaders(
  reader: Reader,
  entries: readonly CentralEntry[],
  directoryStart: number,
): DataRange[] {
  const ranges = entries.map((entry) => locateData(reader, entry, directoryStart));
  const ordered = [...ranges].sort((a, b) => a.entry.localOffset - b.entry.localOffset);
  let previousEnd = 0;
  for (const range of ordered) {
    if (range.entry.localOffset < previousEnd) damaged();
    previousEnd = range.end;
  }
  if (previousEnd !== directoryStart) damaged();
  return ranges;
}

class Overflow extends Error {}

/** Inflates in small steps and stops as soon as the output passes the declared size. */
function inflateCapped(packed: Uint8Array, size: number): Uint8Array {
  const out = new Uint8Array(size);
  let written = 0;
  const inflater = new Inflate((chunk) => {
    if (written + chunk.length > size) throw new Overflow();
    out.set(chunk, written);
    written += chunk.length;
  });
  try {
    for (let at = 0; at < packed.length || at === 0; at += INFLATE_STEP) {
      const end = Math.min(packed.length, at + INFLATE_STEP);
      inflater.push(packed.subarray(at, end), end === packed.length);
      if (end === packed.length) break;
    }
  } catch (error) {
    if (error instanceof Overflow) fail(ZIP_MESSAGES.tooLarge);
    damaged();
  }
  if (written !== size) damaged();
  return out;
}

function unpack(reader: Reader, range: DataRange): Uint8Array {
  const { entry, dataStart } = range;
  const packed = reader.bytes.subarray(dataStart, dataStart + entry.packedSize);
  if (entry.method === STORED) {
    if (entry.packedSize !== entry.size) damaged();
    return packed.slice();
  }
  return inflateCapped(packed, entry.size);
}

const latin1 = new TextDecoder("latin1");

function xmlText(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder("utf-16le").decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder("utf-16be").decode(bytes);
  // The markers are ASCII, so a byte-wise reading finds them in UTF-8 too.
  return latin1.decode(bytes);
}

function checkXmlEntities(name: string, bytes: Uint8Array): void {
  if (!/\.(?:xml|rels)$/i.test(name)) return;
  if (/<!(?:doctype|entity)/i.test(xmlText(bytes))) fail(ZIP_MESSAGES.entities);
}

const MAIN_PART: Readonly<Record<OfficeKind, string>> = {
  docx: "word/document.xml",
  xlsx: "xl/workbook.xml",
};

/** Checks and unpacks an Office file of the given kind; throws the student's message. */
export function readOfficeZip(bytes: Uint8Array, kind: OfficeKind): OfficePackage {
  if (bytes.length < END_RECORD || bytes.length > IMPORT_LIMITS.fileBytes) damaged();
  if (isPasswordProtected(bytes)) fail(ZIP_MESSAGES.protected);
  const reader = new Reader(bytes);
  if (reader.u32(0) !== LOCAL_SIGNATURE) damaged();
  const endAt = findEndRecord(reader);
  const entries = readCentralDirectory(reader, endAt);
  if (entries.some((entry) => isActivePart(kind, entry.name))) fail(ZIP_MESSAGES.activeParts);
  checkSizes(entries);
  const directoryStart = reader.u32(endAt + 16);
  const ranges = walkLocalHeaders(reader, entries, directoryStart);

  const parts = new Map<string, Uint8Array>();
  for (const range of ranges) {
    const data = unpack(reader, range);
    checkXmlEntities(range.entry.name, data);
    parts.set(range.entry.name, data);
  }
  if (parts.size !== entries.length) damaged();

  const contentTypes = parts.get("[Content_Types].xml");
  if (contentTypes === undefined || !parts.has(MAIN_PART[kind])) fail(notOfficeKind(kind));
  if (/macroenabled|vbaproject|ms-office\.activex/i.test(xmlText(contentTypes))) {
    fail(ZIP_MESSAGES.macros);
  }
  return { parts };
}
