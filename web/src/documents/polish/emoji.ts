// Emoji in running text become the plain symbols a printed document uses, or disappear.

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
const EMOJI_CHARACTER =
  /[\p{Extended_Pictographic}\p{Emoji_Modifier}\p{Regional_Indicator}\u3030\u303d\u3297\u3299]|\ufe0f|\u200d|\u20e3/gu;

export function replaceEmoji(text: string): string {
  if (!TRIGGER.test(text)) return text;
  let result = text;
  for (const [pattern, symbol] of REPLACEMENTS) result = result.replace(pattern, symbol);
  result = result.replace(EMOJI_CHARACTER, (character) => (KEPT.has(character) ? character : ""));
  return result
    .replace(/(^|[ ])\*\* (?=\S)/g, "$1**")
    .replace(/^[→←] */, "")
    .replace(/[ \t]{2,}/g, " ")
    .replace(/^[ \t]+|[ \t]+$/gm, "");
}
