// Delimiter pairs around a text (__bold__, _italic_, ==marked==, ~~struck~~), rewritten in one
// left-to-right pass: each opener takes the first closer after it, found in constant time.
import { NONE, nextWhere } from "./scan";

const WORD = /[\p{L}\p{N}]/u;
const PUNCTUATION = /[\p{P}\p{S}]/u;
const SPACE = /\s/;

type PairRule = {
  delimiter: string;
  opensAt: (text: string, index: number) => boolean;
  closesAt: (text: string, index: number) => boolean;
  open: string;
  close: string;
};

function replacePairs(text: string, rule: PairRule): string {
  const width = rule.delimiter.length;
  if (!text.includes(rule.delimiter)) return text;
  const nextCloser = nextWhere(
    text.length,
    (i) => text.startsWith(rule.delimiter, i) && rule.closesAt(text, i),
  );
  let result = "";
  let copied = 0;
  let index = text.indexOf(rule.delimiter);
  while (index !== -1 && index < text.length) {
    if (rule.opensAt(text, index)) {
      const closer = nextCloser[index + width + 1] ?? NONE;
      if (closer !== NONE) {
        result += text.slice(copied, index) + rule.open;
        result += text.slice(index + width, closer) + rule.close;
        copied = closer + width;
        index = text.indexOf(rule.delimiter, copied);
        continue;
      }
    }
    index = text.indexOf(rule.delimiter, index + 1);
  }
  return result + text.slice(copied);
}

function isSpace(character: string | undefined): boolean {
  return character !== undefined && SPACE.test(character);
}

function isWordCharacter(character: string | undefined): boolean {
  return character !== undefined && (WORD.test(character) || character === "_");
}

/** Start, end, white space or punctuation other than the delimiter itself. */
function isBoundary(character: string | undefined, delimiter: string): boolean {
  return (
    character === undefined ||
    (character !== delimiter && (SPACE.test(character) || PUNCTUATION.test(character)))
  );
}

/** A run of the delimiter character that hugs its text: no space just inside. */
function huggingRule(delimiter: string, open: string, close: string): PairRule {
  const single = delimiter[0]!;
  return {
    delimiter,
    open,
    close,
    opensAt: (text, i) =>
      text[i - 1] !== single &&
      !isSpace(text[i + delimiter.length]) &&
      text[i + delimiter.length] !== undefined &&
      text[i + delimiter.length] !== single,
    closesAt: (text, i) =>
      !isSpace(text[i - 1]) &&
      text[i - 1] !== undefined &&
      text[i - 1] !== single &&
      text[i + delimiter.length] !== single,
  };
}

const DOUBLE_UNDERSCORE: PairRule = {
  delimiter: "__",
  open: "**",
  close: "**",
  opensAt: (text, i) =>
    !isWordCharacter(text[i - 1]) &&
    text[i + 2] !== undefined &&
    !isSpace(text[i + 2]) &&
    text[i + 2] !== "_",
  closesAt: (text, i) =>
    text[i - 1] !== undefined &&
    !isSpace(text[i - 1]) &&
    text[i - 1] !== "_" &&
    !isWordCharacter(text[i + 2]),
};

const SINGLE_UNDERSCORE: PairRule = {
  delimiter: "_",
  open: "*",
  close: "*",
  opensAt: (text, i) =>
    isBoundary(text[i - 1], "_") &&
    text[i + 1] !== undefined &&
    !isSpace(text[i + 1]) &&
    text[i + 1] !== "_",
  closesAt: (text, i) =>
    text[i - 1] !== undefined &&
    !isSpace(text[i - 1]) &&
    text[i - 1] !== "_" &&
    isBoundary(text[i + 1], "_"),
};

const DOUBLE_EQUALS = huggingRule("==", "**", "**");
const DOUBLE_TILDE = huggingRule("~~", "", "");

/** Underscore emphasis and marked text become asterisks; strike-through marks are dropped. */
export function normaliseDelimiters(text: string): string {
  let result = replacePairs(text, DOUBLE_UNDERSCORE);
  result = replacePairs(result, SINGLE_UNDERSCORE);
  result = replacePairs(result, DOUBLE_EQUALS);
  return replacePairs(result, DOUBLE_TILDE);
}
