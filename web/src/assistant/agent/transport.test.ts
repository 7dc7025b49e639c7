import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble, type NativeDouble } from "../../../test/nativeDouble";
import { installLocalAi, type LocalAiDouble } from "../testing/localAiDouble";
import type { TransportRequest } from "./messages";

const selection = {
  provider: "openai",
  model: "gpt-5.5",
  effort: "high",
  label: "OpenAI",
  local: false,
};
const request: TransportRequest = {
  messages: [
    { role: "system", content: "S" },
    { role: "user", content: "Frage" },
  ],
  tools: [
    {
      type: "function",
      function: { name: "echo", description: "d", parameters: { type: "object" } },
    },
  ],
  toolChoice: "auto",
  maxTokens: 24_000,
};

let native: NativeDouble;
let ai: LocalAiDouble;
let transport: typeof import("./transport");

async function flush() {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

/** Starts a turn and waits until the native side has it. */
async function startTurn(options: { local?: boolean; signal?: AbortSignal } = {}) {
  const texts: string[] = [];
  const turn = transport.localAiTransport({ ...selection, local: options.local ?? false })(
    request,
    (text) => texts.push(text),
    options.signal ?? new AbortController().signal,
  );
  turn.catch(() => {});
  // Microtasks only: the timers may be fake, and waiting on them would move the clock.
  for (let i = 0; i < 50 && ai.starts.length === 0; i += 1) await Promise.resolve();
  expect(ai.starts).toHaveLength(1);
  return { turn, texts };
}

beforeEach(async () => {
  native = installNativeDouble({ window: "workspace" });
  ai = installLocalAi(native);
  vi.resetModules();
  transport = await import("./transport");
  // The fresh module graph has its own language state.
  (await import("../../i18n/language")).setLanguage("de");
});

afterEach(() => {
  vi.useRealTimers();
});

describe("localAiTransport", () => {
  it("subscribes before it starts the turn and sends the turn's arguments", async () => {
    native.handle("start_local_ai", (args) => {
      // The listener must already be in place when the turn starts.
      expect(native.listenerCount("tavro:local-ai")).toBe(1);
      ai.starts.push(args);
      return null;
    });
    await startTurn();
    const order = native.calls.map((call) => call.command);
    expect(order.indexOf("plugin:event|listen")).toBeLessThan(order.indexOf("start_local_ai"));
    expect(ai.starts[0]).toEqual({
      requestId: expect.stringMatching(
        /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
      ),
      messages: request.messages,
      tools: request.tools,
      provider: "openai",
      model: "gpt-5.5",
      effort: "high",
      maxTokens: 24_000,
      toolChoice: "auto",
    });
  });

  it("collects its own text, ignores other turns and late events, and settles on done", async () => {
    const { turn, texts } = await startTurn();
    ai.emit({ kind: "text", text: "Hal" });
    ai.emit({ kind: "text", text: "fremd" }, "00000000-0000-4000-8000-000000000000");
    ai.emit({ kind: "text", text: "lo" });
    const toolCalls = [
      {
        id: "c1",
        type: "function",
        function: { name: "echo", arguments: "{}" },
        extra_content: { k: 1 },
      },
    ];
    ai.emit({ kind: "done", turn: { toolCalls, reasoning: "r", finishReason: "tool_calls" } });
    ai.emit({ kind: "text", text: "zu spät" });

    await expect(turn).resolves.toEqual({
      text: "Hallo",
      toolCalls,
      reasoning: "r",
      finishReason: "tool_calls",
    });
    expect(texts).toEqual(["Hal", "lo"]);
    expect(native.listenerCount("tavro:local-ai")).toBe(0);
    expect(ai.cancels).toEqual([]);
  });

  it("ends as a cancelled run when the native side stops the turn, as at the program's end", async () => {
    const { turn, texts } = await startTurn();
    const requestId = ai.lastRequestId();
    ai.emit({ kind: "text", text: "Bis hier" }, requestId);
    ai.emit({ kind: "cancelled", code: "AI_CANCELLED", message: "Abgebrochen." }, requestId);
    await expect(turn).rejects.toMatchObject({ name: "AbortError" });
    expect(texts).toEqual(["Bis hier"]);
  });

  it("cancels the native turn once when the student stops it, and ignores what still arrives", async () => {
    const controller = new AbortController();
    const { turn, texts } = await startTurn({ signal: controller.signal });
    const requestId = ai.lastRequestId();
    controller.abort();
    await expect(turn).rejects.toMatchObject({ name: "AbortError" });
    ai.emit({ kind: "text", text: "noch was" }, requestId);
    ai.emit({ kind: "cancelled", code: "AI_CANCELLED", message: "Abgebrochen." }, requestId);
    await flush();
    expect(ai.cancels).toEqual([requestId]);
    expect(texts).toEqual([]);
  });

  it.each([
    ["remote", false, 600_000],
    ["local", true, 900_000],
  ])(
    "gives up a %s turn after its time and cancels it natively too",
    async (_kind, local, limit) => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const { turn } = await startTurn({ local });
      const requestId = ai.lastRequestId();
      await vi.advanceTimersByTimeAsync(limit - 1);
      expect(ai.cancels).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
      await expect(turn).rejects.toThrow(
        "Die KI hat zu lange gebraucht. Deine Aufgabe bleibt erhalten – versuch es noch einmal.",
      );
      await flush();
      expect(ai.cancels).toEqual([requestId]);
    },
  );

  it("cancels a turn stopped while its start is still pending once the start is accepted", async () => {
    let accept: (value: null) => void = () => {};
    native.handle("start_local_ai", (args) => {
      ai.starts.push(args);
      return new Promise((resolve) => (accept = resolve));
    });
    const controller = new AbortController();
    const { turn } = await startTurn({ signal: controller.signal });
    controller.abort();
    await expect(turn).rejects.toMatchObject({ name: "AbortError" });
    expect(ai.cancels).toEqual([]);
    accept(null);
    await flush();
    expect(ai.cancels).toEqual([ai.lastRequestId()]);
  });

  it.each([
    [
      "a provider error",
      { kind: "error", code: "AI_RATE_LIMITED", message: "Limit." },
      "Das Limit bei OpenAI ist gerade erreicht. Warte kurz und versuch es noch einmal.",
    ],
    [
      "an unknown code",
      { kind: "error", code: "AI_SOMETHING", message: "Etwas Neues." },
      "Etwas Neues.",
    ],
    [
      "a malformed end of turn",
      { kind: "done", turn: { toolCalls: [{ id: 1 }] } },
      "Die KI hat eine ungültige Antwort geliefert. Versuch es noch einmal.",
    ],
  ] as const)("fails with the student's text for %s", async (_case, event, message) => {
    const { turn } = await startTurn();
    ai.emit(event as never);
    await expect(turn).rejects.toThrow(message);
  });

  it("fails with the refusal's text when the turn cannot start, without cancelling", async () => {
    native.fail("start_local_ai", {
      code: "TASK_RUNNING",
      message: "Tavro arbeitet schon an einer Aufgabe.",
    });
    const turn = transport.localAiTransport(selection)(
      request,
      () => {},
      new AbortController().signal,
    );
    await expect(turn).rejects.toThrow(
      "Tavro arbeitet schon an einer Aufgabe. Warte kurz oder brich sie ab.",
    );
    expect(ai.cancels).toEqual([]);
    expect(native.listenerCount("tavro:local-ai")).toBe(0);
  });

  it("never starts a turn that was stopped before it began", async () => {
    const controller = new AbortController();
    controller.abort();
    const turn = transport.localAiTransport(selection)(request, () => {}, controller.signal);
    await expect(turn).rejects.toMatchObject({ name: "AbortError" });
    await flush();
    expect(ai.starts).toEqual([]);
  });
});
