// The cloud documents and account clients against a scripted `cloud_request`.
import { beforeEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble, type NativeDouble } from "../../test/nativeDouble";
import { createDocument } from "../documents";
import type { RetentionDays } from "../settings/settings";
import type * as AccountModule from "./accountClient";
import type * as DocumentsModule from "./documentsClient";

const ACCESS = {
  settings: { apiUrl: "https://api.tavro.app", supabaseUrl: "https://login.tavro.app" },
  token: "token",
  userId: "user-1",
};
const OTHER_ID = "4b1f6a52-9d3e-4c7b-8a21-5e6f7a8b9c0d";

let native: NativeDouble;
let replies: { status: number; body: unknown }[];
let documents: typeof DocumentsModule;
let account: typeof AccountModule;

beforeEach(async () => {
  native = installNativeDouble({ window: "workspace" });
  vi.resetModules();
  replies = [];
  native.handle("cloud_request", () => {
    const reply = replies.shift() ?? { status: 500, body: {} };
    return { status: reply.status, headers: {}, body: JSON.stringify(reply.body) };
  });
  documents = await import("./documentsClient");
  account = await import("./accountClient");
});

const sentBody = () => JSON.parse(String(native.callsOf("cloud_request").at(-1)!.args.body));

describe("saving a document version", () => {
  it.each([
    ["another owner", { origin: "https://api.tavro.app", owner: "user-2" }],
    ["another service", { origin: "https://other.tavro.app", owner: "user-1" }],
  ])("a binding of %s gives a new cloud copy with expectedVersion 0", async (_name, owner) => {
    const client = new documents.CloudDocuments(ACCESS);
    const document = createDocument("Zellbiologie", "Text");
    const binding = { ...owner, documentId: OTHER_ID, version: 4 };
    replies.push({ status: 200, body: {} });
    await expect(client.save(document, binding)).rejects.toThrow();
    const sent = sentBody();
    const path = String(native.callsOf("cloud_request").at(-1)!.args.path);
    expect(sent.expectedVersion).toBe(0);
    expect(path).not.toContain(OTHER_ID);
    expect(path).toBe(`/v1/documents/${sent.content.id}`);
    expect(sent).toMatchObject({ title: "Zellbiologie", kind: "document" });
  });

  it("continues a counting binding and checks the confirmed version", async () => {
    const client = new documents.CloudDocuments(ACCESS);
    const document = createDocument("Zellbiologie", "Text");
    const binding = {
      origin: "https://api.tavro.app",
      owner: "user-1",
      documentId: OTHER_ID,
      version: 1,
    };
    const confirm = (version: number) => ({
      status: 200,
      body: { document_id: OTHER_ID, version, content: { ...document, id: OTHER_ID } },
    });
    replies.push(confirm(3));
    await expect(client.save(document, binding)).rejects.toThrow(
      "The cloud save confirmation is inconsistent.",
    );
    expect(sentBody().expectedVersion).toBe(1);
    replies.push(confirm(2));
    await expect(client.save(document, binding)).resolves.toEqual({ ...binding, version: 2 });
  });
});

describe("reading documents", () => {
  const entry = (index: number) => ({
    id: crypto.randomUUID(),
    title: `Dokument ${index}`,
    kind: "document",
    updated_at: "2026-12-01T10:00:00Z",
  });

  it("refuses a list of 101 entries and passes the service's message on", async () => {
    const client = new documents.CloudDocuments(ACCESS);
    replies.push({
      status: 200,
      body: { documents: Array.from({ length: 100 }, (_, i) => entry(i)) },
    });
    await expect(client.list()).resolves.toHaveLength(100);
    replies.push({
      status: 200,
      body: { documents: Array.from({ length: 101 }, (_, i) => entry(i)) },
    });
    await expect(client.list()).rejects.toThrow();
    replies.push({ status: 409, body: { error: { message: "Version veraltet." } } });
    await expect(client.list()).rejects.toThrow("Version veraltet.");
    replies.push({ status: 502, body: "x" });
    await expect(client.list()).rejects.toThrow("Cloud access failed (502).");
    expect(native.callsOf("cloud_request")[0]!.args.headers).toEqual({
      "content-type": "application/json",
      authorization: "Bearer token",
    });
  });

  it("refuses a version whose content belongs to another document", async () => {
    const client = new documents.CloudDocuments(ACCESS);
    const document = createDocument("Zellbiologie", "Text");
    replies.push({ status: 200, body: { document_id: OTHER_ID, version: 2, content: document } });
    await expect(client.load(OTHER_ID)).rejects.toThrow(
      "The cloud document version is inconsistent.",
    );
  });
});

describe("account", () => {
  it.each([
    [{ deleted: "cloud_content" }, true],
    [{ deleted: "everything" }, false],
    [{ deleted: "cloud_content", extra: true }, false],
    [[], false],
  ])("a delete reply %j is accepted: %s", async (body, accepted) => {
    const client = new account.CloudAccount(ACCESS);
    replies.push({ status: 200, body });
    const outcome = client.deleteContent();
    if (accepted) await expect(outcome).resolves.toBeUndefined();
    else await expect(outcome).rejects.toThrow();
    const call = native.callsOf("cloud_request").at(-1)!;
    expect(call.args).toMatchObject({ method: "DELETE", path: "/v1/account/data" });
    expect(JSON.parse(String(call.args.body))).toEqual({ confirmation: "DELETE_CLOUD_CONTENT" });
  });

  it.each<[RetentionDays, RetentionDays, boolean]>([
    [90, 30, true],
    [30, 90, false],
    [0, 7, true],
    [7, 0, false],
    [90, 0, false],
    [30, 30, false],
  ])("changing the retention from %s to %s asks first: %s", (from, to, asks) => {
    expect(account.shortensRetention(from, to)).toBe(asks);
  });

  it("falls back to the retention text when the service names no reason", async () => {
    const client = new account.CloudAccount(ACCESS);
    replies.push({ status: 503, body: {} });
    await expect(client.retention()).rejects.toThrow(
      "Cloud retention isn't available right now. Your current rule stays in place.",
    );
  });
});
