// The sign-in of a window against a fake login service that answers the native
// `cloud_request`, with fake timers for the restore's retries.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble, type NativeDouble } from "../../test/nativeDouble";
import { defaultSettings } from "../settings/settings";
import type { CloudSession as CloudSessionType } from "./cloudSession";

const piece = (value: unknown) =>
  btoa(JSON.stringify(value)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
const jwt = (payload: unknown) => `${piece({ alg: "HS256", typ: "JWT" })}.${piece(payload)}.c2ln`;
const USER = { id: "6f1c2d9e-4a8b-4c1d-9e2f-3a4b5c6d7e8f", email: "lena@example.org" };
const inAnHour = () => Math.floor(Date.now() / 1000) + 3_600;
const tokens = (name: string, exp = inAnHour()) => ({
  access_token: jwt({ sub: USER.id, exp, name }),
  refresh_token: `refresh-${name}`,
});

const SETTINGS = {
  ...defaultSettings(),
  apiUrl: "https://api.tavro.app",
  supabaseUrl: "https://login.tavro.app",
  supabaseAnonKey: jwt({ role: "anon" }),
};

type Reply = { status: number; body?: unknown };

let native: NativeDouble;
let stored: string | null;
let answer: (path: string, args: Record<string, unknown>) => Reply;
let session: CloudSessionType;
let errors: unknown[];

const requests = (prefix: string) =>
  native.callsOf("cloud_request").filter((call) => String(call.args.path).startsWith(prefix));

async function until(check: () => boolean): Promise<void> {
  for (let step = 0; step < 200 && !check(); step += 1) await vi.advanceTimersByTimeAsync(5);
  expect(check()).toBe(true);
}

beforeEach(async () => {
  vi.useFakeTimers();
  native = installNativeDouble({ window: "workspace" });
  vi.resetModules();
  stored = null;
  errors = [];
  answer = (path) =>
    path.startsWith("/auth/v1/user")
      ? { status: 200, body: { id: USER.id, email: USER.email, aud: "authenticated" } }
      : { status: 404, body: {} };
  native.handle("configure", () => null);
  native.handle("get_session", () => stored);
  native.handle("set_session", (args) => {
    stored = (args.session as string | null) ?? null;
    return null;
  });
  native.handle("cloud_request", (args) => {
    const reply = answer(String(args.path), args);
    return {
      status: reply.status,
      headers: { "content-type": "application/json" },
      body: reply.body === undefined ? "" : JSON.stringify(reply.body),
    };
  });
  // Loaded ahead, so that the restore's own import does not wait for the transform.
  await import("./auth");
  const { CloudSession } = await import("./cloudSession");
  session = new CloudSession({ windowLabel: "workspace", onError: (e) => errors.push(e) });
  session.start();
});

afterEach(() => {
  session.stop();
  vi.useRealTimers();
});

describe("restoring the stored session", () => {
  it("clears a stored token of two parts without asking the service", async () => {
    stored = JSON.stringify({ access_token: "abc.def", refresh_token: "r" });
    session.update(SETTINGS, true);
    await until(() => session.state.status === "issue");
    expect(session.state.issue).toEqual({
      message: "Your saved session can't be read. Please sign in again.",
      retryable: false,
    });
    expect(stored).toBeNull();
    expect(native.callsOf("cloud_request")).toHaveLength(0);
  });

  it("clears a refresh token the service reports as already used, and does not retry", async () => {
    stored = JSON.stringify(tokens("old", Math.floor(Date.now() / 1000) - 60));
    answer = (path) =>
      path.startsWith("/auth/v1/token")
        ? { status: 400, body: { code: "refresh_token_already_used", message: "Already used" } }
        : { status: 404 };
    session.update(SETTINGS, true);
    await until(() => session.state.status === "issue");
    expect(session.state.issue?.retryable).toBe(false);
    expect(stored).toBeNull();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(requests("/auth/v1/token")).toHaveLength(1);
  });

  it.each([503, 429])(
    "keeps the session after %s and tries again after 5 s and 10 s",
    async (status) => {
      const kept = JSON.stringify(tokens("current"));
      stored = kept;
      answer = () => ({ status, body: { message: "later" } });
      session.update(SETTINGS, true);
      await until(() => session.state.status === "issue");
      expect(session.state.issue?.retryable).toBe(true);
      expect(requests("/auth/v1/user")).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(4_900);
      expect(requests("/auth/v1/user")).toHaveLength(1);
      await vi.advanceTimersByTimeAsync(200);
      expect(requests("/auth/v1/user")).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(10_000);
      expect(requests("/auth/v1/user")).toHaveLength(3);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(requests("/auth/v1/user")).toHaveLength(3);
      expect(stored).toBe(kept);
      expect(errors).toHaveLength(3);
    },
  );

  it("writes a session refreshed during the restore back at once", async () => {
    stored = JSON.stringify(tokens("old", Math.floor(Date.now() / 1000) - 60));
    const fresh = { ...tokens("fresh"), token_type: "bearer", expires_in: 3_600, user: USER };
    answer = (path) =>
      path.startsWith("/auth/v1/token") ? { status: 200, body: fresh } : { status: 404 };
    session.update(SETTINGS, true);
    await until(() => session.state.status === "ready");
    expect(JSON.parse(stored!).access_token).toBe(fresh.access_token);
    expect(session.state.session?.access_token).toBe(fresh.access_token);
  });
});

describe("the other window's changes", () => {
  it("takes over a session saved by the other window and ignores its own", async () => {
    stored = JSON.stringify(tokens("first"));
    session.update(SETTINGS, true);
    await until(() => session.state.status === "ready" && session.state.session !== null);
    const saves = native.callsOf("set_session").length;

    native.emit("tavro:session-updated", { windowLabel: "workspace" });
    await vi.advanceTimersByTimeAsync(50);
    expect(native.callsOf("get_session")).toHaveLength(1);

    const second = tokens("second");
    stored = JSON.stringify(second);
    native.emit("tavro:session-updated", { windowLabel: "bar" });
    await until(() => session.state.session?.access_token === second.access_token);
    expect(native.callsOf("set_session")).toHaveLength(saves);

    stored = null;
    answer = (path) =>
      path.startsWith("/auth/v1/logout") ? { status: 204 } : { status: 404, body: {} };
    native.emit("tavro:session-updated", { windowLabel: "bar" });
    await until(() => session.state.session === null);
    expect(requests("/auth/v1/logout").at(-1)?.args.path).toContain("scope=local");
  });
});

describe("the bar's sign-in", () => {
  it("leaves an expired session to the workspace and never saves or configures", async () => {
    session.stop();
    const { CloudSession } = await import("./cloudSession");
    const bar = new CloudSession({ windowLabel: "bar", onError: (e) => errors.push(e) });
    bar.start();
    stored = JSON.stringify(tokens("expired", Math.floor(Date.now() / 1000) - 60));
    bar.update(SETTINGS, true);
    await until(() => bar.state.status === "ready");
    expect(bar.state.session).toBeNull();
    expect(native.callsOf("cloud_request")).toHaveLength(0);

    const fresh = tokens("fresh");
    stored = JSON.stringify(fresh);
    native.emit("tavro:session-updated", { windowLabel: "workspace" });
    await until(() => bar.state.session?.access_token === fresh.access_token);
    expect(native.callsOf("set_session")).toHaveLength(0);
    expect(native.callsOf("configure")).toHaveLength(0);
    bar.stop();
  });
});
