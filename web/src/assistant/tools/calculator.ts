// An exact little calculator for the model: its own recursive-descent parser (the page may
// not evaluate code). Grammar, loosest first:
//   sum     = product (("+" | "-") product)*
//   product = signed (("*" | "/" | "%") signed)*
//   signed  = ("+" | "-") signed | power
//   power   = atom ("^" signed)?          right-associative; binds tighter than a sign before it
//   atom    = "(" sum ")" | number | constant | name "(" arguments ")"
import { localized } from "../../i18n/language";

export const EXPRESSION_LIMIT = 500;

export class CalculationError extends Error {
  override name = "CalculationError";
}

type Fn = { min: number; max: number; apply: (args: number[]) => number };

const one = (apply: (x: number) => number): Fn => ({
  min: 1,
  max: 1,
  apply: (args) => apply(args[0]!),
});
const many = (apply: (args: number[]) => number): Fn => ({ min: 1, max: Infinity, apply });

const FUNCTIONS: Readonly<Record<string, Fn>> = {
  sqrt: one(Math.sqrt),
  cbrt: one(Math.cbrt),
  abs: one(Math.abs),
  floor: one(Math.floor),
  ceil: one(Math.ceil),
  exp: one(Math.exp),
  ln: one(Math.log),
  log: one(Math.log10),
  log10: one(Math.log10),
  log2: one(Math.log2),
  sin: one(Math.sin),
  cos: one(Math.cos),
  tan: one(Math.tan),
  asin: one(Math.asin),
  acos: one(Math.acos),
  atan: one(Math.atan),
  pow: { min: 2, max: 2, apply: ([base, exponent]) => base! ** exponent! },
  round: {
    min: 1,
    max: 2,
    apply: ([value, digits = 0]) => {
      const places = Math.min(12, Math.max(0, Math.trunc(digits)));
      const factor = 10 ** places;
      return Math.round(value! * factor) / factor;
    },
  },
  min: many((args) => Math.min(...args)),
  max: many((args) => Math.max(...args)),
  sum: many((args) => args.reduce((total, value) => total + value, 0)),
  avg: many((args) => args.reduce((total, value) => total + value, 0) / args.length),
  mean: many((args) => args.reduce((total, value) => total + value, 0) / args.length),
};

const LETTER = /[A-Za-z]/;
const LETTER_OR_DIGIT = /[A-Za-z0-9]/;
const SPACE = /\s/;

/**
 * Does a function name end right before `index`, blanks allowed in between? Looks back only to
 * the start of that name, so all the parentheses of a text together cost one pass.
 */
function nameEndsBefore(text: string, index: number): boolean {
  let at = index;
  while (at > 0 && SPACE.test(text[at - 1]!)) at -= 1;
  let hasLetter = false;
  while (at > 0 && LETTER_OR_DIGIT.test(text[at - 1]!)) {
    at -= 1;
    hasLetter ||= LETTER.test(text[at]!);
  }
  return hasLetter;
}

/** For every index: is the innermost parenthesis around it the argument list of a call? */
function insideCall(text: string): boolean[] {
  const stack: boolean[] = [];
  const result: boolean[] = [];
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index]!;
    if (char === "(") {
      stack.push(nameEndsBefore(text, index));
    } else if (char === ")") {
      stack.pop();
    }
    result.push(stack.length > 0 && stack[stack.length - 1] === true);
  }
  return result;
}

// Thousands groups only where they cannot be read another way: two or more groups, or a group
// followed by a fraction in the other separator.
const GERMAN_GROUPS = /(?<![\d.,])\d{1,3}(?:(?:\.\d{3})+,\d+|(?:\.\d{3}){2,})(?![\d.,])/g;
const ENGLISH_GROUPS = /(?<![\d.,])\d{1,3}(?:(?:,\d{3})+\.\d+|(?:,\d{3}){2,})(?![\d.,])/g;

/** The expression as the parser reads it; error positions count in this text. */
export function normaliseExpression(raw: string): string {
  let text = raw.replace(/×/g, "*").replace(/÷/g, "/").replace(/−/g, "-");
  const separatorIsSemicolon = text.includes(";");
  text = text.replace(GERMAN_GROUPS, (number) => number.replace(/\./g, "").replace(",", "."));
  const calls = insideCall(text);
  text = text.replace(ENGLISH_GROUPS, (number, offset: number) =>
    // Inside a call without ";" the commas separate arguments.
    !separatorIsSemicolon && calls[offset] === true ? number : number.replace(/,/g, ""),
  );
  const callsAfter = insideCall(text);
  let result = "";
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index]!;
    const decimalComma =
      char === "," &&
      /\d/.test(text[index - 1] ?? "") &&
      /\d/.test(text[index + 1] ?? "") &&
      (separatorIsSemicolon || callsAfter[index] !== true);
    result += decimalComma ? "." : char;
  }
  return result.replace(/\s+/g, "");
}

class Parser {
  private at = 0;

  constructor(private readonly text: string) {}

  parse(): number {
    const value = this.sum();
    if (this.at < this.text.length) throw this.unexpected();
    return value;
  }

  private peek(): string | undefined {
    return this.text[this.at];
  }

  private unexpected(): CalculationError {
    const char = this.peek();
    const shown = char ?? localized({ de: "Ende", en: "end" });
    const position = this.at + 1;
    return new CalculationError(
      localized({
        de: `Unerwartetes Zeichen „${shown}“ an Stelle ${position}.`,
        en: `Unexpected character “${shown}” at position ${position}.`,
      }),
    );
  }

  private expect(char: string): void {
    if (this.peek() === char) {
      this.at += 1;
      return;
    }
    const position = this.at + 1;
    throw new CalculationError(
      localized({
        de: `„${char}“ erwartet an Stelle ${position}`,
        en: `“${char}” expected at position ${position}`,
      }),
    );
  }

  private sum(): number {
    let value = this.product();
    for (let op = this.peek(); op === "+" || op === "-"; op = this.peek()) {
      this.at += 1;
      const right = this.product();
      value = op === "+" ? value + right : value - right;
    }
    return value;
  }

  private product(): number {
    let value = this.signed();
    for (let op = this.peek(); op === "*" || op === "/" || op === "%"; op = this.peek()) {
      this.at += 1;
      const right = this.signed();
      value = op === "*" ? value * right : op === "/" ? value / right : value % right;
    }
    return value;
  }

  private signed(): number {
    const op = this.peek();
    if (op === "+" || op === "-") {
      this.at += 1;
      const value = this.signed();
      return op === "-" ? -value : value;
    }
    return this.power();
  }

  private power(): number {
    const base = this.atom();
    if (this.peek() !== "^") return base;
    this.at += 1;
    return base ** this.signed();
  }

  private atom(): number {
    const char = this.peek();
    if (char === "(") {
      this.at += 1;
      const value = this.sum();
      this.expect(")");
      return value;
    }
    const rest = this.text.slice(this.at);
    const number = /^\d+(?:\.\d+)?(?:[eE][+-]?\d+)?/.exec(rest);
    if (number !== null) {
      this.at += number[0].length;
      return Number(number[0]);
    }
    const name = /^[A-Za-z][A-Za-z0-9]*/.exec(rest);
    if (name === null) throw this.unexpected();
    const lower = name[0].toLowerCase();
    const start = this.at;
    this.at += name[0].length;
    if (this.peek() !== "(") {
      if (lower === "pi") return Math.PI;
      if (lower === "e") return Math.E;
      this.at = start;
      throw this.unexpected();
    }
    const fn = FUNCTIONS[lower];
    if (fn === undefined) {
      throw new CalculationError(
        localized({
          de: `Unbekannte Funktion „${name[0]}“.`,
          en: `Unknown function “${name[0]}”.`,
        }),
      );
    }
    this.at += 1;
    const args = [this.sum()];
    while (this.peek() === "," || this.peek() === ";") {
      this.at += 1;
      args.push(this.sum());
    }
    this.expect(")");
    if (args.length < fn.min || args.length > fn.max) {
      const wanted = fn.min === fn.max ? String(fn.min) : `${fn.min}–${fn.max}`;
      throw new CalculationError(
        localized({
          de: `Die Funktion „${name[0]}“ erwartet ${wanted} Argumente, nicht ${args.length}.`,
          en: `The function “${name[0]}” takes ${wanted} arguments, not ${args.length}.`,
        }),
      );
    }
    return fn.apply(args);
  }
}

/** The value of the expression, or a `CalculationError` the model can act on. */
export function calculate(expression: string): { normalised: string; value: number } {
  const trimmed = expression.trim();
  const tooLong = trimmed.length > EXPRESSION_LIMIT;
  // The length is checked first: a long text is refused without being read at all.
  const normalised = tooLong ? "" : normaliseExpression(trimmed);
  if (normalised === "") {
    throw new CalculationError(
      localized({
        de: "Der Ausdruck ist leer oder zu lang.",
        en: "The expression is empty or too long.",
      }),
    );
  }
  const value = new Parser(normalised).parse();
  if (!Number.isFinite(value)) {
    throw new CalculationError(
      localized({
        de: "Das Ergebnis ist nicht endlich (z. B. Division durch 0).",
        en: "The result is not finite (e.g. division by 0).",
      }),
    );
  }
  return { normalised, value };
}
