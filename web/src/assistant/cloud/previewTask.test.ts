// The cloud task in the browser preview: the page posts the task itself and reads the event
// stream, resuming with Last-Event-ID after a broken connection.
import { describe, expect, it, vi } from "vitest";
import { runCloudTask } from "./runCloudTask";
import type { TaskEvent } from "./taskSchemas";

const TASK = "3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c";
const INPUT = {
  requestId: "0e1d2c3b-4a59-4687-9a6b-5c4d3e2f1a0b",
  prompt: "Was ist Osmose?",
  context: [],
  research: false,
};
const block = (n: number, event: unknown) =>
  `id: ${TASK}:${n}\r\ndata: ${JSON.stringify(event)}\r\n\r\n`;
const EVENTS = [
  { type: "start", taskId: TASK },
  { type: "text", text: "Osmose ist " },
  { type: "text", text: "Diffusion." },
  { type: "done", taskId: TASK },
];

/** The parts one read at a time, then the end, or a broken connection. */
function stream(parts: string[], breakAtEnd: boolean): ReadableStream<Uint8Array> {
  const encoder = new TextEncoder();
  const queue = [...parts];
  return new ReadableStream({
    pull(controller) {
      const next = queue.shift();
      if (next !== undefined) controller.enqueue(encoder.encode(next));
      else if (breakAtEnd) controller.error(new TypeError("network"));
      else controller.close();
    },
  });
}

describe("runCloudTask in the preview", () => {
  it("resumes after a broken stream with Last-Event-ID and shows every text once", async () => {
    const fetch = vi.fn(async (_url: string, init: RequestInit) => {
      const resume = new Headers(init.headers).get("last-event-id");
      const parts =
        resume === null
          ? [block(1, EVENTS[0]), block(2, EVENTS[1]).slice(0, 20), block(2, EVENTS[1]).slice(20)]
          : [block(2, EVENTS[1]), block(3, EVENTS[2]), block(4, EVENTS[3])];
      return new Response(stream(parts, resume === null), {
        headers: { "content-type": "text/event-stream; charset=utf-8" },
      });
    });
    vi.stubGlobal("fetch", fetch);
    const events: TaskEvent[] = [];
    await runCloudTask(
      { apiUrl: "https://api.tavro.app/", supabaseUrl: "" },
      "token",
      INPUT,
      (event) => events.push(event),
      new AbortController().signal,
    );
    const texts = events.flatMap((event) => (event.type === "text" ? [event.text] : []));
    expect(texts.join("")).toBe("Osmose ist Diffusion.");
    expect(fetch).toHaveBeenCalledTimes(2);
    const [url, first] = fetch.mock.calls[0]!;
    expect(url).toBe("https://api.tavro.app/v1/tasks");
    expect(Object.fromEntries(new Headers(first.headers))).toEqual({
      accept: "text/event-stream",
      authorization: "Bearer token",
      "content-type": "application/json",
    });
    expect(new Headers(fetch.mock.calls[1]![1].headers).get("last-event-id")).toBe(`${TASK}:2`);
  });

  it.each([
    [401, {}, "Deine Anmeldung ist abgelaufen. Melde dich erneut an; deine Frage bleibt erhalten."],
    [429, { message: "Kontingent erreicht." }, "Kontingent erreicht."],
    [500, { error: { message: "Kaputt." } }, "Kaputt."],
    [502, "x", "Cloud-Anfrage fehlgeschlagen (502)."],
  ])("ends at once on status %s", async (status, body, message) => {
    const fetch = vi.fn(async () => new Response(JSON.stringify(body), { status }));
    vi.stubGlobal("fetch", fetch);
    await expect(
      runCloudTask(
        { apiUrl: "https://api.tavro.app", supabaseUrl: "" },
        "token",
        INPUT,
        () => undefined,
        new AbortController().signal,
      ),
    ).rejects.toThrow(message);
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
