// What may be dropped on the bar, read from the drag data and checked against fixed limits.
// Links lose their credentials, fragment and every query parameter that may carry a secret.
import { z } from "zod";
import { localized, type LocalizedText } from "../../i18n/language";
import { scalarLength } from "../../context/contextItem";
import { DROP_TEXTS as T } from "./texts";

export const DROP_LIMITS = {
  items: 12,
  textCharacters: 100_000,
  browserBytes: 1_048_576,
  linkCharacters: 2_048,
  linkListCharacters: 12 * 2_050,
  fileBytes: 26_214_400,
} as const;

export const BROWSER_DRAG_TYPE = "application/x-tavro-browser-context";

// Schemas are made on first use (z.lazy), not while a window's modules load.
export const BrowserCaptureSchema = z.lazy(() =>
  z.strictObject({
    version: z.literal(1),
    title: z.string().refine((title) => {
      const length = scalarLength(title);
      return length >= 1 && length <= 240;
    }),
    url: z.string().min(1),
    text: z
      .string()
      .refine((text) => scalarLength(text) <= DROP_LIMITS.textCharacters && !text.includes("\0")),
    capturedAt: z.string().min(1).max(40),
    scope: z.enum(["selection", "accessible-page"]),
  }),
);
export type DroppedBrowserCapture = z.infer<typeof BrowserCaptureSchema>;

export type DropContext =
  | { kind: "files"; files: File[] }
  | { kind: "urls"; urls: string[] }
  | { kind: "text"; text: string }
  | { kind: "browser"; capture: DroppedBrowserCapture };

export type DropKind = DropContext["kind"];

/** A check failed; its message is meant for the student. */
export class DropError extends Error {
  override name = "DropError";
}

const fail = (text: LocalizedText): never => {
  throw new DropError(localized(text));
};

const encoder = new TextEncoder();
const SENSITIVE = /token|secret|password|session|auth|code|key|jwt|sig/i;
// eslint-disable-next-line no-control-regex
const CONTROL = /[\u0000-\u001f\u007f]/;

export function cleanDroppedLink(text: string, httpsOnly: boolean): string {
  if (
    typeof text !== "string" ||
    text === "" ||
    text.length > DROP_LIMITS.linkCharacters ||
    CONTROL.test(text)
  )
    fail(T.linkInvalid);
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return fail(T.linkInvalid);
  }
  const scheme = url.protocol;
  if (scheme !== "https:" && !(scheme === "http:" && !httpsOnly)) fail(T.linkHttps);
  url.username = "";
  url.password = "";
  url.hash = "";
  for (const name of [...new Set(url.searchParams.keys())]) {
    if (SENSITIVE.test(name)) url.searchParams.delete(name);
  }
  // An emptied query leaves a bare "?"; the normal form has none.
  if (url.search === "?") url.search = "";
  return url.href;
}

export function cleanDroppedText(text: unknown): string {
  if (typeof text !== "string" || text.trim() === "") fail(T.textEmpty);
  const value = text as string;
  if (value.length > DROP_LIMITS.textCharacters || value.includes("\0")) fail(T.textTooLong);
  return value.trim();
}

function isFile(value: unknown): value is File {
  return typeof File !== "undefined" && value instanceof File;
}

export function checkDropContext(candidate: unknown): DropContext {
  if (typeof candidate !== "object" || candidate === null || !("kind" in candidate))
    fail(T.noContext);
  const context = candidate as Record<string, unknown>;
  switch (context.kind) {
    case "files": {
      const files = context.files;
      if (!Array.isArray(files) || files.length < 1 || files.length > DROP_LIMITS.items)
        fail(T.fileCount);
      for (const file of files as unknown[]) {
        if (!isFile(file) || file.name === "" || file.size < 1 || file.size > DROP_LIMITS.fileBytes)
          fail(T.fileSize);
      }
      return { kind: "files", files: [...(files as File[])] };
    }
    case "urls": {
      const urls = context.urls;
      if (
        !Array.isArray(urls) ||
        urls.length < 1 ||
        urls.length > DROP_LIMITS.items ||
        !urls.every((url) => typeof url === "string")
      )
        fail(T.linkCount);
      return {
        kind: "urls",
        urls: (urls as string[]).map((url) => cleanDroppedLink(url.trim(), true)),
      };
    }
    case "text":
      return { kind: "text", text: cleanDroppedText(context.text) };
    case "browser": {
      const parsed = BrowserCaptureSchema.safeParse(context.capture);
      if (!parsed.success) return fail(T.browserFormat);
      const capture = parsed.data;
      if (
        capture.text.trim() === "" ||
        encoder.encode(JSON.stringify(capture)).length > DROP_LIMITS.browserBytes
      )
        fail(T.browserEmpty);
      return {
        kind: "browser",
        capture: { ...capture, url: cleanDroppedLink(capture.url, false) },
      };
    }
    default:
      return fail(T.unsupportedKind);
  }
}

/** The kind a drag would be read as, from its type list; nothing when the island ignores it. */
export function dropKindOf(types: readonly string[]): DropKind | undefined {
  const lower = types.map((type) => type.toLowerCase());
  if (lower.includes(BROWSER_DRAG_TYPE)) return "browser";
  if (lower.includes("files")) return "files";
  if (lower.includes("text/uri-list")) return "urls";
  if (lower.includes("text/plain")) return "text";
  return undefined;
}

/** Drag data as the page sees it; DataTransfer fits. */
export type DragData = {
  readonly types: readonly string[];
  readonly files: ArrayLike<File>;
  getData(type: string): string;
};

const WHOLE_ADDRESS = /^(?:[a-z][a-z0-9+.-]*:\/\/|javascript:|data:|file:|blob:|mailto:)\S*$/i;

export function readDropData(data: DragData): DropContext {
  const kind = dropKindOf(Array.from(data.types));
  if (kind === "browser") {
    const raw = data.getData(BROWSER_DRAG_TYPE);
    if (encoder.encode(raw).length > DROP_LIMITS.browserBytes) fail(T.browserTooLarge);
    let capture: unknown;
    try {
      capture = JSON.parse(raw);
    } catch {
      return fail(T.browserInvalid);
    }
    return checkDropContext({ kind: "browser", capture });
  }
  if (data.files.length > 0)
    return checkDropContext({ kind: "files", files: Array.from(data.files) });
  if (kind === "urls") {
    const list = data.getData("text/uri-list");
    if (list.length > DROP_LIMITS.linkListCharacters) fail(T.linkListTooLarge);
    const urls = list
      .split(/\r?\n/)
      .map((line) => line.trim())
      .filter((line) => line !== "" && !line.startsWith("#"));
    return checkDropContext({ kind: "urls", urls });
  }
  if (kind === "text") {
    const text = cleanDroppedText(data.getData("text/plain"));
    if (WHOLE_ADDRESS.test(text)) return checkDropContext({ kind: "urls", urls: [text] });
    return checkDropContext({ kind: "text", text });
  }
  return fail(T.nothingSupported);
}
