// "Check for updates": ask the update service, offer an available version, install it once the
// page is ready for the restart. The texts the student reads come out of here.
import { errorText } from "../../i18n/errorTexts";
import { localized, type LocalizedText } from "../../i18n/language";
import { installQuestion, SETTINGS_TEXTS as T } from "./texts";

export type UpdateState = "not-configured" | "ready" | "up-to-date" | "available";

export type UpdateStatus = {
  state: UpdateState;
  currentVersion?: string;
  version?: string;
  updateId?: string;
};

const STATES: readonly string[] = ["not-configured", "ready", "up-to-date", "available"];

/** A status reply as the page uses it, or undefined when it is not one. */
export function readUpdateStatus(reply: unknown): UpdateStatus | undefined {
  if (typeof reply !== "object" || reply === null) return undefined;
  const value = reply as Record<string, unknown>;
  if (typeof value.state !== "string" || !STATES.includes(value.state)) return undefined;
  const status: UpdateStatus = { state: value.state as UpdateState };
  for (const key of ["currentVersion", "version", "updateId"] as const) {
    if (typeof value[key] === "string") status[key] = value[key];
  }
  return status;
}

/** The failure's own text when it has one, else the given fallback. */
export function failureText(failure: unknown, fallback: LocalizedText): string {
  const described =
    failure instanceof Error ||
    (typeof failure === "string" && failure !== "") ||
    (typeof failure === "object" &&
      failure !== null &&
      ("code" in failure || "message" in failure));
  return described ? errorText(failure) : localized(fallback);
}

export type UpdateHost = {
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  confirm: (question: string) => boolean;
  /** Refuses while a run is active, else saves the workspace. */
  prepare: () => Promise<void>;
  /** Each status reply, as soon as it arrives. */
  onStatus: (status: UpdateStatus) => void;
};

/** Runs one check; resolves with the message to show ("" for none). */
export async function checkForUpdates(host: UpdateHost): Promise<string> {
  try {
    const status = readUpdateStatus(await host.invoke("updater_check"));
    if (status === undefined) return localized(T.updateUnreachable);
    host.onStatus(status);
    if (status.state === "available" && status.updateId !== undefined) {
      if (host.confirm(localized(installQuestion(status.version ?? "")))) {
        await host.prepare();
        await host.invoke("updater_install", { updateId: status.updateId });
      }
      return "";
    }
    return status.state === "up-to-date" ? localized(T.upToDate) : "";
  } catch (failure) {
    return failureText(failure, T.updateUnreachable);
  }
}
