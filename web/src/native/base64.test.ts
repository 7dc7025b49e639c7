import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { base64ToBytes, base64ToBytesCached, bytesToBase64, bytesToBase64Cached } from "./base64";

const SIZES = [0, 1, 2, 3, 8191, 8192, 8193, 1024 * 1024];

function sample(size: number): Uint8Array {
  const bytes = new Uint8Array(size);
  // Every byte value occurs, and the pattern does not repeat on the chunk boundary.
  for (let index = 0; index < size; index += 1) bytes[index] = (index * 7 + (index >> 8)) & 0xff;
  return bytes;
}

const reference = (bytes: Uint8Array) => Buffer.from(bytes).toString("base64");

// Deep equality of megabyte arrays is slow in the matcher; compare the bytes directly.
function expectSameBytes(actual: Uint8Array | number[], expected: Uint8Array) {
  expect(actual.length).toBe(expected.length);
  expect(Buffer.from(actual).equals(Buffer.from(expected))).toBe(true);
}

// The platform's own conversions (Uint8Array.prototype.toBase64 / Uint8Array.fromBase64) are
// not in every engine; this installs a faithful stand-in and counts its use.
function installNativeConversions() {
  const counts = { encode: 0, decode: 0 };
  Object.defineProperty(Uint8Array.prototype, "toBase64", {
    configurable: true,
    value(this: Uint8Array) {
      counts.encode += 1;
      return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString("base64");
    },
  });
  Object.defineProperty(Uint8Array, "fromBase64", {
    configurable: true,
    value(text: string) {
      counts.decode += 1;
      return new Uint8Array(Buffer.from(text, "base64"));
    },
  });
  return counts;
}

function removeNativeConversions() {
  delete (Uint8Array.prototype as { toBase64?: unknown }).toBase64;
  delete (Uint8Array as { fromBase64?: unknown }).fromBase64;
}

describe.each([
  ["the platform's conversion", true],
  ["the chunked fallback", false],
])("base64 through %s", (_name, native) => {
  let counts: { encode: number; decode: number } | undefined;
  beforeEach(() => {
    counts = native ? installNativeConversions() : undefined;
  });
  afterEach(removeNativeConversions);

  it.each(SIZES)("round-trips %i bytes exactly as the reference encoder", (size) => {
    const bytes = sample(size);
    const text = bytesToBase64(bytes);
    expect(text).toBe(reference(bytes));
    expectSameBytes(base64ToBytes(text), bytes);
    expectSameBytes(base64ToBytesCached(text), bytes);
    if (counts !== undefined && size > 0) {
      expect(counts.encode).toBeGreaterThan(0);
      expect(counts.decode).toBeGreaterThan(0);
    }
  });

  it("encodes a view into a larger buffer by its own bytes only", () => {
    const whole = sample(64);
    const view = whole.subarray(10, 20);
    expect(bytesToBase64(view)).toBe(reference(whole.slice(10, 20)));
  });

  it.each(["QUJD=", "QU JD", "QUJD\n", "Q===", "QU=D", "QUJ*", "Zm9v-A=="])(
    "refuses the damaged text %j with a clear error",
    (text) => {
      expect(() => base64ToBytes(text)).toThrow(/Invalid base64/);
    },
  );
});

describe("array inputs", () => {
  it("the plain form copies an array into a new byte array", () => {
    const input = new Uint8Array([1, 2, 3]);
    const copy = base64ToBytes(input);
    expect(copy).toEqual(input);
    expect(copy).not.toBe(input);
    expect(base64ToBytes([250, 251])).toEqual(new Uint8Array([250, 251]));
  });

  it("encodes a plain number array like the equal byte array", () => {
    expect(bytesToBase64([0, 255, 16])).toBe(reference(new Uint8Array([0, 255, 16])));
  });
});

describe("the encoding cache", () => {
  let counts: { encode: number; decode: number };
  beforeEach(() => {
    vi.useFakeTimers();
    counts = installNativeConversions();
  });
  afterEach(() => {
    removeNativeConversions();
    vi.useRealTimers();
  });

  it("returns the cached text within 30 s and converts again after 30 s without use", () => {
    const bytes = sample(100);
    const text = bytesToBase64Cached(bytes);
    expect(counts.encode).toBe(1);

    vi.advanceTimersByTime(29_999);
    expect(bytesToBase64Cached(bytes)).toBe(text);
    expect(counts.encode).toBe(1);

    // That use restarted the 30 s; just before it ends the text is still cached.
    vi.advanceTimersByTime(29_999);
    expect(bytesToBase64Cached(bytes)).toBe(text);
    expect(counts.encode).toBe(1);

    vi.advanceTimersByTime(30_000);
    expect(bytesToBase64Cached(bytes)).toBe(text);
    expect(counts.encode).toBe(2);
  });

  it("keys by identity: an equal but distinct array is converted on its own", () => {
    bytesToBase64Cached(sample(10));
    bytesToBase64Cached(sample(10));
    expect(counts.encode).toBe(2);
  });

  it("the plain form neither reads nor fills the cache", () => {
    const bytes = sample(10);
    bytesToBase64(bytes);
    bytesToBase64(bytes);
    expect(counts.encode).toBe(2);
    bytesToBase64Cached(bytes);
    expect(counts.encode).toBe(3);
  });

  it("an array decoded with the cached form encodes back to its text without converting", () => {
    const text = reference(sample(5000));
    const decoded = base64ToBytesCached(text);
    expect(Array.isArray(decoded)).toBe(true);
    expect(bytesToBase64Cached(decoded)).toBe(text);
    expect(counts.encode).toBe(0);

    vi.advanceTimersByTime(30_000);
    expect(bytesToBase64Cached(decoded)).toBe(text);
    expect(counts.encode).toBe(1);
  });
});
