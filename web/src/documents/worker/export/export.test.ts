// @vitest-environment node
import { afterEach, describe, expect, it, vi } from "vitest";
import { interTrueType } from "../../../../build/interFonts";
import { setLanguage } from "../../../i18n/language";
import { sampleResult } from "../../pdf/testing/sampleResult";
import { resultFileName } from "../../save/resultFileName";
import { exportFileName } from "./fileName";
import { handleWorkerMessage } from "../operations";
import type { ExportFile } from "./messages";

afterEach(() => setLanguage("en"));

const request = (format: string, document: unknown = sampleResult(), locale = "en") => ({
  op: "document-export",
  locale,
  document,
  format,
});

/** The file of a successful reply; a refusal fails the test with its message. */
async function exported(message: unknown): Promise<ExportFile> {
  const reply = await handleWorkerMessage(message);
  if (!reply.ok) throw new Error(reply.message);
  return reply.result as ExportFile;
}

describe("export requests", { timeout: 60_000 }, () => {
  it.each<[string, unknown, string | RegExp]>([
    [
      "an unknown operation",
      { op: "print", locale: "en" },
      "This local document operation is not supported.",
    ],
    [
      "a missing language",
      { op: "document-export", document: {}, format: "pdf" },
      "Local document processing failed.",
    ],
    ["an unknown format", request("rtf"), "This document format is not supported."],
    ["an invalid document", request("pdf", { ...sampleResult(), title: "" }), /./],
  ])("refuses %s", async (_, message, expected) => {
    await expect(exported(message)).rejects.toThrow(expected);
  });

  it("writes Markdown with the title, under the request's language", async () => {
    const file = await exported(
      request("md", { ...sampleResult(), title: "Bericht: Teil 1" }, "de"),
    );
    expect(file.name).toBe("Bericht Teil 1.md");
    expect(file.mime).toBe("text/markdown;charset=utf-8");
    expect(new TextDecoder().decode(file.bytes)).toMatch(/^# Bericht: Teil 1\n/);
  });

  it("writes a PDF with the fonts fetched from the application's assets", async () => {
    const faces: Record<string, Uint8Array> = {
      "/assets/fonts/Inter-Regular.ttf": await interTrueType("Regular"),
      "/assets/fonts/Inter-Medium.ttf": await interTrueType("Medium"),
      "/assets/fonts/Inter-SemiBold.ttf": await interTrueType("SemiBold"),
    };
    const fetch = vi.fn(async (url: string) => new Response(faces[url]!.slice()));
    vi.stubGlobal("fetch", fetch);
    const file = await exported(request("pdf"));
    expect(file.mime).toBe("application/pdf");
    expect(file.name).toBe("Photosynthese und Zellatmung – Zusammenfassung für die Klausur.pdf");
    expect(new TextDecoder().decode(file.bytes.subarray(0, 5))).toBe("%PDF-");
    expect(file.warnings?.[0]).toContain("中");
  }, 30_000);

  it("writes a Word file even when a font cannot be fetched", async () => {
    const regular = await interTrueType("Regular");
    vi.stubGlobal(
      "fetch",
      vi.fn(async (url: string) =>
        url.endsWith("Inter-Regular.ttf")
          ? new Response(regular.slice())
          : new Response(null, { status: 404 }),
      ),
    );
    const file = await exported(request("docx"));
    expect(file.mime).toBe(
      "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    );
    expect(file.name).toBe("Photosynthese und Zellatmung – Zusammenfassung für die Klausur.docx");
    expect(new TextDecoder().decode(file.bytes.subarray(0, 2))).toBe("PK");
  }, 30_000);
});

describe("exportFileName", () => {
  it.each([
    ["con", "Tavro-con.pdf"],
    ["Bericht.", "Bericht.pdf"],
    ['a<b>c:"d"/e', "abcde.pdf"],
    ["", "Tavro document.pdf"],
    ["x".repeat(200), `${"x".repeat(120)}.pdf`],
    [".NET", "NET.pdf"],
    ["Bericht \u202efdp.exe", "Bericht fdp.exe.pdf"],
    ["\ufeff\u2067عربي\u2069 Notiz", "عربي Notiz.pdf"],
  ])("%j → %j", (name, expected) => {
    expect(exportFileName(name, "pdf")).toBe(expected);
  });

  it("drops format characters as the page's result names do, also from a long title", () => {
    const title = `${"Protokoll ".repeat(30)}\u202egpj.exe`;
    const names = [exportFileName(title, "pdf"), resultFileName(title, "pdf")];
    for (const name of names) expect(name).not.toMatch(/(?![\u200c\u200d])\p{Cf}/u);
    expect(exportFileName("A\u202eB\u200bC", "pdf")).toBe(resultFileName("A\u202eB\u200bC", "pdf"));
  });

  it.each([
    ["70 CJK characters", "漢".repeat(70)],
    ["an emoji at the cut", `${"a".repeat(119)}👩‍🔬b`],
    ["only slashes", "////"],
  ])("keeps %s within the native save's limits", (_, name) => {
    const result = exportFileName(name, "pdf");
    expect(new TextEncoder().encode(result).length).toBeLessThanOrEqual(180);
    expect(result).not.toMatch(/^\./);
    expect(result).not.toMatch(/[\ud800-\udbff](?![\udc00-\udfff])/);
    expect(result).not.toMatch(/\u200d\.pdf$/);
  });
});
