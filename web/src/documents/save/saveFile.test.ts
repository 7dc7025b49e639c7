import { describe, expect, it, vi } from "vitest";
import { installNativeDouble } from "../../../test/nativeDouble";

const file = { name: "Bericht.docx", bytes: new Uint8Array([1]), mime: "application/octet-stream" };

async function load() {
  const native = installNativeDouble({ window: "workspace" });
  vi.resetModules();
  return { native, ...(await import("./saveFile")) };
}

describe("saveFile", () => {
  it("reports a save, a cancelled dialog and other failures", async () => {
    const { native, saveFile } = await load();
    native.handle("save_export", () => "/tmp/Bericht.docx");
    expect(await saveFile(file, "t")).toEqual({
      kind: "saved",
      name: "Bericht.docx",
      path: "/tmp/Bericht.docx",
    });
    native.handle("save_export", () => null);
    expect(await saveFile(file, "t")).toEqual({ kind: "cancelled" });
    native.fail("save_export", {
      code: "FILE_IO",
      message: "SOURCE_CONFLICT im Text zählt nicht.",
    });
    expect(await saveFile(file, "t")).toMatchObject({ kind: "failed" });
  });

  it("recognises the conflict by its code and keeps the file and token for the copy", async () => {
    const { native, saveFile } = await load();
    native.fail("save_export", {
      code: "SOURCE_CONFLICT",
      message: "Die Originaldatei wurde verändert.",
    });
    expect(await saveFile(file, "token")).toEqual({ kind: "conflict", file, originToken: "token" });
  });

  it.each([
    ["Bericht.docx", "Bericht-Tavro.docx"],
    ["a.b.pdf", "a.b-Tavro.pdf"],
    [".hidden", ".hidden-Tavro"],
    ["ohne", "ohne-Tavro"],
    // Cut at whole characters so the copy stays within the native limit of 180 bytes.
    [`${"学".repeat(58)}.pdf`, `${"学".repeat(56)}-Tavro.pdf`],
  ])("the copy of %j is named %j", async (name, expected) => {
    const { copyName } = await load();
    expect(copyName(name)).toBe(expected);
  });

  it.each([
    ["/home/student/Abgabe/Meine Arbeit.docx", "Meine Arbeit.docx"],
    ["C:\\Users\\kim\\Bericht final.pdf", "Bericht final.pdf"],
    ["Bericht.docx", "Bericht.docx"],
  ])("a save to %j is told as %j", async (path, name) => {
    const { savedName } = await load();
    expect(savedName(path)).toBe(name);
  });
});
