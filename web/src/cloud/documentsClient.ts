// Versions of result documents kept in the cloud. A local document is bound to its cloud copy
// by origin, owner, id and version; a binding for another service or account does not count,
// so saving then makes a new copy rather than overwriting someone else's.
import { z } from "zod";
import { type TavroDocument, TavroDocumentSchema } from "../documents";
import { localized } from "../i18n/language";
import type { Settings } from "../settings/settings";
import { cloudRequest } from "./cloudRequest";
import { CLOUD_TEXTS as T } from "./texts";

export type CloudBinding = { origin: string; owner: string; documentId: string; version: number };

// Schemas are made on first use (z.lazy), not while a window's modules load.
export const CloudBindingSchema = z.lazy(() =>
  z.strictObject({
    origin: z.string(),
    owner: z.string(),
    documentId: z.uuid(),
    version: z.number().int().nonnegative(),
  }),
);

export const DocumentEntrySchema = z.lazy(() =>
  z.object({
    id: z.uuid(),
    title: z.string().max(240),
    kind: z.string(),
    updated_at: z.string(),
  }),
);
export type DocumentEntry = z.infer<typeof DocumentEntrySchema>;

const DocumentListSchema = z.lazy(() =>
  z.object({ documents: z.array(DocumentEntrySchema).max(100) }),
);

const DocumentVersionSchema = z.lazy(() =>
  z.object({
    document_id: z.uuid(),
    version: z.number().int().positive(),
    content: TavroDocumentSchema,
  }),
);

export type CloudAccess = {
  settings: Pick<Settings, "apiUrl" | "supabaseUrl">;
  token: string;
  userId: string;
};

/** JSON of a reply whose status is 2xx, else the reply's `error.message` or `fallback`. */
export async function readCloudJson(
  response: Response,
  fallback: (status: number) => string,
): Promise<unknown> {
  const text = await response.text();
  let value: unknown;
  try {
    value = text === "" ? undefined : JSON.parse(text);
  } catch {
    value = undefined;
  }
  if (response.status < 200 || response.status > 299) {
    const message = (value as { error?: { message?: unknown } } | undefined)?.error?.message;
    throw new Error(
      typeof message === "string" && message !== "" ? message : fallback(response.status),
    );
  }
  if (value === undefined) throw new Error(localized(T.invalidReply));
  return value;
}

export function authorisedRequest(
  access: CloudAccess,
  path: string,
  init: { method?: string; body?: unknown } = {},
): Promise<Response> {
  return cloudRequest(access.settings, path, {
    method: init.method ?? "GET",
    headers: { "Content-Type": "application/json", Authorization: `Bearer ${access.token}` },
    ...(init.body === undefined ? {} : { body: JSON.stringify(init.body) }),
  });
}

function parse<T>(schema: z.ZodType<T>, value: unknown): T {
  const parsed = schema.safeParse(value);
  if (!parsed.success) throw new Error(localized(T.invalidReply));
  return parsed.data;
}

const sameId = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

export class CloudDocuments {
  constructor(private readonly access: CloudAccess) {}

  get origin(): string {
    return new URL(this.access.settings.apiUrl).origin;
  }

  /** True while a binding belongs to this service and this account. */
  counts(binding: CloudBinding | undefined): binding is CloudBinding {
    return (
      binding !== undefined &&
      binding.origin === this.origin &&
      binding.owner === this.access.userId
    );
  }

  private async request(path: string, init?: { method?: string; body?: unknown }) {
    const response = await authorisedRequest(this.access, path, init);
    return readCloudJson(
      response,
      (status) => `${localized(T.accessFailedStart)}${status}${localized(T.statusClose)}`,
    );
  }

  async list(): Promise<DocumentEntry[]> {
    return parse(DocumentListSchema, await this.request("/v1/documents")).documents;
  }

  async load(id: string): Promise<{ document: TavroDocument; binding: CloudBinding }> {
    if (!z.uuid().safeParse(id).success) throw new Error(localized(T.inconsistentVersion));
    const version = parse(DocumentVersionSchema, await this.request(`/v1/documents/${id}`));
    if (!sameId(version.document_id, id) || !sameId(version.content.id, id))
      throw new Error(localized(T.inconsistentVersion));
    return {
      document: version.content,
      binding: {
        origin: this.origin,
        owner: this.access.userId,
        documentId: id,
        version: version.version,
      },
    };
  }

  async save(document: TavroDocument, binding: CloudBinding | undefined): Promise<CloudBinding> {
    const bound = this.counts(binding) ? binding : undefined;
    const id = bound?.documentId ?? crypto.randomUUID();
    const expectedVersion = bound?.version ?? 0;
    const content = TavroDocumentSchema.parse({ ...document, id });
    const reply = await this.request(`/v1/documents/${id}`, {
      method: "PUT",
      body: { title: content.title, kind: "document", content, expectedVersion },
    });
    const saved = DocumentVersionSchema.safeParse(reply);
    if (
      !saved.success ||
      !sameId(saved.data.document_id, id) ||
      !sameId(saved.data.content.id, id) ||
      saved.data.version !== expectedVersion + 1
    )
      throw new Error(localized(T.inconsistentSave));
    return {
      origin: this.origin,
      owner: this.access.userId,
      documentId: id,
      version: saved.data.version,
    };
  }
}
