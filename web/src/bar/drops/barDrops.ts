// The bar page's drop and capture callbacks: what lands on the island is added as a source
// inside the bar (the workspace window stays closed) and saved at once.
import { localized } from "../../i18n/language";
import { isNative } from "../../native";
import {
  type CaptureCommand,
  type CaptureHost,
  captureWindowSource,
} from "../../sources/capture/captureWindow";
import type { FileDropLeftovers } from "../../sources/fileDrop";
import type { AddResult, SourceIntake } from "../../sources/intake";
import { addDropContext } from "./addDropContext";
import { checkDropContext } from "./dropContext";
import { DROP_TEXTS as T } from "./texts";

export type BarDropHost = {
  role: "bar" | "workspace";
  intake: Pick<SourceIntake, "addFiles" | "addTextSource">;
  clearMessages: () => void;
};

function kept(result: AddResult | undefined): AddResult {
  if (result === undefined) throw new Error(localized(T.canceled));
  return result;
}

export async function dropOnBar(host: BarDropHost, candidate: unknown): Promise<AddResult> {
  if (host.role !== "bar") throw new Error(localized(T.nothingHere));
  const context = checkDropContext(candidate);
  host.clearMessages();
  return addDropContext(context, {
    files: async (files) =>
      kept(await host.intake.addFiles(files, new Map(), { stayInWidget: true })),
    source: async (source) =>
      kept(
        await host.intake.addTextSource(source.text, source.name, {
          stayInWidget: true,
          kind: source.kind,
          scope: source.scope,
          ...(source.url === undefined ? {} : { source: source.url }),
          ...(source.capturedAt === undefined ? {} : { capturedAt: source.capturedAt }),
        }),
      ),
  });
}

/** Files the program took from a drop on the bar itself (the web view hands the page none of
 * them): read through their drop grants and kept inside the bar like any other drop. */
export async function dropGrantedFilesOnBar(
  host: Pick<BarDropHost, "clearMessages"> & {
    intake: Pick<SourceIntake, "readNativeFiles">;
  },
  paths: readonly string[],
  leftovers: Readonly<FileDropLeftovers> = {},
): Promise<AddResult | undefined> {
  host.clearMessages();
  // Nothing readable (no file was granted) ends the drop quietly, like a cancelled capture.
  return host.intake.readNativeFiles(
    "read_dropped_files",
    { paths, ...leftovers },
    { stayInWidget: true },
  );
}

export type BarCaptureHost = CaptureHost & { role: "bar" | "workspace"; native?: boolean };

export function captureWindowFromBar(
  host: BarCaptureHost,
  command: CaptureCommand,
  args: Record<string, unknown> = {},
): Promise<AddResult | undefined> {
  if (host.role !== "bar" || !(host.native ?? isNative))
    return Promise.reject(new Error(localized(T.desktopOnly)));
  return captureWindowSource(host, command, args);
}
