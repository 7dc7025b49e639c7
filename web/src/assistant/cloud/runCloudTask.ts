// Runs one question as a cloud task: up to three attempts on the same task, each resuming
// after the last event accepted, within 180 s for all of them. A task that does not complete
// is cancelled on both sides.
import { invokeNative, isNative, listenNative } from "../../native";
import type { Settings } from "../../settings/settings";
import { abortError } from "../agent/abort";
import { SseSplitter } from "./sse";
import { type TaskEvent, type TaskInput, TaskStreamError } from "./taskSchemas";
import { TaskStream } from "./taskStream";

export type CloudTaskEvent = TaskEvent;
export type CloudTaskSettings = Pick<Settings, "apiUrl" | "supabaseUrl">;

const TASK_TIMEOUT_MS = 180_000;
const ATTEMPTS = 3;
const PAUSE_MS = 250;
const CANCEL_TIMEOUT_MS = 10_000;
const STREAM_BYTES = 4_194_304;
const RECONNECTING = "Verbindung wird zur selben Aufgabe wiederhergestellt …";
const INTERRUPTED = "Die Verbindung wurde vor Abschluss unterbrochen. Deine Frage bleibt erhalten.";
const RETRYABLE_START_CODES = ["NETWORK_ERROR", "STREAM_INCOMPLETE"];

type Attempt = {
  settings: CloudTaskSettings;
  token: string;
  input: TaskInput;
  stream: TaskStream;
  signal: AbortSignal;
  deliver: (event: unknown, eventId: string | null) => void;
};

function codeOf(failure: unknown): string | undefined {
  const code = (failure as { code?: unknown } | null)?.code;
  return typeof code === "string" ? code : undefined;
}

/** Resolves when `signal` aborts; rejects with its reason. */
function abortedBy(signal: AbortSignal): { promise: Promise<never>; stop: () => void } {
  let stop = () => {};
  const promise = new Promise<never>((_, reject) => {
    const fail = () => reject(signal.reason);
    if (signal.aborted) fail();
    signal.addEventListener("abort", fail, { once: true });
    stop = () => signal.removeEventListener("abort", fail);
  });
  promise.catch(() => undefined);
  return { promise, stop };
}

async function nativeAttempt(attempt: Attempt): Promise<void> {
  const { input, stream, signal } = attempt;
  let finish: (value: void) => void = () => {};
  let failWith: (reason: unknown) => void = () => {};
  const done = new Promise<void>((resolve, reject) => {
    finish = resolve;
    failWith = reject;
  });
  const unlisten = await listenNative("tavro:task-event", (payload) => {
    const message = payload as { requestId?: unknown; event?: unknown; eventId?: unknown };
    if (message?.requestId !== input.requestId) return;
    try {
      attempt.deliver(message.event, typeof message.eventId === "string" ? message.eventId : null);
      if (stream.complete) finish();
    } catch (failure) {
      failWith(failure);
    }
  });
  const aborted = abortedBy(signal);
  try {
    try {
      await invokeNative("start_task", {
        request: input,
        resumeAfter: stream.cursor ?? null,
        expectedOrigin: new URL(attempt.settings.apiUrl).origin,
      });
    } catch (failure) {
      const message = (failure as { message?: unknown } | null)?.message;
      throw new TaskStreamError(
        typeof message === "string" && message !== ""
          ? message
          : "Die Aufgabe konnte nicht gestartet werden.",
        RETRYABLE_START_CODES.includes(codeOf(failure) ?? ""),
        codeOf(failure),
      );
    }
    await Promise.race([done, aborted.promise]);
  } finally {
    aborted.stop();
    unlisten();
  }
}

async function readReply(response: Response): Promise<string> {
  if (response.status === 401)
    return "Deine Anmeldung ist abgelaufen. Melde dich erneut an; deine Frage bleibt erhalten.";
  try {
    const value = (await response.json()) as { message?: unknown; error?: { message?: unknown } };
    if (typeof value?.message === "string") return value.message;
    if (typeof value?.error?.message === "string") return value.error.message;
  } catch {
    // The status says enough.
  }
  return `Cloud-Anfrage fehlgeschlagen (${response.status}).`;
}

async function previewAttempt(attempt: Attempt): Promise<void> {
  const { settings, token, input, stream, signal } = attempt;
  let response: Response;
  try {
    response = await fetch(`${settings.apiUrl.replace(/\/$/, "")}/v1/tasks`, {
      method: "POST",
      headers: {
        "Content-Type": "application/json",
        Accept: "text/event-stream",
        Authorization: `Bearer ${token}`,
        ...(stream.cursor === undefined ? {} : { "Last-Event-ID": stream.cursor }),
      },
      body: JSON.stringify(input),
      signal,
    });
  } catch (failure) {
    if (signal.aborted) throw signal.reason;
    void failure;
    throw new TaskStreamError("Die Cloud-Verbindung wurde unterbrochen.", true);
  }
  if (response.status < 200 || response.status > 299)
    throw new TaskStreamError(await readReply(response));
  if (!(response.headers.get("content-type") ?? "").startsWith("text/event-stream"))
    throw new TaskStreamError("Der Dienst hat keinen Aufgaben-Stream geliefert.");
  if (response.body === null) throw new TaskStreamError("Der Antwort-Stream fehlt.");
  const reader = response.body.getReader();
  const decoder = new TextDecoder("utf-8", { fatal: true });
  const splitter = new SseSplitter();
  let bytes = 0;
  try {
    while (!stream.complete) {
      let chunk: ReadableStreamReadResult<Uint8Array>;
      try {
        chunk = await reader.read();
      } catch {
        if (signal.aborted) throw signal.reason;
        throw new TaskStreamError("Die Antwortverbindung wurde unterbrochen.", true);
      }
      if (chunk.done) throw new TaskStreamError(INTERRUPTED, true);
      bytes += chunk.value.byteLength;
      if (bytes > STREAM_BYTES)
        throw new TaskStreamError("Der Aufgaben-Stream überschreitet das Größenlimit.");
      let text: string;
      try {
        text = decoder.decode(chunk.value, { stream: true });
      } catch {
        throw new TaskStreamError("Der Aufgaben-Stream enthält ungültigen Text.");
      }
      for (const block of splitter.push(text)) {
        attempt.deliver(block.data, block.eventId);
        if (stream.complete) break;
      }
    }
  } finally {
    void reader.cancel().catch(() => undefined);
  }
}

function cancelTask(
  settings: CloudTaskSettings,
  token: string,
  input: TaskInput,
  stream: TaskStream,
) {
  if (isNative) {
    void invokeNative("cancel_task", {
      requestId: input.requestId,
      taskId: stream.taskId ?? null,
    }).catch(() => undefined);
    return;
  }
  if (stream.taskId === undefined) return;
  void fetch(`${settings.apiUrl.replace(/\/$/, "")}/v1/tasks/${stream.taskId}/cancel`, {
    method: "POST",
    headers: { Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
    body: "{}",
    signal: AbortSignal.timeout(CANCEL_TIMEOUT_MS),
  }).catch(() => undefined);
}

function pause(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(done, ms);
    function done() {
      clearTimeout(timer);
      signal.removeEventListener("abort", done);
      resolve();
    }
    signal.addEventListener("abort", done, { once: true });
  });
}

export async function runCloudTask(
  settings: CloudTaskSettings,
  token: string,
  input: TaskInput,
  onEvent: (event: TaskEvent) => void,
  signal: AbortSignal,
): Promise<void> {
  if (signal.aborted) throw abortError();
  const stream = new TaskStream();
  const inner = new AbortController();
  const follow = () => inner.abort(signal.reason ?? abortError());
  signal.addEventListener("abort", follow, { once: true });
  const cancel = () => cancelTask(settings, token, input, stream);
  inner.signal.addEventListener("abort", cancel, { once: true });
  const timer = setTimeout(
    () =>
      inner.abort(
        new TaskStreamError("Die Anfrage hat das Zeitlimit erreicht. Deine Frage bleibt erhalten."),
      ),
    TASK_TIMEOUT_MS,
  );
  const deliver = (event: unknown, eventId: string | null) => {
    const accepted = stream.accept(event, eventId);
    if (accepted !== undefined) onEvent(accepted);
  };
  const run = isNative ? nativeAttempt : previewAttempt;
  try {
    let lastCode: string | undefined;
    let extraTry = false;
    for (let attempt = 1; ; attempt += 1) {
      try {
        await run({ settings, token, input, stream, signal: inner.signal, deliver });
        if (!stream.complete) throw new TaskStreamError(INTERRUPTED, true);
        return;
      } catch (failure) {
        if (inner.signal.aborted) throw inner.signal.reason;
        const code = failure instanceof TaskStreamError ? failure.code : undefined;
        // An older native build may still hold the slot of the run that just lost its
        // connection: one more try after the pause, not counted as an attempt.
        const slotStillHeld = code === "TASK_RUNNING" && lastCode === "NETWORK_ERROR" && !extraTry;
        if (slotStillHeld) {
          extraTry = true;
          attempt -= 1;
        } else if (
          !(failure instanceof TaskStreamError) ||
          !failure.retryable ||
          attempt >= ATTEMPTS
        ) {
          throw failure;
        }
        lastCode = code;
        onEvent({ type: "progress", message: RECONNECTING });
        await pause(PAUSE_MS, inner.signal);
        if (inner.signal.aborted) throw inner.signal.reason;
      }
    }
  } catch (failure) {
    if (!inner.signal.aborted) inner.abort(failure);
    throw failure;
  } finally {
    clearTimeout(timer);
    signal.removeEventListener("abort", follow);
    inner.signal.removeEventListener("abort", cancel);
  }
}
