// Position tables that let the inline readers find the next delimiter in constant time, so that
// no input (long runs of backticks, brackets or parentheses) makes them rescan the same text.

export const NONE = -1;

/** For each position p, the first position q ≥ p where `accepts(q)` holds, else NONE. */
export function nextWhere(length: number, accepts: (index: number) => boolean): Int32Array {
  const next = new Int32Array(length + 1);
  next[length] = NONE;
  for (let index = length - 1; index >= 0; index -= 1) {
    next[index] = accepts(index) ? index : next[index + 1]!;
  }
  return next;
}

/** Whether each character follows an odd run of backslashes, i.e. is escaped. */
export function escapedFlags(text: string): Uint8Array {
  const flags = new Uint8Array(text.length);
  let backslashes = 0;
  for (let index = 0; index < text.length; index += 1) {
    flags[index] = backslashes % 2;
    backslashes = text[index] === "\\" ? backslashes + 1 : 0;
  }
  return flags;
}

/** White space as regular expressions see it (\s), tested without one. */
export function isWhitespaceCode(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

export function isWhitespace(character: string | undefined): boolean {
  return character !== undefined && isWhitespaceCode(character.charCodeAt(0));
}

/**
 * For each "(" the position of its matching ")", when the parentheses close before any white
 * space; NONE otherwise (and for every other position).
 */
export function matchingParentheses(text: string): Int32Array {
  const match = new Int32Array(text.length).fill(NONE);
  const open: number[] = [];
  for (let index = 0; index < text.length; index += 1) {
    const character = text[index];
    if (character === "(") open.push(index);
    else if (character === ")") {
      const start = open.pop();
      if (start !== undefined) match[start] = index;
    } else if (isWhitespaceCode(text.charCodeAt(index))) open.length = 0;
  }
  return match;
}

/** Code spans: a backtick up to the next unescaped backtick, with something between. */
export type CodeSpans = {
  /** Opening backtick → its closing backtick; NONE where no span opens. */
  close: Int32Array;
  /** Position → the opening backtick of the span covering it (opener to closer); NONE outside. */
  owner: Int32Array;
};

/**
 * The code spans of a text read once from its start: each unescaped backtick opens a span that
 * ends at the next unescaped backtick, unless that one follows directly.
 */
export function codeSpans(text: string, escaped: Uint8Array = escapedFlags(text)): CodeSpans {
  const close = new Int32Array(text.length).fill(NONE);
  const owner = new Int32Array(text.length).fill(NONE);
  const backticks: number[] = [];
  for (let index = 0; index < text.length; index += 1) {
    if (text[index] === "`" && escaped[index] === 0) backticks.push(index);
  }
  let k = 0;
  while (k < backticks.length) {
    const open = backticks[k]!;
    const end = backticks[k + 1];
    if (end === undefined || end === open + 1) {
      k += 1;
      continue;
    }
    close[open] = end;
    owner.fill(open, open, end + 1);
    k += 2;
  }
  return { close, owner };
}

/** Whether the text at `index` starts a web address: http:// or https:// in any letter case. */
export function startsWebAddress(text: string, index: number): boolean {
  const head = text.slice(index, index + 8).toLowerCase();
  return head.startsWith("http://") || head.startsWith("https://");
}
