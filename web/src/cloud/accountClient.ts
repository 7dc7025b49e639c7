// The signed-in student's account: monthly quota, export and deletion of cloud content, and
// the cloud retention rule.
import { z } from "zod";
import { localized } from "../i18n/language";
import type { RetentionDays } from "../settings/settings";
import { authorisedRequest, type CloudAccess, readCloudJson } from "./documentsClient";
import { CLOUD_TEXTS as T } from "./texts";

// Schemas are made on first use (z.lazy), not while a window's modules load.
export const UsageSchema = z.lazy(() =>
  z.object({
    period: z.string(),
    usage: z.object({
      used_tokens: z.number().nonnegative(),
      reserved_tokens: z.number().nonnegative(),
    }),
    limits: z.object({
      monthly_tokens: z.number().positive(),
      parallel_tasks: z.number().int().positive(),
    }),
  }),
);
export type Usage = z.infer<typeof UsageSchema>;

const RetentionSchema = z.lazy(() =>
  z.strictObject({
    contentRetentionDays: z.union([z.literal(0), z.literal(7), z.literal(30), z.literal(90)]),
  }),
);

export const DELETE_CONFIRMATION = "DELETE_CLOUD_CONTENT";

const accountFailure = (status: number) =>
  `${localized(T.accountFailedStart)}${status}${localized(T.statusClose)}`;
const retentionFailure = () => localized(T.retentionUnavailable);

function invalid(): never {
  throw new Error(localized(T.invalidReply));
}

/** True when the new rule keeps content for less time than the old one. */
export function shortensRetention(previous: RetentionDays, next: RetentionDays): boolean {
  return next > 0 && (previous === 0 || previous > next);
}

export class CloudAccount {
  constructor(private readonly access: CloudAccess) {}

  private async request(
    path: string,
    init: { method?: string; body?: unknown },
    fallback: (status: number) => string,
  ): Promise<unknown> {
    return readCloudJson(await authorisedRequest(this.access, path, init), fallback);
  }

  async usage(): Promise<Usage> {
    const parsed = UsageSchema.safeParse(await this.request("/v1/usage", {}, accountFailure));
    return parsed.success ? parsed.data : invalid();
  }

  /** The account export as pretty-printed JSON text. */
  async exportText(): Promise<string> {
    const value = await this.request("/v1/account/export", {}, accountFailure);
    return JSON.stringify(value, null, 2);
  }

  async deleteContent(): Promise<void> {
    const reply = await this.request(
      "/v1/account/data",
      { method: "DELETE", body: { confirmation: DELETE_CONFIRMATION } },
      accountFailure,
    );
    const record = reply as Record<string, unknown>;
    const exact =
      typeof reply === "object" &&
      reply !== null &&
      !Array.isArray(reply) &&
      Object.keys(record).length === 1 &&
      record.deleted === "cloud_content";
    if (!exact) invalid();
  }

  async retention(): Promise<RetentionDays> {
    const parsed = RetentionSchema.safeParse(
      await this.request("/v1/account/retention", {}, retentionFailure),
    );
    return parsed.success ? parsed.data.contentRetentionDays : invalid();
  }

  async setRetention(days: RetentionDays): Promise<RetentionDays> {
    const parsed = RetentionSchema.safeParse(
      await this.request(
        "/v1/account/retention",
        { method: "PUT", body: { contentRetentionDays: days } },
        retentionFailure,
      ),
    );
    return parsed.success ? parsed.data.contentRetentionDays : invalid();
  }
}
