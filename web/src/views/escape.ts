// What Escape does on the workspace page, first match wins.
export type EscapeAction = "close-settings" | "to-result" | "to-chat" | "to-home" | "none";

export function escapeAction(page: {
  settingsOpen: boolean;
  view: "home" | "chat" | "result" | "editor";
  runActive: boolean;
  conversationHasMessages: boolean;
}): EscapeAction {
  if (page.settingsOpen) return "close-settings";
  if (page.view === "editor") return "to-result";
  if (page.view === "result" && !page.runActive && page.conversationHasMessages) return "to-chat";
  if ((page.view === "result" || page.view === "chat") && !page.runActive) return "to-home";
  return "none";
}
