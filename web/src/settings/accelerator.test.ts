import { describe, expect, it } from "vitest";
import { changedAccelerator, displayAccelerator, parseAccelerator } from "./accelerator";

describe("shortcut display", () => {
  it.each([
    ["CommandOrControl+Shift+D", "Strg + Umschalt + D", "Ctrl + Shift + D"],
    ["CmdOrCtrl+Alt+K", "Strg + Alt + K", "Ctrl + Alt + K"],
    ["Control+Shift+F5", "Strg + Umschalt + F5", "Ctrl + Shift + F5"],
    ["Ctrl+Space", "Strg + Space", "Ctrl + Space"],
    ["Super+Shift+T", "Super + Umschalt + T", "Super + Shift + T"],
  ])("%s", (accelerator, german, english) => {
    expect(displayAccelerator(accelerator, "de")).toBe(german);
    expect(displayAccelerator(accelerator, "en")).toBe(english);
    // Never the glyphs of another platform's keyboard.
    expect(german + english).not.toMatch(/[⌘⇧⌥]/);
  });
});

describe("reading a typed shortcut", () => {
  it.each([
    ["strg + umschalt + k", "CommandOrControl+Shift+K"],
    ["Ctrl+Shift+k", "CommandOrControl+Shift+K"],
    [" cmd +  option + x ", "CommandOrControl+Alt+X"],
    ["⌘+⇧+⌥+p", "CommandOrControl+Shift+Alt+P"],
    ["Win+e", "Super+E"],
    ["Super + Umschalt + T", "Super+Shift+T"],
    ["Strg++D", "CommandOrControl+D"],
    ["alt+f5", "Alt+F5"],
  ])("%s → %s", (typed, accelerator) => {
    expect(parseAccelerator(typed)).toBe(accelerator);
  });

  it("reads every displayed modifier back as itself", () => {
    for (const language of ["de", "en"] as const) {
      for (const stored of ["CommandOrControl+Shift+D", "Super+Alt+K"]) {
        expect(parseAccelerator(displayAccelerator(stored, language))).toBe(stored);
      }
    }
  });
});

describe("leaving the shortcut field", () => {
  it.each([
    // The display form of "Control" reads back as CommandOrControl: still no change.
    ["Strg + Umschalt + D", "Control+Shift+D", "de", undefined],
    ["Ctrl + Shift + D", "Ctrl+Shift+D", "en", undefined],
    ["Strg + Umschalt + D", "CommandOrControl+Shift+D", "de", undefined],
    ["strg+umschalt+d", "CommandOrControl+Shift+D", "de", undefined],
    ["strg + umschalt + k", "CommandOrControl+Shift+D", "de", "CommandOrControl+Shift+K"],
    ["Ctrl + Shift + D", "Control+Shift+D", "de", "CommandOrControl+Shift+D"],
  ] as const)("%s over %s (%s) sends %s", (typed, stored, language, sent) => {
    expect(changedAccelerator(typed, stored, language)).toBe(sent);
  });
});
