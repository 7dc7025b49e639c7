// Whether a model takes the pictures attached to a question. Providers tell this only per model
// and not in their model lists, so it is known here from the model's name: families that all
// take pictures, and names that say so. What is not known is not claimed.
//
//   "sees"     the model gets the pictures and reads them
//   "unknown"  the pictures are sent; the provider may leave them out or refuse them
//   "blind"    the pictures never reach the model (GLM gets the text alone)

export type PictureInput = "sees" | "unknown" | "blind";

/** Providers whose every chat model takes pictures. */
const ALL_SEE = new Set(["anthropic", "gemini"]);
/** Providers that are sent the text alone. */
const NEVER_SENT = new Set(["zai"]);

/** OpenAI's models that take pictures (the small reasoning models before o4 do not). */
const OPENAI_SEEING = /^(chatgpt-4o|gpt-4o|gpt-4\.1|gpt-4\.5|gpt-5|o3(?!-mini)|o4)/i;

/** Names that say pictures, in the lists of model hosts and local servers. */
const SEEING_NAME =
  /(vision|[-_.:/\d]vl\b|[-_.:/]vl[-_.:]|llava|pixtral|gemma-?3|llama-?4|minicpm-v|moondream|claude|gemini|gpt-4o|gpt-4\.1|gpt-5)/i;

export function pictureInput(provider: string, model: string): PictureInput {
  if (NEVER_SENT.has(provider)) return "blind";
  if (ALL_SEE.has(provider)) return "sees";
  if (provider === "openai") return OPENAI_SEEING.test(model) ? "sees" : "unknown";
  return SEEING_NAME.test(model) ? "sees" : "unknown";
}
