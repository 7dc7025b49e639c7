// Remembering and forgetting short facts about the student. Offered only while learning is on;
// sensitive data is refused, because remembered facts are stored and sent with every request.
import { localized } from "../../i18n/language";
import { MEMORY_LIMIT, type Memory } from "../persona";
import { collapseWhiteSpace, cutText, lowerDe } from "../text";
import { ToolError, type AgentTool, type ToolContext } from "./types";

const FACT = 300;

// Whole words, any case; plurals are included so "meine PINs" is refused like "meine PIN".
const SENSITIVE = new RegExp(
  String.raw`(?<![\p{L}\p{N}])(?:passwords?|passw(?:ort|örter)|kennw(?:ort|örter)|pins?|tans?|ibans?|kreditkarten?|credit[\s-]?cards?|cvvs?|api[\s_-]?keys?|api[\s_-]?schlüssel|tokens?|secrets?|geheim)(?![\p{L}\p{N}])`,
  "iu",
);

export function isSensitiveFact(fact: string): boolean {
  return SENSITIVE.test(fact);
}

function factArg(args: Record<string, unknown>, key: string): string {
  const value = args[key];
  return typeof value === "string" ? cutText(collapseWhiteSpace(value), FACT) : "";
}

export function rememberTool(context: ToolContext): AgentTool {
  return {
    name: "remember",
    description: localized({
      de: "Merkt sich eine kurze Tatsache über die Person für später (z. B. Studienfach, Prüfungstermin, bevorzugter Zitierstil). In den Einstellungen sichtbar und löschbar. Keine sensiblen Daten.",
      en: "Keeps a short fact about the person for the future (e.g. field of study, exam date, preferred citation style). Visible and deletable in the settings. No sensitive data.",
    }),
    parameters: {
      type: "object",
      properties: { fact: { type: "string" } },
      required: ["fact"],
      additionalProperties: false,
    },
    label: () => localized({ de: "Merkt sich etwas", en: "Remembering something" }),
    run: (args) => {
      const fact = factArg(args, "fact");
      if (fact.length < 3) {
        throw new ToolError(
          localized({ de: "Bitte eine kurze Tatsache angeben.", en: "Please give a short fact." }),
        );
      }
      if (isSensitiveFact(fact)) {
        throw new ToolError(
          localized({
            de: "Sensible Angaben wie Passwörter, PINs oder Kontodaten merkt sich Tavro nicht.",
            en: "Tavro doesn't remember sensitive details such as passwords, PINs or bank details.",
          }),
        );
      }
      const items = context.memories.items;
      if (items.some((memory) => lowerDe(memory.text) === lowerDe(fact))) {
        return localized({ de: "Das weiß Tavro schon.", en: "Tavro knows that already." });
      }
      const memory: Memory = {
        id: crypto.randomUUID(),
        text: fact,
        createdAt: (context.now?.() ?? new Date()).toISOString(),
      };
      items.push(memory);
      if (items.length > MEMORY_LIMIT) items.splice(0, items.length - MEMORY_LIMIT);
      context.onMemory?.("saved", memory);
      return localized({ de: `Gemerkt: ${fact}`, en: `Remembered: ${fact}` });
    },
  };
}

export function forgetMemoryTool(context: ToolContext): AgentTool {
  return {
    name: "forget_memory",
    description: localized({
      de: "Löscht etwas Gemerktes, wenn die Person es möchte – per 8-stelliger Kennung in eckigen Klammern oder per Textausschnitt.",
      en: "Deletes something remembered when the person wants it – by the 8-character id shown in square brackets or by a text excerpt.",
    }),
    parameters: {
      type: "object",
      properties: { memory: { type: "string" } },
      required: ["memory"],
      additionalProperties: false,
    },
    label: () => localized({ de: "Vergisst etwas", en: "Forgetting something" }),
    run: (args) => {
      const raw = args.memory;
      const wanted = lowerDe(cutText(typeof raw === "string" ? raw : "", FACT))
        .trim()
        .replace(/^\[/, "")
        .replace(/\]$/, "");
      if (wanted.length < 3) {
        throw new ToolError(
          localized({
            de: "Bitte die Kennung oder einen Textausschnitt angeben.",
            en: "Please give the id or a text excerpt.",
          }),
        );
      }
      const items = context.memories.items;
      let index = items.findIndex((memory) => lowerDe(memory.id).startsWith(wanted));
      if (index === -1) index = items.findIndex((memory) => lowerDe(memory.text).includes(wanted));
      if (index === -1) {
        return localized({
          de: "Dazu ist nichts gemerkt.",
          en: "Nothing is remembered about that.",
        });
      }
      const [memory] = items.splice(index, 1);
      context.onMemory?.("forgotten", memory!);
      return localized({ de: `Vergessen: ${memory!.text}`, en: `Forgotten: ${memory!.text}` });
    },
  };
}
