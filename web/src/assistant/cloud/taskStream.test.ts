import { describe, expect, it } from "vitest";
import { parseBlock, SseSplitter } from "./sse";
import { TaskStreamError } from "./taskSchemas";
import { TaskStream } from "./taskStream";

const TASK = "3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c";
const OTHER = "7c6b5a49-3827-4e16-9f05-a4b3c2d1e0f9";
const id = (n: number, task = TASK) => `${task}:${n}`;
const text = (value: string) => ({ type: "text", text: value });

type Step = [event: unknown, eventId: string | null];

function run(steps: Step[]): { shown: unknown[]; stream: TaskStream } {
  const stream = new TaskStream();
  const shown: unknown[] = [];
  for (const [event, eventId] of steps) {
    const accepted = stream.accept(event, eventId);
    if (accepted !== undefined) shown.push(accepted);
  }
  return { shown, stream };
}

describe("TaskStream accept", () => {
  it("passes events in order, drops exact repeats and completes on done", () => {
    const { shown, stream } = run([
      [{ type: "start", taskId: TASK.toUpperCase() }, id(1).toUpperCase()],
      [text("a"), id(2)],
      [text("a"), id(2)],
      [{ type: "start", taskId: TASK.toUpperCase() }, id(1)],
      [text("b"), id(3)],
      [{ type: "done", taskId: TASK }, id(4)],
    ]);
    expect(shown.map((event) => (event as { type: string }).type)).toEqual([
      "start",
      "text",
      "text",
      "done",
    ]);
    expect(stream).toMatchObject({ complete: true, cursor: id(4), taskId: TASK, sequence: 4 });
  });

  it.each<[string, Step[], string, boolean]>([
    [
      "a repeat that changed",
      [
        [text("a"), id(1)],
        [text("b"), id(1)],
      ],
      "A repeated task event changed its content.",
      false,
    ],
    [
      "a gap",
      [
        [text("a"), id(1)],
        [text("c"), id(3)],
      ],
      "Events are missing from the task stream.",
      false,
    ],
    [
      "an event after done",
      [
        [{ type: "done", taskId: TASK }, id(1)],
        [text("x"), id(2)],
      ],
      "More task content arrived after the task had finished.",
      false,
    ],
    [
      "a done of another task",
      [[{ type: "done", taskId: OTHER }, id(1)]],
      "The task ID in the stream is inconsistent.",
      false,
    ],
    [
      "a cursor of another task",
      [
        [text("a"), id(1)],
        [text("b"), id(2, OTHER)],
      ],
      "The event cursor belongs to a different task.",
      false,
    ],
    [
      "an unknown member",
      [[{ type: "text", text: "a", extra: 1 }, id(1)]],
      "The task stream contains invalid content.",
      false,
    ],
    [
      "a sequence of 0",
      [[text("a"), id(0)]],
      "The task stream contains an invalid event ID.",
      false,
    ],
    [
      "a sequence of 2,050",
      [[text("a"), id(2_050)]],
      "The task stream contains an invalid event ID.",
      false,
    ],
    ["no identifier", [[text("a"), null]], "The task stream is missing an event ID.", false],
    [
      "a lost connection",
      [[{ type: "error", code: "NETWORK_ERROR", message: "weg" }, null]],
      "weg",
      true,
    ],
    [
      "a service error",
      [[{ type: "error", code: "LIMIT_REACHED", message: "voll" }, null]],
      "voll",
      false,
    ],
  ])("refuses %s", (_name, steps, message, retryable) => {
    let failure: unknown;
    try {
      run(steps);
    } catch (caught) {
      failure = caught;
    }
    expect(failure).toBeInstanceOf(TaskStreamError);
    expect((failure as TaskStreamError).message).toBe(message);
    expect((failure as TaskStreamError).retryable).toBe(retryable);
  });

  it("counts the output limit over all text events", () => {
    const half = "x".repeat(100_000);
    expect(() =>
      run([
        [text(half), id(1)],
        [text(half), id(2)],
      ]),
    ).not.toThrow();
    expect(() =>
      run([
        [text(half), id(1)],
        [text(half), id(2)],
        [text("y"), id(3)],
      ]),
    ).toThrow("The task stream exceeds the output limit.");
  });
});

describe("server-sent events", () => {
  it("splits blocks across chunks and line-break styles", () => {
    const splitter = new SseSplitter();
    expect(splitter.push('id: a:1\r\ndata: {"x":')).toEqual([]);
    expect(splitter.push("1}\r\n\r\n: comment\n\nid: a:2\ndata:  [1,\ndata: 2]\n\n")).toEqual([
      { eventId: "a:1", data: { x: 1 } },
      { eventId: "a:2", data: [1, 2] },
    ]);
  });

  it("refuses two identifiers, bad JSON and an oversized block", () => {
    expect(() => parseBlock("id: a\nid: b\ndata: {}")).toThrow("more than one event ID");
    expect(() => parseBlock("data: {")).toThrow("invalid JSON");
    expect(() => new SseSplitter().push(`data: "${"x".repeat(262_145)}`)).toThrow("size limit");
  });
});
