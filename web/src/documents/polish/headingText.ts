// The text of a heading as the model meant it, without the decoration around it.
import { replaceEmoji } from "./emoji";
import { LEADING_EMOJI } from "./text";

/** The heading text without leading emoji, emphasis around the whole and a trailing colon. */
export function cleanHeadingText(text: string): string {
  let result = replaceEmoji(text.replace(LEADING_EMOJI, "")).trim();
  const wrapped = /^(\*{1,3})([\s\S]+)\1$/.exec(result);
  if (wrapped !== null && !wrapped[2]!.startsWith("*") && !wrapped[2]!.endsWith("*"))
    result = wrapped[2]!.trim();
  return result.replace(/:$/, "").trim();
}
