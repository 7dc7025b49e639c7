// The file name an exported file is offered under.
import { localized } from "../../../src/i18n/language";
import { EXPORT_MESSAGES } from "./messages";

const RESERVED = /^(?:con|prn|aux|nul|com[1-9]|lpt[1-9])(?:\.|$)/i;

export function exportFileName(name: string, extension: string): string {
  let base = name
    .normalize("NFC")
    // eslint-disable-next-line no-control-regex
    .replace(/[<>:/\\|?*"\u0000-\u001f]/g, "")
    .replace(/[. ]+$/, "")
    .trim();
  base = [...base].slice(0, 120).join("");
  if (RESERVED.test(base)) base = `Tavro-${base}`;
  if (base === "") base = localized(EXPORT_MESSAGES.defaultName);
  return `${base}.${extension}`;
}
