// Small text helpers the planner, the prompts, the tools and the loop share.

/** Lower case by German rules, as every matching of the student's words does. */
export function lowerDe(text: string): string {
  return text.toLocaleLowerCase("de-DE");
}

/**
 * At most `max` UTF-16 units, never ending inside a surrogate pair: the command channel is
 * JSON and the native reader refuses lone surrogates.
 */
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  let end = Math.max(0, max);
  const last = text.charCodeAt(end - 1);
  if (end > 0 && last >= 0xd800 && last <= 0xdbff) end -= 1;
  return text.slice(0, end);
}

/** Distinct runs of at least three letters or digits, in order of first appearance. */
export function wordRuns(text: string, limit: number): string[] {
  const seen = new Set<string>();
  for (const match of text.matchAll(/[\p{L}\p{N}]{3,}/gu)) {
    seen.add(match[0]);
    if (seen.size >= limit) break;
  }
  return [...seen];
}

/** Bytes of the text's UTF-8 form, counted without building it. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let index = 0; index < text.length; index += 1) {
    const unit = text.charCodeAt(index);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && index + 1 < text.length) {
      const next = text.charCodeAt(index + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        index += 1;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** Occurrences of `needle` in `haystack`, not overlapping. */
export function countOccurrences(haystack: string, needle: string): number {
  if (needle === "") return 0;
  let count = 0;
  for (
    let at = haystack.indexOf(needle);
    at !== -1;
    at = haystack.indexOf(needle, at + needle.length)
  ) {
    count += 1;
  }
  return count;
}

/** Runs of white space as one blank, trimmed. */
export function collapseWhiteSpace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}
