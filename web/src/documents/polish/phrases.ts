// The phrases by which a language model's chatter around the real content is recognised.
import { bareText, isEmptyOfContent } from "./text";

const GREETING =
  /^(?:sure|certainly|of course|absolutely|great|okay|ok|alright|got it|perfect|no problem|gerne|klar|natürlich|selbstverständlich|alles klar|super|perfekt|kein problem) *[!,.]/iu;

const INTRO_LINE =
  /^(?:here's|here is|here are|below is|below are|below you|hier ist|hier sind|hier kommt|hier kommen|hier findest du|hier siehst du|unten findest du|unten siehst du)(?![\p{L}\p{N}])/iu;

const CLOSING_OFFERS = [
  /let me know/i,
  /hope (?:this|that|it) helps/i,
  /feel free to/i,
  /happy to help/i,
  /good luck/i,
  /best of luck/i,
  /happy studying/i,
  /happy learning/i,
  /do you want me to/i,
  /would you like me to/i,
  /shall i /i,
  /i can also/i,
  /viel erfolg/i,
  /viel glück/i,
  /ich hoffe,? (?:das|dies|es|dieser|diese|der|die|mein|meine) .{0,40}?(?:hilft|nützt|weiterhilft|gefällt)/iu,
  /hoffe,? (?:das|es|dies) hilft/i,
  /lass mich wissen/i,
  /lass es mich wissen/i,
  /melde dich/i,
  /frage? (?:mich )?gerne/i,
  /bei (?:weiteren )?fragen/i,
  /wenn du (?:noch )?(?:fragen|weitere|hilfe|etwas|mehr)/i,
  /viel spaß/iu,
  /soll ich (?:dir )?(?:noch|auch|das)/i,
  /möchtest du,? dass ich/iu,
  /ich kann dir (?:auch|gerne|noch)/i,
];

const ATTRIBUTION = new RegExp(
  "^(?:(?:created|generated|made|written|erstellt|generiert|geschrieben).{0,40}?(?:with|by|mit|von|durch)" +
    ".{0,40}?(?:tavro|ai|ki|chatgpt|claude|gpt|glm|gemini|llama|assistant|assistent|künstliche intelligenz|" +
    "künstlicher intelligenz|künstlichen intelligenz)|(?:ai|ki)[- ](?:generated|generiert|erstellt))",
  "iu",
);

export function isIntroLine(text: string): boolean {
  const bare = bareText(text);
  return !text.trim().includes("\n") && bare.endsWith(":") && INTRO_LINE.test(bare);
}

export type ChatterMode = "lead" | "tail";

/** Whether a paragraph or quote text is chatter in the given position. */
export function isChatterText(text: string, mode: ChatterMode): boolean {
  if (isEmptyOfContent(text)) return true;
  const bare = bareText(text);
  if (mode === "lead") return bare.length < 240 && (GREETING.test(bare) || isIntroLine(text));
  return (
    bare.length < 320 &&
    (CLOSING_OFFERS.some((offer) => offer.test(bare)) || ATTRIBUTION.test(bare))
  );
}

export const TOC_HEADINGS = new Set([
  "table of contents",
  "contents",
  "toc",
  "inhaltsverzeichnis",
  "inhalt",
  "inhaltsübersicht",
  "gliederung",
]);

export const SOURCES_HEADINGS = new Set([
  "quellen",
  "quellenangaben",
  "quellenverzeichnis",
  "literatur",
  "literaturverzeichnis",
  "referenzen",
  "belege",
  "sources",
  "references",
  "bibliography",
  "works cited",
  "citations",
]);

export const INTRO_PHRASE =
  /^(?:here|hier|below|unten|the following|folgende|im folgenden|nachfolgend|this table|diese tabelle)(?![\p{L}\p{N}])/iu;
