// The stored text of the workspace: JSON, with the byte arrays of sources (PDF and picture
// bytes) written as base64 objects so the text stays a fraction of a number list's size.
import { type ByteArray, base64ToBytesCached, bytesToBase64 } from "../native";
import { nextTurn } from "../native/textSlices";
import type { StoredWorkspace } from "./types";

const BYTE_KEYS = new Set(["pdf", "snapshot"]);
export const RESULT_HISTORY_LIMIT = 2_000;

type Base64Object = { encoding: "base64"; data: string };

function isByteArray(value: unknown): value is ByteArray {
  return value instanceof Uint8Array || Array.isArray(value);
}

function isBase64Object(value: unknown): value is Base64Object {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return false;
  const record = value as Record<string, unknown>;
  return record.encoding === "base64" && typeof record.data === "string";
}

/**
 * Result ids as they are written: only ids of documents still present, the newest (last)
 * 2,000 of them. Loading refuses a longer list, so writing more would store a workspace that
 * can never be opened again.
 */
export function writableResultIds(workspace: StoredWorkspace): string[] | undefined {
  const ids = workspace.resultIds;
  if (ids === undefined) return undefined;
  const present = new Set(workspace.documents.map((document) => document.id));
  const kept = ids.filter((id) => present.has(id));
  return kept.length > RESULT_HISTORY_LIMIT ? kept.slice(-RESULT_HISTORY_LIMIT) : kept;
}

// The base64 text of each byte array already written, by array identity. Weak keys: an array
// that leaves the workspace takes its text with it. It does not lapse after a quiet while, so
// the first save after a pause does not encode every stored PDF again in one go.
const encodedBytes = new WeakMap<object, string>();

function base64Of(bytes: ByteArray): string {
  const known = encodedBytes.get(bytes);
  if (known !== undefined) return known;
  const text = bytesToBase64(bytes);
  encodedBytes.set(bytes, text);
  return text;
}

// A multiple of 3 bytes, so the slices' base64 texts join into the whole array's text; small
// enough that one slice takes a few milliseconds.
const SLICE_BYTES = 3 * 131_072;

/**
 * Encodes the byte arrays that are not encoded yet in slices, giving the page back its turn
 * between them; the next `encodeWorkspace` then finds their texts ready. Call it with a new
 * source's PDF or picture bytes before the source enters the workspace.
 */
export async function prepareWorkspaceBytes(arrays: readonly ByteArray[]): Promise<void> {
  for (const bytes of arrays) {
    if (encodedBytes.has(bytes)) continue;
    let text = "";
    for (let start = 0; start < bytes.length; start += SLICE_BYTES) {
      const end = Math.min(bytes.length, start + SLICE_BYTES);
      const slice =
        bytes instanceof Uint8Array ? bytes.subarray(start, end) : bytes.slice(start, end);
      text += bytesToBase64(slice);
      if (end < bytes.length) await nextTurn();
    }
    encodedBytes.set(bytes, text);
  }
}

// The stored text of each source, document and chat message already written, by object
// identity: the workspace is changed by replacing what changed, never by changing an object in
// place, so an entry that is still the same object still has the same text. While an answer
// streams, a write then encodes only the growing answer (and the few top-level fields), not the
// megabytes of everything else stored. Weak keys: an entry that leaves takes its text with it.
const encodedEntries = new WeakMap<object, string>();
const ENTRY_LISTS = new Set(["sources", "documents", "messages"]);

// The rule above is held, not only trusted, in development and test builds: an entry or state
// whose text is remembered is frozen then (deeply; byte arrays cannot be frozen and are left
// out), so changing it in place throws where it is done instead of going unsaved. Release builds
// skip it: it would walk every entry once more at the first save of a large workspace.
const FREEZE_REMEMBERED = import.meta.env.DEV;

function freezeDeep(value: unknown): void {
  if (typeof value !== "object" || value === null || ArrayBuffer.isView(value)) return;
  if (Object.isFrozen(value)) return;
  Object.freeze(value);
  for (const [key, child] of Object.entries(value)) if (!BYTE_KEYS.has(key)) freezeDeep(child);
}

// The pieces of a top-level text in order: the JSON between entries, and each entry's text with
// the entry it was written from. Joined, they are the text.
type Parts = { texts: string[]; entries: (object | undefined)[] };

// Writes `value` as JSON.stringify would, the byte arrays (under BYTE_KEYS) as base64 objects
// and, at the top level, the entries of ENTRY_LISTS from their remembered texts.
function encodeValue(value: unknown, topLevel: boolean): { text: string; parts?: Parts } {
  // Pieces (byte arrays' base64, entries' texts; tens of megabytes) are set into the text after
  // it is written: written inside it, each would be scanned and copied once more, on the page's
  // main thread. A random mark stands in for them meanwhile, in the order of the text.
  const standIn = `tavro-piece-${crypto.randomUUID()}`;
  const mark = `"${standIn}"`;
  const pieces: string[] = [];
  const owners: (object | undefined)[] = [];
  const lists = new Set<unknown>();
  if (topLevel && typeof value === "object" && value !== null) {
    for (const [key, entry] of Object.entries(value)) if (ENTRY_LISTS.has(key)) lists.add(entry);
  }
  const skeleton = JSON.stringify(value, function (this: unknown, key, entry: unknown) {
    if (lists.has(this) && typeof entry === "object" && entry !== null) {
      pieces.push(entryText(entry));
      owners.push(entry);
      return standIn;
    }
    if (!BYTE_KEYS.has(key) || !isByteArray(entry)) return entry;
    pieces.push(`"${base64Of(entry)}"`);
    owners.push(undefined);
    return { encoding: "base64", data: standIn };
  });
  if (pieces.length === 0)
    return { text: skeleton, parts: { texts: [skeleton], entries: [undefined] } };
  const texts: string[] = [];
  const entries: (object | undefined)[] = [];
  let text = "";
  let from = 0;
  pieces.forEach((piece, index) => {
    const at = skeleton.indexOf(mark, from);
    const between = skeleton.slice(from, at);
    text += between + piece;
    texts.push(between, piece);
    entries.push(undefined, owners[index]);
    from = at + mark.length;
  });
  const rest = skeleton.slice(from);
  texts.push(rest);
  entries.push(undefined);
  return { text: text + rest, parts: topLevel ? { texts, entries } : undefined };
}

function entryText(entry: object): string {
  const known = encodedEntries.get(entry);
  if (known !== undefined) return known;
  const { text } = encodeValue(entry, false);
  encodedEntries.set(entry, text);
  if (FREEZE_REMEMBERED) freezeDeep(entry);
  return text;
}

// The text of each state encoded, with its parts, by state identity. Texts are never looked up
// by their content: comparing two texts of tens of megabytes (even a text with itself) makes the
// page build each into one flat string first, a long step on its main thread. Weak keys: a state
// no longer held takes its text along.
type Encoding = { text: string; parts: Parts };
const encodings = new WeakMap<StoredWorkspace, Encoding>();

export function encodeWorkspace(state: StoredWorkspace): string {
  return encodingOf(state).text;
}

function encodingOf(state: StoredWorkspace): Encoding {
  const known = encodings.get(state);
  if (known !== undefined) return known;
  const resultIds = writableResultIds(state);
  const written = resultIds === undefined ? state : { ...state, resultIds };
  const { text, parts } = encodeValue(written, true);
  const encoding = { text, parts: parts! };
  encodings.set(state, encoding);
  if (FREEZE_REMEMBERED) freezeDeep(state);
  return encoding;
}

/**
 * Whether two states write the same text, told by their entries' texts (mostly the same
 * objects) instead of by the two texts: equal texts hold the same lists, so they are cut into
 * the same parts.
 */
export function sameText(one: StoredWorkspace, other: StoredWorkspace): boolean {
  if (one === other) return true;
  const a = encodingOf(one);
  const b = encodingOf(other);
  if (a.text.length !== b.text.length || a.parts.texts.length !== b.parts.texts.length)
    return false;
  return a.parts.texts.every((part, index) => part === b.parts.texts[index]);
}

/** A change of a text: `remove` code units from `at` on are replaced by `insert`. */
export type TextPatch = { at: number; remove: number; insert: string };

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;
const isLowSurrogate = (unit: number) => unit >= 0xdc00 && unit <= 0xdfff;

/**
 * The patch that turns the text of `before` into that of `after`: entries that are still the
 * same objects are skipped whole, so the cost follows what changed, not what is stored.
 */
export function patchBetween(before: StoredWorkspace, after: StoredWorkspace): TextPatch {
  const old = encodingOf(before).parts.texts;
  const now = encodingOf(after).parts.texts;
  const shorter = Math.min(old.length, now.length);
  let head = 0;
  while (head < shorter && old[head] === now[head]) head += 1;
  let tail = 0;
  while (tail < shorter - head && old[old.length - 1 - tail] === now[now.length - 1 - tail])
    tail += 1;
  let at = 0;
  for (let index = 0; index < head; index += 1) at += old[index]!.length;
  const removed = old.slice(head, old.length - tail).join("");
  const inserted = now.slice(head, now.length - tail).join("");
  // Within the parts that differ, the text they still share at either end (a growing answer
  // shares all it held), never splitting a character of two code units.
  let start = 0;
  const common = Math.min(removed.length, inserted.length);
  while (start < common && removed.charCodeAt(start) === inserted.charCodeAt(start)) start += 1;
  if (start > 0 && isHighSurrogate(removed.charCodeAt(start - 1))) start -= 1;
  let end = 0;
  while (
    end < common - start &&
    removed.charCodeAt(removed.length - 1 - end) === inserted.charCodeAt(inserted.length - 1 - end)
  )
    end += 1;
  if (end > 0 && isLowSurrogate(removed.charCodeAt(removed.length - end))) end -= 1;
  return {
    at: at + start,
    remove: removed.length - start - end,
    insert: inserted.slice(start, inserted.length - end),
  };
}

/**
 * The patch between any two texts, found by comparing them from either end in slices between
 * which the page keeps its turn: for a text this page did not write (the one it loaded), once.
 */
export async function patchByScan(before: string, after: string): Promise<TextPatch> {
  const common = Math.min(before.length, after.length);
  let start = 0;
  while (start < common) {
    const end = Math.min(common, start + SCAN_SLICE_UNITS);
    while (start < end && before.charCodeAt(start) === after.charCodeAt(start)) start += 1;
    if (start < end) break;
    await nextTurn();
  }
  if (start > 0 && isHighSurrogate(before.charCodeAt(start - 1))) start -= 1;
  let tail = 0;
  while (tail < common - start) {
    const end = Math.min(common - start, tail + SCAN_SLICE_UNITS);
    while (
      tail < end &&
      before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)
    )
      tail += 1;
    if (tail < end) break;
    await nextTurn();
  }
  if (tail > 0 && isLowSurrogate(before.charCodeAt(before.length - tail))) tail -= 1;
  return {
    at: start,
    remove: before.length - start - tail,
    insert: after.slice(start, after.length - tail),
  };
}

const SCAN_SLICE_UNITS = 4_000_000;

/** Applies a patch to a text. */
export function applyPatch(text: string, patch: TextPatch): string {
  return text.slice(0, patch.at) + patch.insert + text.slice(patch.at + patch.remove);
}

/** Where texts differ after patches: `before` from `from` to `to` became `after` there. */
export type ChangedRange = { from: number; to: number; grew: number };

/** The range of the first text that a series of patches changed. */
export function changedRange(patches: readonly TextPatch[]): ChangedRange | undefined {
  let range: ChangedRange | undefined;
  for (const patch of patches) {
    if (range === undefined) {
      range = {
        from: patch.at,
        to: patch.at + patch.remove,
        grew: patch.insert.length - patch.remove,
      };
      continue;
    }
    // The range in the current text's terms: [from, to + grew).
    const currentEnd = range.to + range.grew;
    const patchEnd = patch.at + patch.remove;
    const from = Math.min(range.from, patch.at);
    // Text left of the range, or right of it, is still the first text's.
    const to = patchEnd > currentEnd ? range.to + (patchEnd - currentEnd) : range.to;
    const newEnd = Math.max(currentEnd, patchEnd) + patch.insert.length - patch.remove;
    range = { from, to, grew: newEnd - from - (to - from) };
  }
  return range;
}

function decodedBytes(value: unknown): unknown {
  if (!isBase64Object(value)) return value;
  const bytes = base64ToBytesCached(value.data);
  encodedBytes.set(bytes, value.data);
  return bytes;
}

/** Parses the text; every base64 object, under any key, becomes an array of byte values. */
export function decodeWorkspace(text: string): unknown {
  return JSON.parse(text, (_key, value: unknown) => decodedBytes(value));
}

/**
 * Reads `after`, which is the text of the state `before` changed within `range`: the entries
 * outside the range are the objects they were written from (`kept`), and only the rest of the
 * text is parsed, so taking over another window's save costs what it changed. Undefined when
 * the lengths show that `after` cannot be that.
 */
export function decodePatched(
  before: StoredWorkspace,
  after: string,
  range: ChangedRange,
): { value: unknown; kept: Set<object> } | undefined {
  return decodeAround(before, range, (start, end) =>
    end + (encodingOf(before).text.length - (end - range.grew)) === after.length
      ? after.slice(start, end)
      : undefined,
  );
}

/**
 * Reads the text of the state `before` changed by `patches` (in order), without building that
 * text: only the parts the patches touch are patched and parsed. Undefined when they do not fit.
 */
export function decodePatches(
  before: StoredWorkspace,
  patches: readonly TextPatch[],
): { value: unknown; kept: Set<object> } | undefined {
  const range = changedRange(patches);
  if (range === undefined) return undefined;
  const { texts } = encodingOf(before).parts;
  return decodeAround(before, range, (start, end, first, last) => {
    let middle = texts.slice(first, last + 1).join("");
    for (const patch of patches) {
      const at = patch.at - start;
      if (at < 0 || at + patch.remove > middle.length) return undefined;
      middle = applyPatch(middle, { ...patch, at });
    }
    return middle.length === end - start ? middle : undefined;
  });
}

// The parts of `before` that `range` touches are replaced by the text `middle` gives for them
// (from `start` to `end` in the changed text); the others stand in for their entries.
function decodeAround(
  before: StoredWorkspace,
  range: ChangedRange,
  middle: (start: number, end: number, first: number, last: number) => string | undefined,
): { value: unknown; kept: Set<object> } | undefined {
  const { texts, entries } = encodingOf(before).parts;
  // The parts the range touches (an insertion touches the part it is made in; one at the very
  // end, the last part).
  const starts: number[] = [];
  let length = 0;
  for (const text of texts) {
    starts.push(length);
    length += text.length;
  }
  const end = (index: number) => starts[index]! + texts[index]!.length;
  const touches = (index: number) =>
    end(index) > range.from && starts[index]! < Math.max(range.to, range.from + 1);
  let first = texts.findIndex((_, index) => touches(index));
  if (first < 0) first = texts.length - 1;
  let last = first;
  while (last + 1 < texts.length && touches(last + 1)) last += 1;
  const changed = middle(starts[first]!, end(last) + range.grew, first, last);
  if (changed === undefined) return undefined;

  const standIn = `tavro-kept-${crypto.randomUUID()}-`;
  const keptBy = new Map<string, object>();
  const outside = (index: number) => {
    const entry = entries[index];
    if (entry === undefined) return texts[index]!;
    const name = standIn + keptBy.size;
    keptBy.set(name, entry);
    return `"${name}"`;
  };
  let reduced = "";
  for (let index = 0; index < first; index += 1) reduced += outside(index);
  reduced += changed;
  for (let index = last + 1; index < texts.length; index += 1) reduced += outside(index);

  const value = JSON.parse(reduced, (_key, value: unknown) => {
    if (typeof value === "string" && value.startsWith(standIn)) return keptBy.get(value) ?? value;
    return decodedBytes(value);
  });
  return { value, kept: new Set(keptBy.values()) };
}
