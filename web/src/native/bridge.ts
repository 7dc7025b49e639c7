// The one place that touches the command channel the desktop shell injects into its pages.
// Everything else in the front end goes through these functions, so the browser preview (no
// shell) keeps working: callers check `isNative` and take their own fallback.
import { localized } from "../i18n/language";
import type { LargeReply } from "./largeReply";

/** Payload of a native event; callers validate it before use. */
export type NativeEventHandler = (payload: unknown) => void;
export type Unlisten = () => void;

/** Shape of the object the shell injects as `window.__TAVRO_NATIVE__`. */
interface InjectedChannel {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Like `invoke`; a reply too large for script text comes as {replyAt: its address}. */
  invokeHeld?(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Like `invoke`, with the arguments object given as the UTF-8 bytes of its JSON text. */
  invokeWithJson?(command: string, argsJson: Uint8Array | readonly Uint8Array[]): Promise<unknown>;
  /**
   * Like `invokeWithJson` with the pieces in an array whose buffers are handed over: a large
   * message is put together and posted by a worker of the shell's own.
   */
  sendPieces?(command: string, argsJson: readonly Uint8Array[]): Promise<unknown>;
  listen(event: string, handler: NativeEventHandler): Promise<Unlisten>;
}

function isInjectedChannel(value: unknown): value is InjectedChannel {
  if (typeof value !== "object" || value === null) return false;
  const candidate = value as Record<string, unknown>;
  return typeof candidate.invoke === "function" && typeof candidate.listen === "function";
}

// Read once when the module loads: the shell injects the channel before any page script runs,
// and a page script replacing the global later must not change where commands go.
const injected: unknown = (globalThis as { __TAVRO_NATIVE__?: unknown }).__TAVRO_NATIVE__;
const channel: InjectedChannel | undefined = isInjectedChannel(injected) ? injected : undefined;

/** True when the page runs inside the desktop shell; fixed for the life of the page. */
export const isNative: boolean = channel !== undefined;

/**
 * Whether WebGL draws on a graphics processor or on the main processor, as the shell found out
 * once at start; undefined where it could not tell (and outside the shell).
 */
export const nativeRenderer: "software" | "hardware" | undefined = (() => {
  if (channel === undefined) return undefined;
  const told = (injected as { renderer?: unknown }).renderer;
  return told === "software" || told === "hardware" ? told : undefined;
})();

const HTTPS_ONLY = "Nur sichere HTTPS-Links sind erlaubt.";

/**
 * Calls a native command. Failures pass through unchanged: a `{code, message}` object from the
 * native side or a plain text from the shell (unknown command, refused permission, bad
 * arguments). `errorText` turns either into a sentence for the student.
 */
export function invokeNative<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  if (channel === undefined) {
    return Promise.reject(
      new Error(
        localized({
          de: "Diese Aktion ist nur in der Tavro-App verfügbar.",
          en: "This action is only available in the Tavro app.",
        }),
      ),
    );
  }
  try {
    return Promise.resolve(channel.invoke(command, args)) as Promise<T>;
  } catch (failure) {
    // A channel that throws instead of rejecting still reaches the caller as a rejection.
    return Promise.reject(failure);
  }
}

/**
 * Calls a native command whose reply may be large (tens of megabytes): such a reply comes as
 * the address to fetch its reply text from, once, so that a worker can read it
 * (`fetchHeldReply`) instead of the page's main thread. Fails as `invokeNative` does.
 */
export async function invokeNativeLarge<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<LargeReply<T>> {
  if (channel?.invokeHeld === undefined) return { value: await invokeNative<T>(command, args) };
  const reply = await Promise.resolve(channel.invokeHeld(command, args));
  const address = (reply as { replyAt?: unknown } | null)?.replyAt;
  return typeof address === "string" && Object.keys(reply as object).length === 1
    ? { replyAt: address }
    : { value: reply as T };
}

/**
 * Calls a native command with its arguments object already written as JSON text, in UTF-8
 * bytes (one array or its pieces in order): a page can write a large message in slices instead
 * of in one step on its main thread.
 */
export function invokeNativeWithJson<T = unknown>(
  command: string,
  argsJson: Uint8Array | readonly Uint8Array[],
): Promise<T> {
  if (channel?.invokeWithJson === undefined) {
    let args: Record<string, unknown>;
    try {
      const decoder = new TextDecoder();
      const pieces = Array.isArray(argsJson) ? argsJson : [argsJson as Uint8Array];
      const text = pieces.map((piece) => decoder.decode(piece, { stream: true })).join("");
      args = JSON.parse(text + decoder.decode()) as Record<string, unknown>;
    } catch (failure) {
      return Promise.reject(failure);
    }
    return invokeNative<T>(command, args);
  }
  try {
    // Put together and posted by a worker: the message is tens of megabytes, and every copy
    // of it on the page's main thread holds it for a while.
    if (channel.sendPieces !== undefined && Array.isArray(argsJson))
      return Promise.resolve(channel.sendPieces(command, argsJson)) as Promise<T>;
    return Promise.resolve(channel.invokeWithJson(command, argsJson)) as Promise<T>;
  } catch (failure) {
    return Promise.reject(failure);
  }
}

/**
 * Subscribes to a native event; the handler receives the payload only. Outside the shell it
 * resolves at once to a no-op and the handler is never called. The returned unsubscribe is
 * idempotent and stops delivery immediately, even for events already queued by the shell.
 */
export async function listenNative(event: string, handler: NativeEventHandler): Promise<Unlisten> {
  if (channel === undefined) return () => {};
  let active = true;
  const nativeUnlisten = await channel.listen(event, (payload) => {
    if (active) handler(payload);
  });
  return () => {
    if (!active) return;
    active = false;
    nativeUnlisten();
  };
}

/**
 * Subscribes and returns a synchronous unsubscribe that may run before the subscription is
 * established (React's strict mode mounts, cleans up and mounts again at once): the handler is
 * silenced at once and the native listener is removed as soon as it exists. A subscription
 * that fails means no events, as for `listenNative`.
 */
export function subscribeNative(event: string, handler: NativeEventHandler): Unlisten {
  return subscribeNativeHeard(event, handler).unlisten;
}

/**
 * `subscribeNative`, with `heard`: settles (never rejects) once the subscription is established
 * or has failed. The shell hands a page no event sent before that.
 */
export function subscribeNativeHeard(
  event: string,
  handler: NativeEventHandler,
): { unlisten: Unlisten; heard: Promise<void> } {
  let stopped = false;
  let unlisten: Unlisten | undefined;
  const heard = listenNative(event, (payload) => {
    if (!stopped) handler(payload);
  }).then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {},
  );
  return {
    unlisten: () => {
      if (stopped) return;
      stopped = true;
      unlisten?.();
    },
    heard,
  };
}

/**
 * Opens a web link in the system browser. Only "https://" links are opened; the shell checks
 * the address again before handing it to the system.
 */
export async function openExternal(url: string): Promise<void> {
  if (typeof url !== "string" || !url.startsWith("https://")) {
    throw new Error(HTTPS_ONLY);
  }
  if (channel !== undefined) {
    await invokeNative("open_external", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}
