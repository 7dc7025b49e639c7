// Copying a text to the clipboard, with the page's notice or error.
import { localized } from "../../i18n/language";
import type { WorkspacePageModel } from "../pageModel";

const TEXTS = {
  copied: { de: "Kopiert.", en: "Copied." },
  unavailable: {
    de: "Die Zwischenablage ist nicht verfügbar.",
    en: "The clipboard is unavailable.",
  },
};

export async function copyText(model: WorkspacePageModel, text: string): Promise<void> {
  try {
    if (navigator.clipboard === undefined) throw new Error("no clipboard");
    await navigator.clipboard.writeText(text);
    model.showNotice(localized(TEXTS.copied));
  } catch {
    model.showError(new Error(localized(TEXTS.unavailable)));
  }
}
