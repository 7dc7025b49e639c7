// The request as words: each with where it stands and what stands between it and the word
// before (so a sentence end or a comma between two words is seen). A named material stands in
// the text as one word of its own, "\uE000" and its number as a private character, so that no word of its name counts.

export type Token = { word: string; at: number; gap: string };

const MATERIAL_MARK = "\uE000";
// The material's number as one private character: no name can hold it or match it.
const MATERIAL_BASE = 0xe100;
const SENTENCE_END = /[.?!;]/;

export function tokens(text: string): Token[] {
  const found: Token[] = [];
  let last = 0;
  for (const match of text.matchAll(/[\p{L}\p{N}]+|\uE000[\uE100-\uEFFF]/gu)) {
    const at = match.index;
    found.push({ word: match[0], at, gap: text.slice(last, at) });
    last = at + match[0].length;
  }
  return found;
}

/** Whether a sentence ends between the token at `index` and the one before it. */
export function startsSentence(list: readonly Token[], index: number): boolean {
  return index <= 0 || SENTENCE_END.test(list[index]!.gap);
}

/** The material a word stands for, by its place among the named ones; none for a plain word. */
export function materialOf(word: string): number | undefined {
  return word.startsWith(MATERIAL_MARK) ? word.charCodeAt(1) - MATERIAL_BASE : undefined;
}

function wholeWords(text: string): RegExp {
  const escaped = text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  return new RegExp(`(?<![\\p{L}\\p{N}])${escaped}(?![\\p{L}\\p{N}])`, "gu");
}

/**
 * The (lower-case) request with every material the student names by its file name, with or
 * without its extension, put in as one word: `names` are the materials' lower-case names. A name
 * without its extension counts only from three letters on and when it is no word a request is
 * made of ("a.pdf" leaves the "a" of "make a PDF" alone).
 */
export function markMaterials(
  text: string,
  names: readonly (string | undefined)[],
  isRequestWord: (word: string) => boolean,
): string {
  const forms: { form: string; index: number }[] = [];
  names.slice(0, 0xf00).forEach((given, index) => {
    const name = (given ?? "").trim();
    if (name === "") return;
    forms.push({ form: name, index });
    const stem = name.replace(/\.[^.\s]+$/, "").trim();
    if (stem !== name && stem.length >= 3 && !isRequestWord(stem))
      forms.push({ form: stem, index });
  });
  // Longest first: "notes.docx" is taken whole before "notes" could take part of it.
  forms.sort((a, b) => b.form.length - a.form.length);
  let marked = text;
  for (const { form, index } of forms)
    marked = marked.replace(
      wholeWords(form),
      ` ${MATERIAL_MARK}${String.fromCharCode(MATERIAL_BASE + index)} `,
    );
  return marked;
}
