// The cloud task client against a scripted native side: `start_task` and the
// `tavro:task-event` stream it starts, with fake timers for the pause between attempts.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble, type NativeDouble } from "../../../test/nativeDouble";
import type * as Module from "./runCloudTask";
import type { TaskEvent, TaskInput } from "./taskSchemas";

const TASK = "3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c";
const SETTINGS = { apiUrl: "https://api.tavro.app", supabaseUrl: "https://login.tavro.app" };
const INPUT: TaskInput = {
  requestId: "0e1d2c3b-4a59-4687-9a6b-5c4d3e2f1a0b",
  prompt: "Was ist Osmose?",
  context: [],
  research: false,
};

let native: NativeDouble;
let client: typeof Module;

beforeEach(async () => {
  vi.useFakeTimers();
  native = installNativeDouble({ window: "workspace" });
  vi.resetModules();
  native.handle("cancel_task", () => null);
  client = await import("./runCloudTask");
});

afterEach(() => {
  vi.useRealTimers();
});

const emit = (event: unknown, sequence: number | null, requestId = INPUT.requestId) =>
  native.emit("tavro:task-event", {
    requestId,
    event,
    eventId: sequence === null ? null : `${TASK}:${sequence}`,
    sequence,
  });

/** Event number n of the task: start first, then text pieces "t2", "t3", …, done last. */
const eventAt = (n: number, last: number) =>
  n === 1
    ? { type: "start", taskId: TASK }
    : n === last
      ? { type: "done", taskId: TASK }
      : { type: "text", text: `t${n} ` };

function start(events: TaskEvent[]) {
  const controller = new AbortController();
  const done = client.runCloudTask(
    SETTINGS,
    "token",
    INPUT,
    (event) => events.push(event),
    controller.signal,
  );
  done.catch(() => undefined);
  return { done, controller };
}

describe("runCloudTask", () => {
  it("resumes after a lost connection with the cursor and drops the repeated events", async () => {
    const LAST = 23;
    native.handle("start_task", (args) => {
      const resume = args.resumeAfter as string | null;
      queueMicrotask(() => {
        if (resume === null) {
          for (let n = 1; n <= 20; n += 1) emit(eventAt(n, LAST), n);
          emit({ type: "error", code: "NETWORK_ERROR", message: "Verbindung weg" }, null);
        } else {
          for (let n = 19; n <= LAST; n += 1) emit(eventAt(n, LAST), n);
        }
      });
      return null;
    });
    const events: TaskEvent[] = [];
    const { done } = start(events);
    await vi.advanceTimersByTimeAsync(200);
    expect(native.callsOf("start_task")).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(100);
    await done;

    expect(native.callsOf("start_task").map((call) => call.args.resumeAfter)).toEqual([
      null,
      `${TASK}:20`,
    ]);
    expect(native.callsOf("start_task")[0]!.args.expectedOrigin).toBe("https://api.tavro.app");
    const texts = events.flatMap((event) => (event.type === "text" ? [event.text] : []));
    expect(texts).toEqual(Array.from({ length: 21 }, (_, i) => `t${i + 2} `));
    expect(events).toContainEqual({
      type: "progress",
      message: "Verbindung wird zur selben Aufgabe wiederhergestellt …",
    });
    expect(native.callsOf("cancel_task")).toHaveLength(0);
  });

  it("ends with the third of three retryable failures and cancels the task", async () => {
    native.fail("start_task", { code: "NETWORK_ERROR", message: "weg 1" });
    native.fail("start_task", { code: "STREAM_INCOMPLETE", message: "weg 2" });
    native.fail("start_task", { code: "NETWORK_ERROR", message: "weg 3" });
    const { done } = start([]);
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(done).rejects.toMatchObject({ message: "weg 3", retryable: true });
    expect(native.callsOf("start_task")).toHaveLength(3);
    expect(native.callsOf("cancel_task")).toHaveLength(1);
  });

  it("ends at once on a failure that is not retryable", async () => {
    native.fail("start_task", { code: "AUTH_REQUIRED", message: "Bitte anmelden." });
    const { done } = start([]);
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(done).rejects.toMatchObject({ message: "Bitte anmelden.", retryable: false });
    expect(native.callsOf("start_task")).toHaveLength(1);
  });

  it("tries once more when the native side still holds the slot after a lost connection", async () => {
    let call = 0;
    native.handle("start_task", () => {
      call += 1;
      if (call === 2) throw { code: "TASK_RUNNING", message: "Es laufen bereits Aufgaben." };
      queueMicrotask(() => {
        if (call === 1) {
          emit(eventAt(1, 3), 1);
          emit({ type: "error", code: "NETWORK_ERROR", message: "weg" }, null);
        } else {
          emit(eventAt(2, 3), 2);
          emit(eventAt(3, 3), 3);
        }
      });
      return null;
    });
    const { done } = start([]);
    await vi.advanceTimersByTimeAsync(1_000);
    await expect(done).resolves.toBeUndefined();
    expect(native.callsOf("start_task").map((c) => c.args.resumeAfter)).toEqual([
      null,
      `${TASK}:1`,
      `${TASK}:1`,
    ]);
  });

  it("cancels with a null task id when stopped before the start event", async () => {
    native.handle("start_task", () => null);
    const { done, controller } = start([]);
    await vi.advanceTimersByTimeAsync(50);
    controller.abort();
    await expect(done).rejects.toMatchObject({ name: "AbortError" });
    expect(native.callsOf("cancel_task").map((c) => c.args)).toEqual([
      { requestId: INPUT.requestId, taskId: null },
    ]);
  });

  it("ignores the events of other requests and times out after 180 s", async () => {
    native.handle("start_task", () => {
      queueMicrotask(() => emit(eventAt(1, 3), 1, "99999999-9999-4999-8999-999999999999"));
      return null;
    });
    const events: TaskEvent[] = [];
    const { done } = start(events);
    await vi.advanceTimersByTimeAsync(180_000);
    await expect(done).rejects.toThrow("Die Anfrage hat das Zeitlimit erreicht.");
    expect(events).toEqual([]);
    expect(native.callsOf("cancel_task")).toHaveLength(1);
  });
});
