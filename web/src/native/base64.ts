// Bytes cross the command boundary as standard padded base64 text, never as JSON number arrays.
// The workspace saves often and carries large, mostly unchanged arrays, so the cached forms
// remember the text of each array by identity for a short while.

export type ByteArray = Uint8Array | readonly number[];

const CACHE_LIFETIME_MS = 30_000;
const CHUNK_BYTES = 8_192;

// Keyed weakly by the array object itself: the cache never keeps an array alive. Arrays held
// by the workspace are treated as immutable; a caller that mutates one in place must not use
// the cached form for it.
let cache = new WeakMap<object, string>();
let expiry: ReturnType<typeof setTimeout> | undefined;

function touchCache(): void {
  if (expiry !== undefined) clearTimeout(expiry);
  expiry = setTimeout(() => {
    cache = new WeakMap();
    expiry = undefined;
  }, CACHE_LIFETIME_MS);
}

interface NativeBase64Bytes {
  toBase64?: () => string;
}
interface NativeBase64Constructor {
  fromBase64?: (text: string) => Uint8Array;
}

function asUint8Array(bytes: ByteArray): Uint8Array {
  return bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
}

function encode(bytes: ByteArray): string {
  const view = asUint8Array(bytes);
  const native = (view as NativeBase64Bytes).toBase64;
  if (typeof native === "function") return native.call(view);
  // String.fromCharCode takes its bytes as call arguments; chunking keeps each call within
  // the engine's argument limit.
  let binary = "";
  for (let start = 0; start < view.length; start += CHUNK_BYTES) {
    binary += String.fromCharCode(...view.subarray(start, start + CHUNK_BYTES));
  }
  return btoa(binary);
}

// A plain character-class loop: a grouped pattern overflows the regex engine's backtracking
// stack on inputs of tens of megabytes.
const BASE64_ALPHABET = /^[A-Za-z0-9+/]*={0,2}$/;

function decode(text: string): Uint8Array {
  // Both decoders below are lenient in different ways (white space, missing padding); one
  // strict check keeps the two paths in agreement and reports damaged data clearly.
  if (typeof text !== "string" || text.length % 4 !== 0 || !BASE64_ALPHABET.test(text)) {
    throw new TypeError("Invalid base64 text: expected standard base64 with padding.");
  }
  const native = (Uint8Array as unknown as NativeBase64Constructor).fromBase64;
  if (typeof native === "function") return native.call(Uint8Array, text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let index = 0; index < binary.length; index += 1) bytes[index] = binary.charCodeAt(index);
  return bytes;
}

/** Plain form for one-off payloads (exports and the like): never touches the cache. */
export function bytesToBase64(bytes: ByteArray): string {
  return encode(bytes);
}

/** Cached form for the large arrays the workspace stores: unchanged arrays encode for free. */
export function bytesToBase64Cached(bytes: ByteArray): string {
  touchCache();
  const known = cache.get(bytes);
  if (known !== undefined) return known;
  const text = encode(bytes);
  cache.set(bytes, text);
  return text;
}

/** Plain form: a new byte array; an array input is copied. */
export function base64ToBytes(input: string | ByteArray): Uint8Array {
  if (typeof input !== "string") return Uint8Array.from(input);
  return decode(input);
}

/**
 * Cached form for decoding a stored workspace: returns an ordinary array of numbers and
 * remembers it with the text it came from, so saving it unchanged reuses that text.
 */
export function base64ToBytesCached(input: string | ByteArray): number[] {
  if (typeof input !== "string") return Array.from(input);
  const bytes = Array.from(decode(input));
  touchCache();
  cache.set(bytes, input);
  return bytes;
}
