// Global shortcuts as the student sees and types them. Stored and sent in accelerator form
// ("CommandOrControl+Shift+D"); shown with the key names of a Linux keyboard ("Strg + Umschalt
// + D" / "Ctrl + Shift + D"). Reading is forgiving about case, blanks and the usual aliases.
import type { Language } from "../i18n/language";

const DISPLAY: Readonly<Record<string, { de: string; en: string }>> = {
  CommandOrControl: { de: "Strg", en: "Ctrl" },
  CmdOrCtrl: { de: "Strg", en: "Ctrl" },
  Control: { de: "Strg", en: "Ctrl" },
  Ctrl: { de: "Strg", en: "Ctrl" },
  Shift: { de: "Umschalt", en: "Shift" },
  Alt: { de: "Alt", en: "Alt" },
  Super: { de: "Super", en: "Super" },
};

const TYPED: Readonly<Record<string, string>> = {
  strg: "CommandOrControl",
  ctrl: "CommandOrControl",
  cmd: "CommandOrControl",
  "⌘": "CommandOrControl",
  umschalt: "Shift",
  shift: "Shift",
  "⇧": "Shift",
  alt: "Alt",
  "⌥": "Alt",
  option: "Alt",
  win: "Super",
  // Shown as "Super" on Linux, so it must read back as itself.
  super: "Super",
};

/** The accelerator with each part named as on the keyboard, joined by " + ". */
export function displayAccelerator(accelerator: string, language: Language): string {
  return accelerator
    .split("+")
    .map((part) => DISPLAY[part]?.[language] ?? part)
    .join(" + ");
}

/** What the student typed, in accelerator form: modifiers by name, other keys in upper case. */
export function parseAccelerator(typed: string): string {
  return typed
    .split("+")
    .map((part) => part.trim())
    .filter((part) => part !== "")
    .map((part) => TYPED[part.toLowerCase()] ?? part.toUpperCase())
    .join("+");
}

/**
 * The accelerator to send when the field is left, or undefined when nothing changed: the
 * field still shows the stored shortcut's own display form, or reads back as the same value.
 */
export function changedAccelerator(
  typed: string,
  stored: string,
  language: Language,
): string | undefined {
  if (typed.trim() === displayAccelerator(stored, language)) return undefined;
  const parsed = parseAccelerator(typed);
  return parsed === stored ? undefined : parsed;
}
