// The calculator as a tool: the model is told to compute every number with it.
import { formatNumber } from "../../i18n/format";
import { localized } from "../../i18n/language";
import { cutText } from "../text";
import { calculate, EXPRESSION_LIMIT } from "./calculator";
import { ToolError, type AgentTool } from "./types";

function expressionArg(args: Record<string, unknown>): string {
  const value = args.expression;
  return typeof value === "string" ? value.trim() : "";
}

export function calculateTool(): AgentTool {
  return {
    name: "calculate",
    description: localized({
      de: "Rechnet exakt. Erlaubt: + - * / % ^ und Klammern, Dezimalpunkt oder -komma, pi, e und die Funktionen sqrt, cbrt, abs, floor, ceil, exp, ln, log, log10, log2, sin, cos, tan, asin, acos, atan (Bogenmaß), pow, round(x; Stellen), min, max, sum, avg, mean. Argumente mit Semikolon trennen, z. B. (1200,5 + 980) * 0,19 oder avg(12,4; 18,9).",
      en: "Calculates exactly. Allowed: + - * / % ^ and parentheses, decimal point or comma, pi, e and the functions sqrt, cbrt, abs, floor, ceil, exp, ln, log, log10, log2, sin, cos, tan, asin, acos, atan (radians), pow, round(x; digits), min, max, sum, avg, mean. Separate arguments with semicolons, e.g. (1200.5 + 980) * 0.19 or avg(12.4; 18.9).",
    }),
    parameters: {
      type: "object",
      properties: {
        expression: {
          type: "string",
          description: localized({ de: "Der Rechenausdruck", en: "The expression" }),
        },
      },
      required: ["expression"],
      additionalProperties: false,
    },
    label: (args) => {
      const expression = cutText(expressionArg(args), 50);
      return localized({ de: `Rechnet ${expression}`, en: `Calculating ${expression}` });
    },
    run: (args) => {
      const expression = expressionArg(args);
      let value: number;
      try {
        value = calculate(expression).value;
      } catch (failure) {
        throw new ToolError(failure instanceof Error ? failure.message : String(failure));
      }
      const rounded = Number(value.toPrecision(12));
      const plain = String(rounded);
      const local = formatNumber(rounded, { maximumFractionDigits: 10 });
      const shown = cutText(expression, EXPRESSION_LIMIT);
      if (local === plain) return `${shown} = ${plain}`;
      return `${shown} = ${plain} (${localized({ de: "deutsch", en: "formatted" })}: ${local})`;
    },
  };
}
