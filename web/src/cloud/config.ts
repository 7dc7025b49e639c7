// The service's public configuration ("/v1/config"), read strictly: a private key or a
// capability without what it needs is refused rather than half used.
import { z } from "zod";
import { isPublicKey, publicOrigin } from "./publicRules";

export const INCONSISTENT_CONFIG = "Die Cloud-Fähigkeiten und Anmeldung sind inkonsistent.";

// Schemas are made on first use (z.lazy), not while a window's modules load.
export const CloudLoginSchema = z.lazy(() =>
  z.strictObject({
    supabaseUrl: z
      .string()
      .max(2_048)
      .transform((text, context) => {
        try {
          return publicOrigin(text);
        } catch (failure) {
          context.addIssue({ code: "custom", message: (failure as Error).message });
          return z.NEVER;
        }
      }),
    supabaseAnonKey: z.string().max(8_192).refine(isPublicKey, "Not a public key"),
  }),
);

const positive = (most: number) => z.number().int().positive().max(most);

export const CloudConfigSchema = z.lazy(() =>
  z
    .strictObject({
      version: z.literal(1),
      auth: z.boolean(),
      ai: z.boolean(),
      research: z.boolean(),
      limits: z.strictObject({
        fileBytes: positive(67_108_864),
        requestBytes: positive(2_097_152),
        contexts: positive(12),
        contextCharacters: positive(200_000),
        outputTokens: positive(8_192),
        timeoutMs: positive(180_000),
      }),
      login: CloudLoginSchema.nullable(),
    })
    .superRefine((config, context) => {
      const consistent =
        (!config.auth || config.login !== null) &&
        (!config.ai || config.auth) &&
        (!config.research || config.ai);
      if (!consistent) context.addIssue({ code: "custom", message: INCONSISTENT_CONFIG });
    }),
);

export type CloudLogin = z.infer<typeof CloudLoginSchema>;
export type CloudConfig = z.infer<typeof CloudConfigSchema>;

/** What the workspace page may offer: each flag only for the JSON value true. */
export type CloudCapabilities = { auth: boolean; ai: boolean; research: boolean };
export const NO_CAPABILITIES: Readonly<CloudCapabilities> = Object.freeze({
  auth: false,
  ai: false,
  research: false,
});

/** The flags of a "/v1/config" reply: its "capabilities" member when present, else itself. */
export function capabilitiesOf(reply: unknown): CloudCapabilities | undefined {
  const isObject = (value: unknown): value is Record<string, unknown> =>
    typeof value === "object" && value !== null && !Array.isArray(value);
  if (!isObject(reply)) return undefined;
  const source = "capabilities" in reply ? reply.capabilities : reply;
  if (!isObject(source)) return undefined;
  return { auth: source.auth === true, ai: source.ai === true, research: source.research === true };
}
