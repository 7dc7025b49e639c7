// The stored text of the workspace: JSON, with the byte arrays of sources (PDF and picture
// bytes) written as base64 objects so the text stays a fraction of a number list's size.
import { type ByteArray, base64ToBytesCached, bytesToBase64Cached } from "../native";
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

// One remembered encoding: the same state object encodes to the same text without work.
let lastState: StoredWorkspace | undefined;
let lastText = "";

export function encodeWorkspace(state: StoredWorkspace): string {
  if (state === lastState) return lastText;
  const resultIds = writableResultIds(state);
  const written = resultIds === undefined ? state : { ...state, resultIds };
  const text = JSON.stringify(written, (key, value: unknown) =>
    BYTE_KEYS.has(key) && isByteArray(value)
      ? { encoding: "base64", data: bytesToBase64Cached(value) }
      : value,
  );
  lastState = state;
  lastText = text;
  return text;
}

/** Parses the text; every base64 object, under any key, becomes an array of byte values. */
export function decodeWorkspace(text: string): unknown {
  return JSON.parse(text, (_key, value: unknown) =>
    isBase64Object(value) ? base64ToBytesCached(value.data) : value,
  );
}
