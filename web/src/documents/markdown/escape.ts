// The five characters that carry meaning in block texts: backslash, asterisk, backtick, brackets.

/** The text with a backslash before every backslash, asterisk, backtick and square bracket. */
export function escapeInline(text: string): string {
  return text.replace(/[\\*`[\]]/g, "\\$&");
}
