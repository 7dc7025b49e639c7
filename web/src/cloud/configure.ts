// The settings the native side keeps, sent with `configure` so that it knows the cloud
// addresses and the login origin before any cloud command.
import { currentLanguage } from "../i18n/language";
import { invokeNative } from "../native";
import type { Settings } from "../settings/settings";

export function nativeSettingsOf(settings: Settings): Record<string, unknown> {
  return {
    alwaysOnTop: settings.alwaysOnTop,
    apiUrl: settings.apiUrl,
    supabaseUrl: settings.supabaseUrl,
    supabaseAnonKey: settings.supabaseAnonKey,
    shortcut: settings.shortcut,
    localRetentionDays: settings.localRetentionDays,
    locale: currentLanguage(),
  };
}

export function sendConfigure(settings: Settings): Promise<unknown> {
  return invokeNative("configure", { settings: nativeSettingsOf(settings) });
}
