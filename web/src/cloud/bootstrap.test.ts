import { describe, expect, it, vi } from "vitest";
import { setLanguage } from "../i18n/language";
import { readBootstrap } from "./bootstrap";

setLanguage("en");

const CONFIG = {
  version: 1,
  auth: false,
  ai: false,
  research: false,
  limits: {
    fileBytes: 1,
    requestBytes: 1,
    contexts: 1,
    contextCharacters: 1,
    outputTokens: 1,
    timeoutMs: 1,
  },
  login: null,
};

const reply = (body: BodyInit | null, init: ResponseInit = {}) =>
  new Response(body, { headers: { "content-type": "application/json" }, ...init });

describe("readBootstrap", () => {
  it("reads the configuration of the typed address's origin", async () => {
    const fetch = vi.fn(async () => reply(JSON.stringify(CONFIG)));
    vi.stubGlobal("fetch", fetch);
    await expect(readBootstrap(" https://API.tavro.app/ ")).resolves.toEqual({
      apiUrl: "https://api.tavro.app",
      config: CONFIG,
    });
    expect(fetch).toHaveBeenCalledWith(
      "https://api.tavro.app/v1/config",
      expect.objectContaining({ redirect: "error", credentials: "omit", cache: "no-store" }),
    );
  });

  it.each([
    [
      "a failing status",
      reply("{}", { status: 502 }),
      "Couldn't connect to the endpoint (502). Your current connection stays as it is.",
    ],
    [
      "a problem report",
      reply("{}", { headers: { "content-type": "application/problem+json" } }),
      "The endpoint didn't return a public Tavro configuration.",
    ],
    [
      "a stated size over 32 KiB",
      reply("{}", { headers: { "content-type": "application/json", "content-length": "40000" } }),
      "The endpoint configuration is missing or larger than allowed.",
    ],
    [
      "a body over 32 KiB",
      reply(" ".repeat(32_769)),
      "The endpoint configuration is larger than allowed.",
    ],
    [
      "invalid UTF-8",
      reply(new Uint8Array([0x7b, 0xff, 0x7d])),
      "The endpoint didn't return a valid public Tavro configuration.",
    ],
    ["not JSON", reply("<html>"), "The endpoint didn't return a valid public Tavro configuration."],
    [
      "an inconsistent configuration",
      reply(JSON.stringify({ ...CONFIG, ai: true })),
      "The endpoint didn't return a valid public Tavro configuration. Check the server setup – private keys are never accepted.",
    ],
  ])("refuses %s", async (_name, response, message) => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => response),
    );
    await expect(readBootstrap("https://api.tavro.app")).rejects.toThrow(message);
  });

  it("gives up after 15 s", async () => {
    vi.useFakeTimers();
    try {
      vi.stubGlobal(
        "fetch",
        vi.fn(() => new Promise<Response>(() => undefined)),
      );
      const read = readBootstrap("https://api.tavro.app");
      const outcome = expect(read).rejects.toThrow(
        "The endpoint didn't confirm the connection in time.",
      );
      await vi.advanceTimersByTimeAsync(15_000);
      await outcome;
    } finally {
      vi.useRealTimers();
    }
  });
});
