// Emoji in running text become the plain symbols a printed document uses, or disappear.
import { graphemes } from "../../i18n/graphemes";

const TRIGGER = /[\u2190-\u2bff\u{1f000}-\u{1faff}\u3030\u303d\u3297\u3299]|\ufe0f/u;

const REPLACEMENTS: [RegExp, string][] = [
  [/✔️|☑️|✅|✔|🗸/gu, "✓"],
  [/✖️|❌|✖|❎|✘/gu, "✗"],
  [/➡️|➡|👉/gu, "→"],
  [/⬅️|⬅|👈/gu, "←"],
  [/⬆️|⬆/gu, "↑"],
  [/⬇️|⬇/gu, "↓"],
];

const KEPT = new Set(["©", "®", "™", "✓", "✗", "★", "☆", "☐", "☑", "↔", "↕", "↖", "↗", "↘", "↙"]);
// Parts that make a grapheme an emoji sequence shown as a picture: a variation selector asking
// for the picture, a joiner, a skin tone, a flag letter or a keycap.
const SEQUENCE_PART = /[\p{Emoji_Modifier}\p{Regional_Indicator}]|\u200d|\ufe0f|\u20e3/u;
const EMOJI_PARTS =
  /[\p{Extended_Pictographic}\p{Emoji_Modifier}\p{Regional_Indicator}\u3030\u303d\u3297\u3299]|\ufe0f|\u200d|\u20e3/gu;
const PRESENTED = /\p{Emoji_Presentation}/u;
const PICTOGRAPH = /\p{Extended_Pictographic}/u;
const EMOJI = /\p{Emoji}/u;

/**
 * Whether a character is shown as a picture on its own: emoji presentation (🚀), or a reserved
 * pictograph. Symbols whose default presentation is text (♀, ♂, ☀) are written characters.
 */
function isPicture(character: string): boolean {
  return PRESENTED.test(character) || (PICTOGRAPH.test(character) && !EMOJI.test(character));
}

/** Emoji shown as pictures go; symbols written as text stay. */
function withoutPictures(text: string): string {
  let result = "";
  for (const { segment } of graphemes(text)) {
    if (SEQUENCE_PART.test(segment)) {
      result += segment.replace(EMOJI_PARTS, (part) => (KEPT.has(part) ? part : ""));
    } else {
      for (const character of segment)
        result += isPicture(character) && !KEPT.has(character) ? "" : character;
    }
  }
  return result;
}

export function replaceEmoji(text: string): string {
  if (!TRIGGER.test(text)) return text;
  let result = text;
  for (const [pattern, symbol] of REPLACEMENTS) result = result.replace(pattern, symbol);
  result = withoutPictures(result);
  return result
    .replace(/(^|[ ])\*\* (?=\S)/g, "$1**")
    .replace(/^[→←] */, "")
    .replace(/[ \t]{2,}/g, " ")
    .replace(/^[ \t]+|[ \t]+$/gm, "");
}
