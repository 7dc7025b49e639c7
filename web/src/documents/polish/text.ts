// Small text measures the polishing steps share.
import { plainInline } from "../editor/parseInline";

/** Small letters and digits only: how two texts are compared for "the same words". */
export function textKey(text: string): string {
  return plainInline(text)
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]/gu, "");
}

/** The plain text with emphasis and table leftovers turned to spaces, collapsed and trimmed. */
export function bareText(text: string): string {
  return plainInline(text)
    .replace(/[*·|_~]/g, " ")
    .replace(/\s+/g, " ")
    .trim();
}

const EMOJI_PARTS =
  /[\p{Extended_Pictographic}\p{Emoji_Modifier}\p{Regional_Indicator}]|\ufe0f|\u200d|\u20e3/gu;

/** True when nothing but emoji, white space and separating punctuation is left. */
export function isEmptyOfContent(text: string): boolean {
  return (
    bareText(text)
      .replace(EMOJI_PARTS, "")
      .replace(/[\s.!,:;–—-]/g, "") === ""
  );
}

export const LEADING_EMOJI =
  /^(?:[\p{Extended_Pictographic}\p{Emoji_Modifier}\p{Regional_Indicator}\s]|\ufe0f|\u200d|\u20e3)+/u;
