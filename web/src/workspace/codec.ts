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

// Writes `value` as JSON.stringify would, the byte arrays (under BYTE_KEYS) as base64 objects
// and, at the top level, the entries of ENTRY_LISTS from their remembered texts.
function encodeValue(value: unknown, topLevel: boolean): string {
  // Pieces (byte arrays' base64, entries' texts; tens of megabytes) are set into the text after
  // it is written: written inside it, each would be scanned and copied once more, on the page's
  // main thread. A random mark stands in for them meanwhile, in the order of the text.
  const standIn = `tavro-piece-${crypto.randomUUID()}`;
  const mark = `"${standIn}"`;
  const pieces: string[] = [];
  const lists = new Set<unknown>();
  if (topLevel && typeof value === "object" && value !== null) {
    for (const [key, entry] of Object.entries(value)) if (ENTRY_LISTS.has(key)) lists.add(entry);
  }
  const skeleton = JSON.stringify(value, function (this: unknown, key, entry: unknown) {
    if (lists.has(this) && typeof entry === "object" && entry !== null) {
      pieces.push(entryText(entry));
      return standIn;
    }
    if (!BYTE_KEYS.has(key) || !isByteArray(entry)) return entry;
    pieces.push(`"${base64Of(entry)}"`);
    return { encoding: "base64", data: standIn };
  });
  if (pieces.length === 0) return skeleton;
  let text = "";
  let from = 0;
  for (const piece of pieces) {
    const at = skeleton.indexOf(mark, from);
    text += skeleton.slice(from, at) + piece;
    from = at + mark.length;
  }
  return text + skeleton.slice(from);
}

function entryText(entry: object): string {
  const known = encodedEntries.get(entry);
  if (known !== undefined) return known;
  const text = encodeValue(entry, false);
  encodedEntries.set(entry, text);
  return text;
}

// One remembered encoding: the same state object encodes to the same text without work.
let lastState: StoredWorkspace | undefined;
let lastText = "";

export function encodeWorkspace(state: StoredWorkspace): string {
  if (state === lastState) return lastText;
  const resultIds = writableResultIds(state);
  const written = resultIds === undefined ? state : { ...state, resultIds };
  const text = encodeValue(written, true);
  lastState = state;
  lastText = text;
  return text;
}

/** Parses the text; every base64 object, under any key, becomes an array of byte values. */
export function decodeWorkspace(text: string): unknown {
  return JSON.parse(text, (_key, value: unknown) => {
    if (!isBase64Object(value)) return value;
    const bytes = base64ToBytesCached(value.data);
    encodedBytes.set(bytes, value.data);
    return bytes;
  });
}
