// Unicode superscript and subscript forms of the characters that have one.

const SUPERSCRIPTS: Record<string, string> = {
  "0": "⁰",
  "1": "¹",
  "2": "²",
  "3": "³",
  "4": "⁴",
  "5": "⁵",
  "6": "⁶",
  "7": "⁷",
  "8": "⁸",
  "9": "⁹",
  "+": "⁺",
  "-": "⁻",
  "−": "⁻",
  "=": "⁼",
  "(": "⁽",
  ")": "⁾",
  n: "ⁿ",
  i: "ⁱ",
  "°": "°",
  "′": "′",
  "*": "*",
};

const SUBSCRIPTS: Record<string, string> = {
  "0": "₀",
  "1": "₁",
  "2": "₂",
  "3": "₃",
  "4": "₄",
  "5": "₅",
  "6": "₆",
  "7": "₇",
  "8": "₈",
  "9": "₉",
  "+": "₊",
  "-": "₋",
  "−": "₋",
  "=": "₌",
  "(": "₍",
  ")": "₎",
};

function convert(text: string, table: Record<string, string>): string | undefined {
  let result = "";
  for (const character of text) {
    const mapped = table[character];
    if (mapped === undefined) return undefined;
    result += mapped;
  }
  return result;
}

/** The text in superscript characters, or undefined when some character has no such form. */
export function toSuperscript(text: string): string | undefined {
  return convert(text, SUPERSCRIPTS);
}

/** The text in subscript characters, or undefined when some character has no such form. */
export function toSubscript(text: string): string | undefined {
  return convert(text, SUBSCRIPTS);
}
