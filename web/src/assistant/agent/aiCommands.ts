// The page's wrappers of the AI commands. Outside the desktop program there is no provider:
// the status is empty and connecting fails with a hint to use the app.
import { localized } from "../../i18n/language";
import { invokeNative, isNative } from "../../native";
import { normalizeAiStatus, type AiStatusView } from "./providers";

function desktopOnly(): Error {
  return new Error(
    localized({
      de: "Die KI lässt sich in der Desktop-App verbinden.",
      en: "You can connect the AI in the desktop app.",
    }),
  );
}

export async function readAiStatus(): Promise<AiStatusView> {
  if (!isNative) return { providers: [] };
  return normalizeAiStatus(await invokeNative("ai_status"));
}

/** Stores a provider key, or removes it with null; answers the new status. */
export async function setAiKey(provider: string, key: string | null): Promise<AiStatusView> {
  if (!isNative) throw desktopOnly();
  return normalizeAiStatus(await invokeNative("set_ai_key", { provider, key }));
}

/** Proves the stored key (or the local server) and lists the provider's models. */
export async function testAiProvider(provider: string): Promise<string[]> {
  if (!isNative) throw desktopOnly();
  const reply = await invokeNative<{ models?: unknown }>("test_ai_provider", { provider });
  const models = Array.isArray(reply?.models) ? reply.models : [];
  return models.filter((model): model is string => typeof model === "string");
}
