// Which provider answers a request, and the provider status as the page reads it.
import { catalogEntry, providerLabel } from "../providers/catalog";
import type { TransportSelection } from "./transport";

export type ProviderStatus = { id: string; label: string; configured: boolean; local: boolean };
export type AiStatusView = { providers: ProviderStatus[] };

export type AiSelection = TransportSelection;

export type AiSettings = {
  aiProvider?: string;
  aiModel?: string;
  aiEffort?: string;
  /** The cloud service address; the built-in AI answers only through a configured one. */
  apiUrl?: string;
};

/**
 * Whether a provider can answer. The native status counts the built-in provider as always
 * set up, but without a cloud address configured nothing answers its requests.
 */
export function providerUsable(status: AiStatusView, id: string, settings: AiSettings): boolean {
  if (id === "tavro" && (settings.apiUrl ?? "").trim() === "") return false;
  return status.providers.some((entry) => entry.id === id && entry.configured);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Known providers with a boolean `configured`; the older single-provider form becomes zai. */
export function normalizeAiStatus(reply: unknown): AiStatusView {
  if (!isRecord(reply)) return { providers: [] };
  if (!Array.isArray(reply.providers)) {
    if (typeof reply.configured !== "boolean") return { providers: [] };
    return { providers: [{ id: "zai", label: "GLM", configured: reply.configured, local: false }] };
  }
  const providers: ProviderStatus[] = [];
  for (const entry of reply.providers) {
    if (!isRecord(entry) || typeof entry.id !== "string") continue;
    const known = catalogEntry(entry.id);
    if (known === undefined || typeof entry.configured !== "boolean") continue;
    providers.push({
      id: entry.id,
      label:
        typeof entry.label === "string" && entry.label !== "" ? entry.label : providerLabel(known),
      configured: entry.configured,
      local: typeof entry.local === "boolean" ? entry.local : known.local,
    });
  }
  return { providers };
}

/**
 * The provider chosen in the settings when it is usable; else the built-in one while a cloud
 * address is configured; else, only when nothing is chosen, an existing zai connection.
 */
export function selectAiProvider(
  settings: AiSettings,
  status: AiStatusView,
): AiSelection | undefined {
  const chosen = settings.aiProvider ?? "";
  const usable = (id: string) =>
    providerUsable(status, id, settings)
      ? status.providers.find((entry) => entry.id === id)
      : undefined;
  const entry =
    (chosen !== "" ? usable(chosen) : undefined) ??
    usable("tavro") ??
    (chosen === "" ? usable("zai") : undefined);
  if (entry === undefined) return undefined;
  const known = catalogEntry(entry.id);
  const model =
    entry.id === chosen && (settings.aiModel ?? "") !== ""
      ? settings.aiModel!
      : (catalogEntry(entry.id)?.fallbackModel ?? "");
  return {
    provider: entry.id,
    model,
    effort: (settings.aiEffort ?? "") !== "" ? settings.aiEffort! : "high",
    // The page's own name in the page's language; the native status speaks the native locale.
    label: known === undefined ? entry.label : providerLabel(known),
    local: entry.local,
  };
}
