// Refusals of editor content that result documents cannot hold.
import type { LocalizedText } from "../../i18n/language";

export const EDITOR_MESSAGES = {
  notDocument: {
    de: "Der Editor enthält kein gültiges Dokument.",
    en: "The editor does not contain a valid document.",
  },
  quote: {
    de: "Dieses Zitat-Element wird nicht unterstützt.",
    en: "This quote element is not supported.",
  },
  codeBlock: {
    de: "Dieses Codeblock-Element wird nicht unterstützt.",
    en: "This code block element is not supported.",
  },
  list: {
    de: "Diese Listenstruktur wird nicht unterstützt.",
    en: "This list structure is not supported.",
  },
  table: {
    de: "Diese Tabellenstruktur wird nicht unterstützt.",
    en: "This table structure is not supported.",
  },
  element: {
    de: "Dieses Editor-Element wird nicht unterstützt.",
    en: "This editor element is not supported.",
  },
  nested: {
    de: "Verschachtelte Listen und komplexe Tabelleninhalte werden nicht unterstützt.",
    en: "Nested lists and complex table content are not supported.",
  },
  merged: {
    de: "Verbundene Tabellenzellen werden nicht unterstützt.",
    en: "Merged table cells are not supported.",
  },
} satisfies Record<string, LocalizedText>;
