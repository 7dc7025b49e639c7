// Stands in for the document engine until its import, recognition and merge modules are part
// of the page: plain text and Markdown files are read as text, everything else is refused
// with a clear message, pictures are stored as they are and recognition leaves them alone.
import { localized } from "../../src/i18n/language";
import { sha256Hex } from "../../src/native";
import type { SourceEngine } from "./engine";

const NOT_YET = {
  de: "Dieses Dateiformat kann Tavro hier noch nicht einlesen.",
  en: "Tavro can't read this file format here yet.",
};

export const stubSourceEngine: SourceEngine = {
  async importFile(file) {
    const extension = file.name.slice(file.name.lastIndexOf(".") + 1).toLowerCase();
    if (extension !== "txt" && extension !== "md") throw new Error(localized(NOT_YET));
    const text = new TextDecoder("utf-8", { fatal: true })
      .decode(new Uint8Array(await file.arrayBuffer()))
      .replace(/^\uFEFF/, "")
      .replace(/\r\n?/g, "\n");
    return {
      context: {
        id: crypto.randomUUID(),
        kind: "text",
        name: file.name,
        capturedAt: new Date().toISOString(),
        hash: await sha256Hex(text),
        scope: localized({
          de: "Vollständiger Text lokal ausgelesen",
          en: "Full text read locally",
        }),
        text,
        selected: true,
        operations: ["preview", "extract", "ask", "export"],
      },
      warnings: [],
    };
  },
  async preparePicture(bytes) {
    return bytes;
  },
  async recognizeSourceText(sources) {
    return [...sources];
  },
  async mergePdfs() {
    throw new Error(localized(NOT_YET));
  },
};
