import { describe, expect, it } from "vitest";
import { errorCodeTexts, errorText } from "./errorTexts";
import { setLanguage, type Language } from "./language";

const RATE = { code: "AI_RATE_LIMITED", message: "Das Limit des KI-Dienstes ist gerade erreicht." };
const UNKNOWN = { code: "SOMETHING_NEW", message: "Eine neue Meldung der App." };

describe.each<[Language, [string, unknown, string | undefined, string][]]>([
  [
    "de",
    [
      [
        "known code with a service",
        RATE,
        "OpenAI",
        "Das Limit bei OpenAI ist gerade erreicht. Warte kurz und versuch es noch einmal.",
      ],
      [
        "known code without a service",
        RATE,
        undefined,
        "Das Limit beim KI-Dienst ist gerade erreicht. Warte kurz und versuch es noch einmal.",
      ],
      [
        "service at the start",
        { code: "AI_OVERLOADED", message: "" },
        "Mistral",
        "Mistral ist gerade überlastet. Versuch es gleich noch einmal.",
      ],
      [
        "generic service name",
        { code: "AI_KEY_REJECTED" },
        undefined,
        "Der KI-Dienst hat den Schlüssel abgelehnt. Prüfe ihn in den Einstellungen.",
      ],
      [
        "code outside the AI texts",
        { code: "STORE_INVALID", message: "x" },
        undefined,
        "Der gespeicherte Entwurf ist beschädigt oder hat ein unbekanntes Format.",
      ],
      ["unknown code shows the native sentence", UNKNOWN, undefined, "Eine neue Meldung der App."],
      ["page error", new Error("Seite kaputt"), undefined, "Seite kaputt"],
      ["page error with an empty message", new Error(""), undefined, ""],
      [
        "plain framework text",
        "Command app_info not allowed by ACL",
        undefined,
        "Command app_info not allowed by ACL",
      ],
      [
        "object with an empty message",
        { code: "NOPE", message: "" },
        undefined,
        "Die Aktion konnte nicht abgeschlossen werden.",
      ],
      ["code that is not a text", { code: 42, message: "Zahl" }, undefined, "Zahl"],
      [
        "inherited name is no code",
        { code: "toString" },
        undefined,
        "Die Aktion konnte nicht abgeschlossen werden.",
      ],
      ["number", 42, undefined, "Die Aktion konnte nicht abgeschlossen werden."],
      ["null", null, undefined, "Die Aktion konnte nicht abgeschlossen werden."],
    ],
  ],
  [
    "en",
    [
      [
        "known code with a service",
        RATE,
        "OpenAI",
        "You've hit the rate limit with OpenAI. Wait a moment and try again.",
      ],
      [
        "known code without a service",
        RATE,
        undefined,
        "You've hit the rate limit with the AI service. Wait a moment and try again.",
      ],
      [
        "blank service name counts as none",
        RATE,
        "  ",
        "You've hit the rate limit with the AI service. Wait a moment and try again.",
      ],
      [
        "service name with a placeholder stays literal",
        { code: "AI_MODEL_UNAVAILABLE" },
        "{W}",
        "{W} doesn't offer this model. Pick another one in the settings.",
      ],
      ["unknown code shows the native sentence", UNKNOWN, undefined, "Eine neue Meldung der App."],
      ["page error", new TypeError("Broken"), undefined, "Broken"],
      ["plain text", "just text", undefined, "just text"],
      ["undefined", undefined, undefined, "The action couldn't be completed."],
      ["null", null, undefined, "The action couldn't be completed."],
    ],
  ],
])("errorText in %s", (language, cases) => {
  it.each(cases)("%s", (_name, failure, service, expected) => {
    setLanguage(language);
    expect(errorText(failure, service)).toBe(expected);
  });
});

describe("errorCodeTexts", () => {
  it("has a complete sentence in both languages for every code", () => {
    for (const [code, text] of Object.entries(errorCodeTexts)) {
      expect(code).toMatch(/^[A-Z][A-Z_]*[A-Z]$/);
      for (const sentence of [text.de, text.en]) {
        expect(sentence, code).toMatch(/[.!?]$/);
      }
      expect(text.de, code).not.toBe(text.en);
    }
  });
});
