// Character references of HTML that AI answers and converted files carry into Markdown.

const NAMED: Record<string, string> = {
  nbsp: "\u00a0",
  amp: "&",
  lt: "<",
  gt: ">",
  quot: '"',
  apos: "'",
  ndash: "–",
  mdash: "—",
  hellip: "…",
  minus: "−",
  rarr: "→",
  larr: "←",
  harr: "↔",
  uarr: "↑",
  darr: "↓",
  rArr: "⇒",
  lArr: "⇐",
  hArr: "⇔",
  times: "×",
  divide: "÷",
  plusmn: "±",
  le: "≤",
  ge: "≥",
  ne: "≠",
  asymp: "≈",
  infin: "∞",
  deg: "°",
  middot: "·",
  bull: "•",
  laquo: "«",
  raquo: "»",
  bdquo: "„",
  ldquo: "“",
  rdquo: "”",
  lsquo: "‘",
  rsquo: "’",
  sbquo: "‚",
  euro: "€",
  pound: "£",
  copy: "©",
  reg: "®",
  trade: "™",
  sup1: "¹",
  sup2: "²",
  sup3: "³",
  frac12: "½",
  frac14: "¼",
  frac34: "¾",
  micro: "µ",
  sect: "§",
  para: "¶",
  alpha: "α",
  beta: "β",
  gamma: "γ",
  delta: "δ",
  Delta: "Δ",
  mu: "μ",
  pi: "π",
  sigma: "σ",
  Sigma: "Σ",
  lambda: "λ",
  omega: "ω",
  Omega: "Ω",
  theta: "θ",
  sum: "∑",
  radic: "√",
  // Invisible joiners and soft hyphens only get in the way of search and export.
  shy: "",
  zwj: "",
  zwnj: "",
  thinsp: "\u2009",
  ensp: " ",
  emsp: " ",
};

const REFERENCE = /&(?:#([0-9]{1,7})|#[xX]([0-9A-Fa-f]{1,6})|([A-Za-z][A-Za-z0-9]{0,31}));/g;

function fromCodePoint(codePoint: number): string | undefined {
  const valid =
    codePoint > 0 && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
  return valid ? String.fromCodePoint(codePoint) : undefined;
}

function lookUp(name: string): string | undefined {
  if (Object.hasOwn(NAMED, name)) return NAMED[name];
  const small = name.toLowerCase();
  return Object.hasOwn(NAMED, small) ? NAMED[small] : undefined;
}

/** Numeric references and the listed named ones become their characters; others stay. */
export function decodeCharacterReferences(text: string): string {
  if (!text.includes("&")) return text;
  return text.replace(REFERENCE, (reference, decimal?: string, hex?: string, name?: string) => {
    let character: string | undefined;
    if (decimal !== undefined) character = fromCodePoint(Number.parseInt(decimal, 10));
    else if (hex !== undefined) character = fromCodePoint(Number.parseInt(hex, 16));
    else if (name !== undefined) character = lookUp(name);
    return character ?? reference;
  });
}
