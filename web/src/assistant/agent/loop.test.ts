import { beforeEach, describe, expect, it } from "vitest";
import { setLanguage } from "../../i18n/language";
import type { AgentTool } from "../tools/types";
import { trimHistory } from "./history";
import { runAgentLoop, type AgentLoopEvent } from "./loop";
import type {
  AgentMessage,
  AgentTransport,
  ToolCall,
  TransportReply,
  TransportRequest,
} from "./messages";

const call = (id: string, name: string, args = "{}"): ToolCall => ({
  id,
  type: "function",
  function: { name, arguments: args },
});

/** A transport that answers from a script and keeps a copy of every request. */
function scripted(
  answer: (request: TransportRequest, turn: number) => TransportReply & { stream?: string[] },
) {
  const requests: TransportRequest[] = [];
  const transport: AgentTransport = async (request, onText) => {
    requests.push(structuredClone(request));
    const reply = answer(request, requests.length - 1);
    for (const piece of reply.stream ?? []) onText(piece);
    return {
      text: reply.text,
      toolCalls: reply.toolCalls,
      reasoning: reply.reasoning,
      finishReason: reply.finishReason,
      ...(reply.interrupted === undefined ? {} : { interrupted: reply.interrupted }),
    };
  };
  return { transport, requests };
}

const echo: AgentTool = {
  name: "echo",
  description: "Gibt den Text zurück.",
  parameters: { type: "object", properties: { text: { type: "string" } } },
  label: (args) => `Echo ${String(args.text ?? "")}`,
  run: (args) => String(args.text ?? ""),
};

function options(
  transport: AgentTransport,
  extra: Partial<Parameters<typeof runAgentLoop>[0]> = {},
) {
  const events: AgentLoopEvent[] = [];
  return {
    events,
    options: {
      transport,
      tools: [echo],
      onEvent: (event: AgentLoopEvent) => events.push(event),
      signal: new AbortController().signal,
      system: "System",
      input: "Frage",
      ...extra,
    },
  };
}

beforeEach(() => setLanguage("de"));

describe("runAgentLoop", () => {
  it("forces a final answer without tools on the tenth turn", async () => {
    const { transport, requests } = scripted((request, turn) =>
      request.toolChoice === "none"
        ? { text: "Fertig.", toolCalls: [call("late", "echo")] }
        : { text: "", toolCalls: [call(`c${turn}`, "echo", '{"text":"x"}')] },
    );
    const { options: loop } = options(transport);
    const result = await runAgentLoop(loop);

    expect(result).toEqual({
      text: "Fertig.",
      incomplete: false,
      turns: 10,
      toolCalls: 9,
      tools: Array(9).fill("echo"),
    });
    expect(requests.map((request) => request.toolChoice)).toEqual([
      ...Array(9).fill("auto"),
      "none",
    ]);
    const last = requests[9]!;
    expect(last.tools).toHaveLength(1);
    expect(last.messages.at(-1)).toEqual({
      role: "user",
      content:
        "Du hast genug Informationen gesammelt. Rufe keine Werkzeuge mehr auf und schreibe jetzt deine vollständige, fertige Antwort.",
    });
    expect(last.maxTokens).toBe(24_000);
  });

  it("runs only the first six of seven calls and sends only those back", async () => {
    const calls = Array.from({ length: 7 }, (_, i) =>
      call(`c${i}`, "echo", JSON.stringify({ text: `t${i}` })),
    );
    const { transport, requests } = scripted((_request, turn) =>
      turn === 0 ? { text: "", toolCalls: calls } : { text: "Antwort", toolCalls: [] },
    );
    const { options: loop, events } = options(transport);
    const result = await runAgentLoop(loop);

    expect(result.toolCalls).toBe(6);
    const sent = requests[1]!.messages;
    const assistant = sent.find((message) => message.role === "assistant")!;
    expect(assistant.tool_calls?.map((c) => c.id)).toEqual(["c0", "c1", "c2", "c3", "c4", "c5"]);
    expect(
      sent.filter((message) => message.role === "tool").map((m) => [m.tool_call_id, m.content]),
    ).toEqual(Array.from({ length: 6 }, (_, i) => [`c${i}`, `t${i}`]));
    expect(events.filter((event) => event.type === "activity")).toHaveLength(6);
  });

  it("turns every kind of tool misuse into a result the model can read", async () => {
    const failing: AgentTool = {
      ...echo,
      name: "fails",
      label: () => {
        throw new Error("no label");
      },
      run: () => {
        throw new Error("Spalte fehlt");
      },
    };
    const long: AgentTool = { ...echo, name: "long", run: () => "x".repeat(20_000) };
    const blank: AgentTool = { ...echo, name: "blank", run: () => "" };
    const { transport, requests } = scripted((_request, turn) =>
      turn === 0
        ? {
            text: "",
            toolCalls: [
              call("a", "echo", "[1,2]"),
              call("b", "echo", "{kaputt"),
              call("c", "nope"),
              call("d", "fails"),
              call("e", "long"),
              call("f", "blank", ""),
            ],
          }
        : { text: "ok", toolCalls: [] },
    );
    const { options: loop, events } = options(transport, {
      tools: [echo, failing, long, blank],
      budget: { history: 1_000_000, toolResult: 6_000 },
    });
    const result = await runAgentLoop(loop);

    const results = requests[1]!.messages.filter((m) => m.role === "tool").map((m) => m.content);
    expect(results).toEqual([
      "Fehler: Die Argumente waren kein gültiges JSON-Objekt.",
      "Fehler: Die Argumente waren kein gültiges JSON-Objekt.",
      "Fehler: Das Werkzeug „nope“ gibt es nicht. Verfügbar: echo, fails, long, blank.",
      "Fehler: Spalte fehlt",
      "x".repeat(6_000),
      "(leer)",
    ]);
    expect(result.tools).toEqual(["echo", "echo", "nope", "fails", "long", "blank"]);
    expect(events).toContainEqual({ type: "activity", tool: "fails", label: "Arbeitet …" });
  });

  it("continues a cut-off answer twice and joins the pieces", async () => {
    const { transport, requests } = scripted((_request, turn) => ({
      text: `Teil ${turn + 1} `,
      toolCalls: [],
      finishReason: "length",
      reasoning: turn === 0 ? "gedacht" : "",
    }));
    const { options: loop } = options(transport);
    const result = await runAgentLoop(loop);

    expect(result.text).toBe("Teil 1 Teil 2 Teil 3 ");
    expect(result.turns).toBe(3);
    expect(requests.map((request) => request.toolChoice)).toEqual(["auto", "none", "none"]);
    expect(requests[1]!.messages.slice(-2)).toEqual([
      { role: "assistant", content: "Teil 1 ", reasoning_content: "gedacht" },
      {
        role: "user",
        content:
          "Deine Antwort wurde abgeschnitten. Schreibe exakt an der Stelle weiter, an der sie endet – ohne Wiederholung, ohne Einleitung.",
      },
    ]);
  });

  const CUT = { finishReason: "length", interrupted: true };
  const LIMIT = { finishReason: "length" };
  const STOP = { finishReason: "stop" };
  it.each([
    ["every piece cut by the connection", [CUT, CUT, CUT], true],
    ["the token limit reached every time", [LIMIT, LIMIT, LIMIT], false],
    ["the last piece cut after the limit", [LIMIT, LIMIT, CUT], true],
    ["a cut answer finished by a continuation", [CUT, CUT, STOP], false],
  ])(
    "marks the answer incomplete only when still cut at the end: %s",
    async (_case, ends, incomplete) => {
      const { transport } = scripted((_request, turn) => ({
        text: `Teil ${turn + 1} `,
        toolCalls: [],
        ...ends[turn]!,
      }));
      const result = await runAgentLoop(options(transport).options);
      expect(result.text).toBe("Teil 1 Teil 2 Teil 3 ");
      expect(result.incomplete).toBe(incomplete);
    },
  );

  it("fails when the final answer is blank", async () => {
    const { transport } = scripted(() => ({ text: "  ", toolCalls: [], finishReason: "length" }));
    await expect(runAgentLoop(options(transport).options)).rejects.toThrow(
      "Die KI hat kein Ergebnis geliefert. Versuch es noch einmal.",
    );
  });

  it("tells the view to discard text streamed in a tool-calling turn", async () => {
    const { transport } = scripted((_request, turn) =>
      turn === 0
        ? {
            text: "Ich schaue nach",
            stream: ["Ich schaue ", "nach"],
            toolCalls: [call("a", "echo")],
          }
        : { text: "Antwort", stream: ["Antwort"], toolCalls: [] },
    );
    const { options: loop, events } = options(transport);
    await runAgentLoop(loop);
    expect(events.map((event) => event.type)).toEqual([
      "turn",
      "text",
      "text",
      "reset",
      "activity",
      "turn",
      "text",
    ]);
  });

  it("sends history and images, and no tools when there are none", async () => {
    const { transport, requests } = scripted(() => ({ text: "Hallo!", toolCalls: [] }));
    const history: AgentMessage[] = [{ role: "assistant", content: "Früher" }];
    const images = [{ mime: "image/png", data: "iVBORw0KGgoAAAANSUhEUg==" }];
    await runAgentLoop(options(transport, { tools: [], history, images, maxTurns: 0 }).options);
    expect(requests[0]).toEqual({
      messages: [
        { role: "system", content: "System" },
        { role: "assistant", content: "Früher" },
        { role: "user", content: "Frage", images },
      ],
      maxTokens: 24_000,
    });
  });

  it("stops with an abort error when the signal fires, also inside a tool", async () => {
    const controller = new AbortController();
    const stopper: AgentTool = {
      ...echo,
      name: "stop",
      run: () => {
        controller.abort();
        throw new Error("unterbrochen");
      },
    };
    const { transport, requests } = scripted(() => ({ text: "", toolCalls: [call("a", "stop")] }));
    const loop = options(transport, { tools: [stopper], signal: controller.signal }).options;
    await expect(runAgentLoop(loop)).rejects.toMatchObject({ name: "AbortError" });
    expect(requests).toHaveLength(1);
  });
});

describe("trimHistory", () => {
  it("drops reasoning first, then shortens early long tool results until within budget", () => {
    const messages: AgentMessage[] = [
      { role: "system", content: "S" },
      {
        role: "assistant",
        content: "",
        reasoning_content: "r".repeat(300),
        tool_calls: [call("a", "echo")],
      },
      { role: "tool", tool_call_id: "a", content: "a".repeat(1_000) },
      { role: "tool", tool_call_id: "b", content: "b".repeat(1_000) },
      { role: "tool", tool_call_id: "c", content: "c".repeat(1_000) },
    ];
    trimHistory(messages, 2_700);
    expect(messages[1]!.reasoning_content).toBeUndefined();
    expect(messages[2]!.content).toBe(`${"a".repeat(500)}\n[… gekürzt – bei Bedarf erneut lesen]`);
    // The budget is met after the first shortening; later results stay whole.
    expect(messages[3]!.content).toBe("b".repeat(1_000));

    trimHistory(messages, 10);
    expect(messages[3]!.content.startsWith(`${"b".repeat(500)}\n[…`)).toBe(true);
    // The last message is never shortened.
    expect(messages[4]!.content).toBe("c".repeat(1_000));
  });

  it("leaves a list within budget untouched", () => {
    const messages: AgentMessage[] = [
      { role: "assistant", content: "x", reasoning_content: "why" },
    ];
    trimHistory(messages, 100);
    expect(messages[0]!.reasoning_content).toBe("why");
  });
});
