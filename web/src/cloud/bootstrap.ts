// Reading a typed address's public configuration for the connection panel. The read is
// bounded in time and size and follows no redirect.
import { localized } from "../i18n/language";
import { invokeNative, isNative } from "../native";
import { type CloudConfig, CloudConfigSchema } from "./config";
import { type NativeCloudResponse, responseFromNative } from "./cloudRequest";
import { publicOrigin } from "./publicRules";
import { CLOUD_TEXTS as T } from "./texts";

export type Bootstrap = { apiUrl: string; config: CloudConfig };

const BOOTSTRAP_TIMEOUT_MS = 15_000;
const CONFIG_BYTES = 32_768;

async function fetchConfig(apiUrl: string, signal: AbortSignal): Promise<Response> {
  if (isNative) {
    const reply = await invokeNative<NativeCloudResponse>("read_cloud_bootstrap", { apiUrl });
    return responseFromNative(reply);
  }
  return fetch(`${apiUrl}/v1/config`, {
    method: "GET",
    redirect: "error",
    credentials: "omit",
    referrerPolicy: "no-referrer",
    cache: "no-store",
    headers: { Accept: "application/json" },
    signal,
  });
}

/** The body text, at most 32,768 bytes, strict UTF-8. */
async function readLimited(response: Response): Promise<string> {
  const stated = response.headers.get("content-length");
  if ((stated !== null && Number(stated) > CONFIG_BYTES) || response.body === null)
    throw new Error(localized(T.sizeMissing));
  const reader = response.body.getReader();
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > CONFIG_BYTES) {
      void reader.cancel().catch(() => undefined);
      throw new Error(localized(T.sizeExceeded));
    }
    chunks.push(value);
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const chunk of chunks) {
    bytes.set(chunk, offset);
    offset += chunk.byteLength;
  }
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    throw new Error(localized(T.notJson));
  }
}

/** The service's public configuration at `typed`, or an error with a sentence for the student. */
export async function readBootstrap(typed: string, signal?: AbortSignal): Promise<Bootstrap> {
  const apiUrl = publicOrigin(typed);
  const controller = new AbortController();
  const timeout = new Error(localized(T.timeout));
  const follow = () => controller.abort(signal?.reason);
  if (signal?.aborted) follow();
  signal?.addEventListener("abort", follow, { once: true });
  const timer = setTimeout(() => controller.abort(timeout), BOOTSTRAP_TIMEOUT_MS);
  try {
    const aborted = new Promise<never>((_, reject) => {
      const fail = () => reject(controller.signal.reason);
      if (controller.signal.aborted) fail();
      controller.signal.addEventListener("abort", fail, { once: true });
    });
    const read = async () => {
      const response = await fetchConfig(apiUrl, controller.signal);
      if (response.redirected || (response.url !== "" && new URL(response.url).origin !== apiUrl))
        throw new Error(localized(T.redirected));
      if (response.status < 200 || response.status > 299)
        throw new Error(`${localized(T.statusStart)}${response.status}${localized(T.statusEnd)}`);
      const type = (response.headers.get("content-type") ?? "").split(";")[0]!.trim().toLowerCase();
      if (type !== "application/json") throw new Error(localized(T.notConfig));
      const text = await readLimited(response);
      let value: unknown;
      try {
        value = JSON.parse(text);
      } catch {
        throw new Error(localized(T.notJson));
      }
      const parsed = CloudConfigSchema.safeParse(value);
      if (!parsed.success) throw new Error(localized(T.invalidConfig));
      return { apiUrl, config: parsed.data };
    };
    return await Promise.race([read(), aborted]);
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", follow);
  }
}
