import { describe, expect, it, vi } from "vitest";
import { installNativeDouble } from "../../test/nativeDouble";
import { capabilitiesOf, CloudConfigSchema, INCONSISTENT_CONFIG } from "./config";
import { cloudRequestArgs, INVALID_PATH, MISSING_SECURE_ADDRESS } from "./cloudRequest";
import { isPublicKey, PUBLIC_ORIGIN_ERROR, publicOrigin } from "./publicRules";

const piece = (value: unknown) =>
  btoa(JSON.stringify(value)).replace(/=+$/, "").replace(/\+/g, "-").replace(/\//g, "_");
const jwt = (payload: unknown) => `${piece({ alg: "HS256" })}.${piece(payload)}.c2ln`;
const ANON = jwt({ role: "anon", iss: "x" });

const SETTINGS = { apiUrl: "https://api.tavro.app", supabaseUrl: "https://login.tavro.app/" };

describe("cloudRequest", () => {
  it.each([
    [
      "a GET with defaults",
      "/v1/usage",
      {},
      "api" as const,
      {
        service: "api",
        path: "/v1/usage",
        expectedOrigin: "https://api.tavro.app",
        method: "GET",
        body: null,
        headers: {},
      },
    ],
    [
      "a PUT with body and headers in lower case",
      "/v1/documents/x?y=1",
      {
        method: "PUT",
        body: '{"a":1}',
        headers: { "Content-Type": "application/json", Authorization: "Bearer t" },
      },
      "api" as const,
      {
        service: "api",
        path: "/v1/documents/x?y=1",
        expectedOrigin: "https://api.tavro.app",
        method: "PUT",
        body: '{"a":1}',
        headers: { "content-type": "application/json", authorization: "Bearer t" },
      },
    ],
    [
      "the login service with an empty body",
      "/auth/v1/otp",
      { method: "POST", body: "" },
      "supabase" as const,
      {
        service: "supabase",
        path: "/auth/v1/otp",
        expectedOrigin: "https://login.tavro.app",
        method: "POST",
        body: null,
        headers: {},
      },
    ],
  ])("maps %s to the command's arguments", (_name, path, init, service, expected) => {
    expect(cloudRequestArgs(SETTINGS, path, init, service)).toEqual(expected);
  });

  it("fails before any request for a plain http address or a path with two slashes", () => {
    expect(() =>
      cloudRequestArgs({ ...SETTINGS, apiUrl: "http://api.tavro.app" }, "/v1/usage"),
    ).toThrow(MISSING_SECURE_ADDRESS);
    expect(() => cloudRequestArgs(SETTINGS, "//evil.example/v1")).toThrow(INVALID_PATH);
    expect(() => cloudRequestArgs(SETTINGS, "v1/usage")).toThrow(INVALID_PATH);
  });

  it("in the application turns an empty body into no body and passes failures on", async () => {
    const native = installNativeDouble({ window: "workspace" });
    vi.resetModules();
    const { cloudRequest } = await import("./cloudRequest");
    native.reply("cloud_request", { status: 204, headers: {}, body: "" });
    const empty = await cloudRequest(SETTINGS, "/health");
    expect(empty.body).toBeNull();
    native.reply("cloud_request", {
      status: 200,
      headers: { "content-type": "application/json" },
      body: '{"ok":true}',
    });
    expect(await (await cloudRequest(SETTINGS, "/health")).json()).toEqual({ ok: true });
    native.fail("cloud_request", { code: "ROUTE_DENIED", message: "Nein." });
    await expect(cloudRequest(SETTINGS, "/x")).rejects.toEqual({
      code: "ROUTE_DENIED",
      message: "Nein.",
    });
  });
});

describe("public address and key rules", () => {
  it.each([
    ["https://API.Tavro.app/", "https://api.tavro.app"],
    ["  https://api.tavro.app:443 ", "https://api.tavro.app"],
    ["https://api.tavro.app./", "https://api.tavro.app."],
  ])("accepts %s", (text, origin) => {
    expect(publicOrigin(text)).toBe(origin);
  });

  it.each([
    "http://api.tavro.app",
    "https://api.tavro.app/v1",
    "https://user@api.tavro.app",
    "https://api.tavro.app?x=1",
    "https://api.tavro.app#top",
    "https://api.tavro.app:8443",
    "https://localhost",
    "https://db.internal",
    "https://10.0.0.1",
    "https://tavro",
    `https://${"a".repeat(2_040)}.app`,
  ])("refuses %s", (text) => {
    expect(() => publicOrigin(text)).toThrow(PUBLIC_ORIGIN_ERROR);
  });

  it.each([
    [ANON, true],
    ["sb_publishable_abc-DEF_123", true],
    ["sb_publishable_", false],
    ["sb_secret_abc", false],
    [jwt({ role: "service_role" }), false],
    [jwt(["anon"]), false],
    // Padding is refused as the native settings refuse it.
    [`${piece({ alg: "HS256" })}.${btoa('{"role":"anon","x":12}')}.c2ln`, false],
    ["", false],
    [`sb_publishable_${"a".repeat(8_200)}`, false],
  ])("key %#: public is %s", (key, expected) => {
    expect(isPublicKey(key)).toBe(expected);
  });
});

describe("CloudConfig", () => {
  const limits = {
    fileBytes: 1,
    requestBytes: 1,
    contexts: 12,
    contextCharacters: 200_000,
    outputTokens: 8_192,
    timeoutMs: 180_000,
  };
  const login = { supabaseUrl: "https://login.tavro.app/", supabaseAnonKey: ANON };
  const base = { version: 1, auth: true, ai: true, research: true, limits, login };

  it.each([
    ["everything on", base, true],
    [
      "no sign-in, nothing else",
      { ...base, auth: false, ai: false, research: false, login: null },
      true,
    ],
    ["ai without auth", { ...base, auth: false }, false],
    ["auth without login", { ...base, login: null }, false],
    ["research without ai", { ...base, ai: false }, false],
    ["version 2", { ...base, version: 2 }, false],
    ["an unknown member", { ...base, extra: 1 }, false],
    ["too many contexts", { ...base, limits: { ...limits, contexts: 13 } }, false],
    [
      "a service-role key",
      { ...base, login: { ...login, supabaseAnonKey: jwt({ role: "service_role" }) } },
      false,
    ],
    [
      "a login address with a path",
      { ...base, login: { ...login, supabaseUrl: "https://login.tavro.app/auth" } },
      false,
    ],
  ])("%s: valid is %s", (_name, value, valid) => {
    expect(CloudConfigSchema.safeParse(value).success).toBe(valid);
  });

  it("names the inconsistency and keeps only the login origin", () => {
    const refused = CloudConfigSchema.safeParse({ ...base, auth: false });
    expect(refused.error?.issues.map((issue) => issue.message)).toContain(INCONSISTENT_CONFIG);
    expect(CloudConfigSchema.parse(base).login?.supabaseUrl).toBe("https://login.tavro.app");
  });

  it("reads capability flags only from the value true", () => {
    expect(capabilitiesOf({ capabilities: { auth: true, ai: "true", research: 1 } })).toEqual({
      auth: true,
      ai: false,
      research: false,
    });
    expect(capabilitiesOf({ auth: true, ai: true })).toEqual({
      auth: true,
      ai: true,
      research: false,
    });
    expect(capabilitiesOf({ capabilities: [] })).toBeUndefined();
    expect(capabilitiesOf("x")).toBeUndefined();
  });
});
