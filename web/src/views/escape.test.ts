import { describe, expect, it } from "vitest";
import { escapeAction } from "./escape";

describe("escapeAction", () => {
  it.each([
    [
      { settingsOpen: true, view: "editor", runActive: true, conversationHasMessages: true },
      "close-settings",
    ],
    [
      { settingsOpen: false, view: "editor", runActive: true, conversationHasMessages: false },
      "to-result",
    ],
    [
      { settingsOpen: false, view: "result", runActive: false, conversationHasMessages: true },
      "to-chat",
    ],
    [
      { settingsOpen: false, view: "result", runActive: false, conversationHasMessages: false },
      "to-home",
    ],
    [
      { settingsOpen: false, view: "chat", runActive: false, conversationHasMessages: true },
      "to-home",
    ],
    [{ settingsOpen: false, view: "chat", runActive: true, conversationHasMessages: true }, "none"],
    [
      { settingsOpen: false, view: "home", runActive: false, conversationHasMessages: false },
      "none",
    ],
  ] as const)("%o → %s", (page, action) => {
    expect(escapeAction(page)).toBe(action);
  });
});
