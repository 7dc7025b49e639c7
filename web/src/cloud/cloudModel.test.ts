// @vitest-environment jsdom
import { describe, expect, it, vi } from "vitest";
import { defaultSettings, type Settings } from "../settings/settings";
import type { WorkspaceSession } from "../workspace/session";
import { CloudModel } from "./cloudModel";

function fakeSession(settings: Settings) {
  const listeners = new Set<() => void>();
  const fake = {
    state: { settings },
    snapshot: () => ({ loaded: true }),
    subscribe: (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    change(next: Partial<Settings>) {
      fake.state = { settings: { ...fake.state.settings, ...next } };
      for (const listener of listeners) listener();
    },
  };
  return fake;
}

describe("capability flags", () => {
  it("drops the answer for an address that is no longer configured", async () => {
    const answers = new Map<string, (value: Response) => void>();
    vi.stubGlobal(
      "fetch",
      vi.fn(
        (url: string) =>
          new Promise<Response>((resolve) => answers.set(new URL(url).origin, resolve)),
      ),
    );
    const session = fakeSession({ ...defaultSettings(), apiUrl: "https://old.tavro.app" });
    const errors: unknown[] = [];
    const model = new CloudModel({
      session: session as unknown as WorkspaceSession,
      online: () => true,
      showError: (failure) => errors.push(failure),
      showNotice: () => undefined,
    });
    const stop = model.start();
    session.change({ apiUrl: "https://new.tavro.app" });
    const flags = (value: unknown) =>
      new Response(JSON.stringify(value), { headers: { "content-type": "application/json" } });

    answers.get("https://new.tavro.app")!(flags({ capabilities: { auth: true, ai: true } }));
    await vi.waitFor(() => expect(model.capabilities.ai).toBe(true));
    answers.get("https://old.tavro.app")!(flags({ auth: false, ai: false, research: true }));
    await new Promise((resolve) => setTimeout(resolve, 10));
    expect(model.capabilities).toEqual({ auth: true, ai: true, research: false });

    session.change({ apiUrl: "" });
    expect(model.capabilities).toEqual({ auth: false, ai: false, research: false });
    expect(model.taskToken()).toBeUndefined();
    expect(errors).toEqual([]);
    stop();
  });

  it("reports a failing configuration read", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("{}", { status: 503 })),
    );
    const session = fakeSession({ ...defaultSettings(), apiUrl: "https://api.tavro.app" });
    const errors: unknown[] = [];
    const model = new CloudModel({
      session: session as unknown as WorkspaceSession,
      online: () => true,
      showError: (failure) => errors.push(failure),
      showNotice: () => undefined,
    });
    const stop = model.start();
    await vi.waitFor(() => expect(errors).toHaveLength(1));
    expect(String(errors[0])).toContain("Cloud configuration: HTTP 503");
    stop();
  });
});
