// LaTeX formulas as plain Unicode text, for documents that cannot typeset them.
import { toSubscript, toSuperscript } from "./scripts";

const SYMBOLS: Record<string, string> = {
  cdot: "·",
  times: "×",
  div: "÷",
  pm: "±",
  mp: "∓",
  le: "≤",
  leq: "≤",
  ge: "≥",
  geq: "≥",
  neq: "≠",
  ne: "≠",
  approx: "≈",
  equiv: "≡",
  sim: "~",
  propto: "∝",
  to: "→",
  rightarrow: "→",
  leftarrow: "←",
  Rightarrow: "⇒",
  Leftarrow: "⇐",
  Leftrightarrow: "⇔",
  leftrightarrow: "↔",
  infty: "∞",
  sum: "Σ",
  prod: "Π",
  int: "∫",
  partial: "∂",
  nabla: "∇",
  in: "∈",
  notin: "∉",
  forall: "∀",
  exists: "∃",
  subset: "⊂",
  cap: "∩",
  cup: "∪",
  circ: "°",
  degree: "°",
  ldots: "…",
  dots: "…",
  cdots: "⋯",
  prime: "′",
  percent: "%",
  alpha: "α",
  beta: "β",
  gamma: "γ",
  delta: "δ",
  epsilon: "ε",
  varepsilon: "ε",
  zeta: "ζ",
  eta: "η",
  theta: "θ",
  iota: "ι",
  kappa: "κ",
  lambda: "λ",
  mu: "μ",
  nu: "ν",
  xi: "ξ",
  omicron: "ο",
  pi: "π",
  rho: "ρ",
  sigma: "σ",
  tau: "τ",
  upsilon: "υ",
  phi: "φ",
  varphi: "φ",
  chi: "χ",
  psi: "ψ",
  omega: "ω",
  Gamma: "Γ",
  Delta: "Δ",
  Theta: "Θ",
  Lambda: "Λ",
  Xi: "Ξ",
  Pi: "Π",
  Sigma: "Σ",
  Phi: "Φ",
  Psi: "Ψ",
  Omega: "Ω",
  quad: " ",
  qquad: " ",
  ",": " ",
  ";": " ",
  ":": " ",
  "!": "",
  "%": "%",
  "{": "{",
  "}": "}",
  _: "_",
  "&": "&",
  "#": "#",
  $: "$",
  left: "",
  right: "",
  big: "",
  Big: "",
  displaystyle: "",
};

const ARGUMENT_COMMANDS = new Set([
  "frac",
  "dfrac",
  "tfrac",
  "sqrt",
  "bar",
  "overline",
  "hat",
  "vec",
  "text",
  "mathrm",
  "mathbf",
  "mathit",
  "textbf",
  "textit",
  "operatorname",
  "mathsf",
]);

const COMBINING_MACRON = "\u0304";
const COMBINING_CIRCUMFLEX = "\u0302";
const COMBINING_RIGHT_ARROW_ABOVE = "\u20d7";

// Deeper nesting is read flat, so that a formula of many braces cannot exhaust the stack.
const MAXIMUM_DEPTH = 32;
const OPTIONAL_LIMIT = 32;

/** Parenthesised unless it is a plain number, word or product. */
function operand(text: string): string {
  return /^[\p{L}\p{N},.·]*$/u.test(text) ? text : `(${text})`;
}

function script(sign: "^" | "_", argument: string): string {
  const converted = sign === "^" ? toSuperscript(argument) : toSubscript(argument);
  if (converted !== undefined && argument !== "") return converted;
  return [...argument].length > 1 ? `${sign}(${argument})` : `${sign}${argument}`;
}

class FormulaReader {
  private position = 0;
  // Braces opened beyond the depth limit, which are read as if absent.
  private flattened = 0;

  constructor(private readonly source: string) {}

  read(): string {
    return this.sequence(0, false);
  }

  private sequence(depth: number, inGroup: boolean): string {
    let result = "";
    while (this.position < this.source.length) {
      const character = this.source[this.position]!;
      if (character === "}") {
        this.position += 1;
        if (this.flattened > 0) {
          this.flattened -= 1;
          continue;
        }
        if (inGroup) return result;
        continue;
      }
      if (character === "{") {
        this.position += 1;
        if (depth < MAXIMUM_DEPTH) result += this.sequence(depth + 1, true);
        else this.flattened += 1;
        continue;
      }
      result += this.token(depth);
    }
    return result;
  }

  /** One character, command or script at the current position. */
  private token(depth: number): string {
    const character = this.source[this.position]!;
    if (character === "\\") return this.command(depth);
    if (character === "^" || character === "_") {
      this.position += 1;
      return script(character, this.argument(depth));
    }
    const codePoint = String.fromCodePoint(this.source.codePointAt(this.position)!);
    this.position += codePoint.length;
    return codePoint;
  }

  /** A braced group or a single token; white space before it is skipped. */
  private argument(depth: number): string {
    while (this.position < this.source.length && /\s/.test(this.source[this.position]!)) {
      this.position += 1;
    }
    if (this.position >= this.source.length) return "";
    const character = this.source[this.position]!;
    if (character === "}") return "";
    if (depth >= MAXIMUM_DEPTH) {
      const codePoint = String.fromCodePoint(this.source.codePointAt(this.position)!);
      this.position += codePoint.length;
      if (codePoint === "{") this.flattened += 1;
      return codePoint === "{" || codePoint === "\\" ? "" : codePoint;
    }
    if (character === "{") {
      this.position += 1;
      return this.sequence(depth + 1, true);
    }
    return this.token(depth + 1);
  }

  /** The index of a root, as in \sqrt[3]{x}; looked for only nearby, as it is always short. */
  private optionalArgument(depth: number): string | undefined {
    if (this.source[this.position] !== "[") return undefined;
    const window = this.source.slice(this.position + 1, this.position + 1 + OPTIONAL_LIMIT);
    const end = window.indexOf("]");
    if (end < 0) return undefined;
    this.position += end + 2;
    const inner = window.slice(0, end);
    return depth < MAXIMUM_DEPTH ? new FormulaReader(inner).read().trim() : inner;
  }

  private command(depth: number): string {
    this.position += 1;
    let end = this.position;
    while (end < this.source.length && /[A-Za-z]/.test(this.source[end]!)) end += 1;
    let name: string;
    if (end > this.position) name = this.source.slice(this.position, end);
    else if (this.position < this.source.length) {
      name = String.fromCodePoint(this.source.codePointAt(this.position)!);
    } else return "";
    this.position += name.length;
    if (ARGUMENT_COMMANDS.has(name)) return this.withArguments(name, depth);
    return Object.hasOwn(SYMBOLS, name) ? SYMBOLS[name]! : name;
  }

  private withArguments(name: string, depth: number): string {
    switch (name) {
      case "frac":
      case "dfrac":
      case "tfrac": {
        const numerator = this.argument(depth);
        const denominator = this.argument(depth);
        return `${operand(numerator.trim())}/${operand(denominator.trim())}`;
      }
      case "sqrt": {
        const index = this.optionalArgument(depth);
        const radicand = operand(this.argument(depth).trim());
        const root =
          index === undefined || index === "" ? "" : (toSuperscript(index) ?? `(${index})`);
        return `${root}√${radicand}`;
      }
      case "bar":
      case "overline":
        return [...this.argument(depth)].map((c) => c + COMBINING_MACRON).join("");
      case "hat":
        return this.argument(depth) + COMBINING_CIRCUMFLEX;
      case "vec":
        return this.argument(depth) + COMBINING_RIGHT_ARROW_ABOVE;
      default:
        return this.argument(depth);
    }
  }
}

/** A LaTeX formula read as plain Unicode text. */
export function latexToText(formula: string): string {
  return new FormulaReader(formula).read().replace(/\{,\}/g, ",").replace(/\s+/g, " ").trim();
}
