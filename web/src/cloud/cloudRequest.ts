// The pages' one way to the cloud service: through the native `cloud_request` command in the
// application, through the page's own fetch in a plain browser preview.
import { invokeNative, isNative } from "../native";
import type { Settings } from "../settings/settings";

export type CloudService = "api" | "supabase";
export type CloudAddresses = Pick<Settings, "apiUrl" | "supabaseUrl">;

export const MISSING_SECURE_ADDRESS = "Eine sichere Cloud-Adresse fehlt in den Einstellungen.";
export const INVALID_PATH = "Ungültiger API-Pfad.";

/** The native reply: status as received, a few headers, the body as text. */
export type NativeCloudResponse = { status: number; headers: Record<string, string>; body: string };

export type CloudRequestArgs = {
  service: CloudService;
  path: string;
  expectedOrigin: string;
  method: string;
  body: string | null;
  headers: Record<string, string>;
};

function baseOf(settings: CloudAddresses, service: CloudService): string {
  const base = service === "api" ? settings.apiUrl : settings.supabaseUrl;
  if (!base.startsWith("https://")) throw new Error(MISSING_SECURE_ADDRESS);
  return base;
}

function checkPath(path: string): void {
  if (!path.startsWith("/") || path.startsWith("//")) throw new Error(INVALID_PATH);
}

function bodyText(body: BodyInit | null | undefined): string | null {
  if (body === undefined || body === null || body === "") return null;
  if (typeof body === "string") return body;
  if (body instanceof URLSearchParams) return body.toString() || null;
  // The login client and the page send JSON texts only; anything else is a caller's mistake.
  throw new TypeError("Cloud requests carry text bodies only.");
}

/** The command arguments for one request, as the native side reads them. */
export function cloudRequestArgs(
  settings: CloudAddresses,
  path: string,
  init: RequestInit = {},
  service: CloudService = "api",
): CloudRequestArgs {
  const base = baseOf(settings, service);
  checkPath(path);
  const headers: Record<string, string> = {};
  new Headers(init.headers).forEach((value, name) => {
    headers[name.toLowerCase()] = value;
  });
  return {
    service,
    path,
    expectedOrigin: new URL(base).origin,
    method: init.method ?? "GET",
    body: bodyText(init.body),
    headers,
  };
}

const NULL_BODY_STATUSES = new Set([101, 103, 204, 205, 304]);

/** A fetch Response from the native reply; an empty body text is no body at all. */
export function responseFromNative(reply: NativeCloudResponse): Response {
  const body = reply.body === "" || NULL_BODY_STATUSES.has(reply.status) ? null : reply.body;
  // Response refuses statuses outside 200–599; such a reply is a failure for every caller.
  const status = reply.status >= 200 && reply.status <= 599 ? reply.status : 502;
  return new Response(body, { status, headers: reply.headers });
}

export async function cloudRequest(
  settings: CloudAddresses,
  path: string,
  init: RequestInit = {},
  service: CloudService = "api",
): Promise<Response> {
  if (isNative) {
    const args = cloudRequestArgs(settings, path, init, service);
    const reply = await invokeNative<NativeCloudResponse>("cloud_request", args);
    return responseFromNative(reply);
  }
  const base = baseOf(settings, service);
  checkPath(path);
  return fetch(base.replace(/\/$/, "") + path, init);
}
