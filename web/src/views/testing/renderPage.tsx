// Renders the workspace page against the native test double (or without it, as the browser
// preview), with a fresh copy of the page's modules so the bridge sees the double from the start.
import { render } from "@testing-library/react";
import { vi } from "vitest";
import {
  type CommandHandler,
  installNativeDouble,
  type NativeDouble,
} from "../../../test/nativeDouble";
import { encodeWorkspace } from "../../workspace/codec";
import { FakeDraftFile } from "../../workspace/testing/fakeDraftStore";
import { emptyWorkspace, type StoredWorkspace } from "../../workspace/types";

export const PAGE_HANDLERS: Record<string, CommandHandler> = {
  configure: () => null,
  ai_status: () => ({ providers: [] }),
  report_avatar_state: () => null,
  show_bar: () => null,
  native_capabilities: () => ({ autostart: false }),
  updater_status: () => ({ state: "ready", currentVersion: "1.1.1" }),
  "plugin:window|is_maximized": () => false,
};

export function onboardedWorkspace(): StoredWorkspace {
  const state = emptyWorkspace();
  return { ...state, settings: { ...state.settings, onboarded: true } };
}

export async function renderPage(
  options: {
    native?: boolean;
    handlers?: Record<string, CommandHandler>;
    stored?: StoredWorkspace | null;
    confirm?: (question: string) => boolean;
    language?: "de" | "en";
  } = {},
): Promise<{ native: NativeDouble | undefined; file: FakeDraftFile }> {
  const native =
    options.native === false
      ? undefined
      : installNativeDouble({ handlers: { ...PAGE_HANDLERS, ...options.handlers } });
  vi.resetModules();
  const language = await import("../../i18n/language");
  language.setLanguage(options.language ?? "de");
  const { WorkspacePage } = await import("../WorkspacePage");
  const file = new FakeDraftFile();
  const stored = options.stored === undefined ? onboardedWorkspace() : options.stored;
  if (stored !== null) file.text = encodeWorkspace(stored);
  render(
    <WorkspacePage
      deps={{ store: file.storeFor("workspace"), confirm: options.confirm ?? (() => true) }}
    />,
  );
  return { native, file };
}
