// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { installNativeDouble } from "../../../test/nativeDouble";

afterEach(() => {
  vi.resetModules();
});

describe("saveExport in the desktop program", () => {
  it("sends the name, the bytes as base64 and the origin token to save_export", async () => {
    const native = installNativeDouble({ window: "workspace" });
    vi.resetModules();
    const { saveExport } = await import("./saveExport");
    native.handle("save_export", () => "/home/student/Ergebnis.pdf");
    const path = await saveExport(
      "Ergebnis.pdf",
      new Uint8Array([1, 2, 255]),
      "application/pdf",
      "token-1",
    );
    expect(path).toBe("/home/student/Ergebnis.pdf");
    expect(native.callsOf("save_export")).toEqual([
      expect.objectContaining({
        args: { name: "Ergebnis.pdf", bytes: "AQL/", expectedOrigin: "token-1" },
      }),
    ]);
  });

  it("resolves to nothing when the dialog was cancelled, and passes refusals on with their code", async () => {
    const native = installNativeDouble({ window: "workspace" });
    vi.resetModules();
    const { saveExport } = await import("./saveExport");
    native.handle("save_export", () => null);
    expect(
      await saveExport("a.md", new Uint8Array([65]), "text/markdown", undefined),
    ).toBeUndefined();
    expect(native.callsOf("save_export")[0]).toMatchObject({ args: { expectedOrigin: null } });
    native.fail("save_export", { code: "SOURCE_CONFLICT", message: "Die Datei wurde verändert." });
    await expect(
      saveExport("a.md", new Uint8Array([65]), "text/markdown", "t"),
    ).rejects.toMatchObject({
      code: "SOURCE_CONFLICT",
    });
  });
});

describe("saveExport in the browser preview", () => {
  it("offers the bytes as a download under the name", async () => {
    vi.resetModules();
    const { saveExport } = await import("./saveExport");
    const created = vi.fn(() => "blob:tavro/1");
    vi.stubGlobal(
      "URL",
      Object.assign(URL, { createObjectURL: created, revokeObjectURL: vi.fn() }),
    );
    const clicks: string[] = [];
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      clicks.push(`${this.download} ${this.href}`);
    });
    expect(
      await saveExport("Ergebnis.pdf", new Uint8Array([1]), "application/pdf", undefined),
    ).toBe("Ergebnis.pdf");
    expect(clicks).toEqual(["Ergebnis.pdf blob:tavro/1"]);
  });
});
