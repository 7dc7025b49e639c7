// Whether a picture file ends where its own structure says it does. An interrupted download
// or copy leaves a JPEG without its end marker or a PNG without its last chunk; decoders often
// show such a file anyway, with the missing part grey, so it must be caught from the bytes.

function u16(bytes: Uint8Array, at: number): number {
  return (bytes[at]! << 8) | bytes[at + 1]!;
}

function u32(bytes: Uint8Array, at: number): number {
  return (
    ((bytes[at]! << 24) | (bytes[at + 1]! << 16) | (bytes[at + 2]! << 8) | bytes[at + 3]!) >>> 0
  );
}

// Markers that stand alone, without a length: SOI, TEM and the restart markers.
const standalone = (marker: number) =>
  marker === 0xd8 || marker === 0x01 || (marker >= 0xd0 && marker <= 0xd7);

/** The first marker after entropy-coded data at `from`, or -1 when the data runs to the end. */
function afterScan(bytes: Uint8Array, from: number): number {
  for (let at = from; at + 1 < bytes.length; at += 1) {
    if (bytes[at] !== 0xff) continue;
    const next = bytes[at + 1]!;
    if (next === 0x00 || next === 0xff || (next >= 0xd0 && next <= 0xd7)) continue;
    return at;
  }
  return -1;
}

function jpegIsCut(bytes: Uint8Array): boolean {
  let at = 2;
  for (;;) {
    if (at + 2 > bytes.length) return true;
    // Anything but a marker here is a structure this check does not judge.
    if (bytes[at] !== 0xff) return false;
    const marker = bytes[at + 1]!;
    if (marker === 0xff) {
      at += 1;
      continue;
    }
    if (marker === 0xd9) return false;
    if (standalone(marker)) {
      at += 2;
      continue;
    }
    if (at + 4 > bytes.length) return true;
    const length = u16(bytes, at + 2);
    if (length < 2) return false;
    const end = at + 2 + length;
    if (end > bytes.length) return true;
    if (marker === 0xda) {
      const next = afterScan(bytes, end);
      if (next < 0) return true;
      at = next;
      continue;
    }
    at = end;
  }
}

function pngIsCut(bytes: Uint8Array): boolean {
  let at = 8;
  for (;;) {
    if (at + 12 > bytes.length) return true;
    const end = at + 12 + u32(bytes, at);
    if (end > bytes.length) return true;
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    if (type === "IEND") return false;
    at = end;
  }
}

function webpIsCut(bytes: Uint8Array): boolean {
  const size = (bytes[4]! | (bytes[5]! << 8) | (bytes[6]! << 16) | (bytes[7]! << 24)) >>> 0;
  return 8 + size > bytes.length;
}

/** True for a PNG, JPEG or WebP that stops before its end; false for anything else. */
export function isCutOffPicture(bytes: Uint8Array): boolean {
  const at = (index: number) => bytes[index];
  if (bytes.length >= 8 && at(0) === 0x89 && at(1) === 0x50 && at(2) === 0x4e && at(3) === 0x47)
    return pngIsCut(bytes);
  if (bytes.length >= 3 && at(0) === 0xff && at(1) === 0xd8 && at(2) === 0xff)
    return jpegIsCut(bytes);
  const ascii = (from: number, to: number) => String.fromCharCode(...bytes.subarray(from, to));
  if (bytes.length >= 12 && ascii(0, 4) === "RIFF" && ascii(8, 12) === "WEBP")
    return webpIsCut(bytes);
  return false;
}
