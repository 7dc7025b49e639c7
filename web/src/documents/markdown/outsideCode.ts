// Applying a text rule only where it may act: never inside code spans, link targets or bare
// web addresses, whose characters must reach the reader unchanged.
import {
  NONE,
  codeSpans,
  escapedFlags,
  isWhitespaceCode,
  matchingParentheses,
  nextWhere,
  startsWebAddress,
} from "./scan";

type Protection = { codeOnly: boolean };

const TRAILING_PUNCTUATION = new Set([".", ",", ":", ";", "!", "?", "*", "_", "~", "'"]);

/** End (exclusive) of a bare web address starting at `start`, without trailing punctuation. */
function bareAddressEnd(text: string, start: number): number {
  let end = start;
  let opened = 0;
  let closed = 0;
  let openedSquare = 0;
  let closedSquare = 0;
  while (end < text.length) {
    const character = text[end]!;
    if (isWhitespaceCode(text.charCodeAt(end)) || '<>"`'.includes(character)) break;
    if (character === "(") opened += 1;
    else if (character === ")") closed += 1;
    else if (character === "[") openedSquare += 1;
    else if (character === "]") closedSquare += 1;
    end += 1;
  }
  for (;;) {
    const last = text[end - 1]!;
    if (TRAILING_PUNCTUATION.has(last)) end -= 1;
    else if (last === ")" && closed > opened) {
      closed -= 1;
      end -= 1;
    } else if (last === "]" && closedSquare > openedSquare) {
      closedSquare -= 1;
      end -= 1;
    } else break;
  }
  return Math.max(end, start + 1);
}

const WEB_ADDRESS_START = /https?:\/\//i;

/** A text rule; `offset` is where the part starts in the whole text. */
export type OutsideRule = (part: string, offset: number) => string;

function applyOutside(text: string, rule: OutsideRule, protection: Protection): string {
  if (text === "") return text;
  const hasCode = text.includes("`");
  const hasTargets = !protection.codeOnly && text.includes("](");
  const hasAddresses = !protection.codeOnly && WEB_ADDRESS_START.test(text);
  // Most texts have nothing to protect and need none of the position tables.
  if (!hasCode && !hasTargets && !hasAddresses) return rule(text, 0);
  const spans = hasCode ? codeSpans(text, escapedFlags(text)).close : undefined;
  const targets = hasTargets
    ? {
        matches: matchingParentheses(text),
        nextClose: nextWhere(text.length, (i) => text.charCodeAt(i) === 0x29),
        nextSpace: nextWhere(text.length, (i) => isWhitespaceCode(text.charCodeAt(i))),
      }
    : undefined;
  let result = "";
  let outsideStart = 0;
  const keep = (from: number, to: number) => {
    if (from > outsideStart) result += rule(text.slice(outsideStart, from), outsideStart);
    result += text.slice(from, to);
    outsideStart = to;
  };
  let index = 0;
  while (index < text.length) {
    const character = text[index];
    if (character === "\\") {
      index += 2;
      continue;
    }
    const spanEnd = spans === undefined ? NONE : spans[index]!;
    if (character === "`" && spanEnd !== NONE) {
      keep(index, spanEnd + 1);
      index = spanEnd + 1;
      continue;
    }
    if (targets !== undefined && character === "]" && text[index + 1] === "(") {
      const open = index + 1;
      let end = targets.matches[open]!;
      if (end === NONE) {
        const first = targets.nextClose[open]!;
        const space = targets.nextSpace[open]!;
        if (first !== NONE && (space === NONE || space > first)) end = first;
      }
      if (end !== NONE) {
        keep(open, end + 1);
        index = end + 1;
        continue;
      }
    }
    if (hasAddresses && (character === "h" || character === "H") && startsWebAddress(text, index)) {
      const end = bareAddressEnd(text, index);
      keep(index, end);
      index = end;
      continue;
    }
    index += 1;
  }
  if (outsideStart < text.length) result += rule(text.slice(outsideStart), outsideStart);
  return result;
}

/**
 * The text with `rule` applied to each stretch outside code spans, link targets (a closing
 * square bracket followed by a parenthesised address) and bare http(s) addresses.
 */
export function outsideCode(text: string, rule: OutsideRule): string {
  return applyOutside(text, rule, { codeOnly: false });
}

/** Like `outsideCode`, but leaves addresses open to the rule (for HTML attributes). */
export function outsideCodeSpans(text: string, rule: OutsideRule): string {
  return applyOutside(text, rule, { codeOnly: true });
}
