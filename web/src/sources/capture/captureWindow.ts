// A window of another application as a picture source: the page side of the native capture
// commands. Runs as one job of the page's serial source queue and stops as soon as the
// student started something new; the same picture twice selects the first one again.
import { formatTime } from "../../i18n/format";
import { localized } from "../../i18n/language";
import { base64ToBytes, invokeNative } from "../../native";
import { checkSourceLimits } from "../../workspace/limits";
import type { WorkspaceSession } from "../../workspace/session";
import type { StoredSource } from "../../workspace/types";
import type { AvatarState } from "../avatar";
import { utcCaptureTime } from "../browserCapture";
import { sha256Bytes } from "../bytesHash";
import type { ContextItem } from "../../context/contextItem";
import type { AddResult } from "../intake";
import { CAPTURE_TEXTS as T } from "./texts";

export type CaptureCommand = "capture_window" | "capture_dropped_window";

export type CaptureHost = {
  session: WorkspaceSession;
  intake: { runJob<R>(work: (current: () => boolean) => Promise<R>): Promise<R> };
  setAvatar: (state: AvatarState) => void;
  clearMessages: () => void;
  invoke?: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  now?: () => Date;
};

type CaptureReply = { name?: unknown; bytes?: unknown; capturedAt?: unknown };

function pictureBytes(value: unknown): Uint8Array {
  if (typeof value === "string") return base64ToBytes(value);
  if (
    Array.isArray(value) &&
    value.every((byte) => Number.isInteger(byte) && byte >= 0 && byte <= 255)
  )
    return Uint8Array.from(value as number[]);
  throw new Error(localized(T.invalidReply));
}

class Canceled extends Error {
  override name = "Canceled";
}

export async function captureWindowSource(
  host: CaptureHost,
  command: CaptureCommand,
  args: Record<string, unknown> = {},
): Promise<AddResult | undefined> {
  host.clearMessages();
  const invoke = host.invoke ?? invokeNative;
  const now = host.now ?? (() => new Date());
  const { session } = host;
  return host.intake.runJob(async (current) => {
    const check = () => {
      if (!current()) throw new Canceled(localized(T.canceled));
    };
    try {
      check();
      checkSourceLimits(session.state.sources);
      host.setAvatar("receivingContext");
      const reply = (await invoke(command, args)) as CaptureReply | null | undefined;
      check();
      if (reply === null || reply === undefined) {
        host.setAvatar("idle");
        return undefined;
      }
      if (typeof reply !== "object") throw new Error(localized(T.invalidReply));
      const bytes = pictureBytes(reply.bytes);
      if (bytes.length === 0) throw new Error(localized(T.invalidReply));
      const capturedAt =
        typeof reply.capturedAt === "string"
          ? utcCaptureTime(reply.capturedAt, now())
          : now().toISOString();
      const hash = await sha256Bytes(bytes);
      check();
      const existing = session.state.sources.find(
        (source) => source.context.kind === "snapshot" && source.context.hash === hash,
      );
      if (existing !== undefined) {
        const id = existing.context.id;
        session.update((state) => ({
          ...state,
          sources: state.sources.map((source) =>
            source.context.id === id
              ? { ...source, context: { ...source.context, selected: true } }
              : source,
          ),
        }));
        await session.saveNow();
        check();
        host.setAvatar("idle");
        return {
          name: existing.context.name,
          kind: "snapshot",
          added: 0,
          duplicates: 1,
          sourceIds: [id],
        };
      }
      const name =
        typeof reply.name === "string" && reply.name.trim() !== ""
          ? Array.from(reply.name.trim()).slice(0, 240).join("")
          : localized(T.defaultName);
      const context: ContextItem = {
        id: crypto.randomUUID(),
        kind: "snapshot",
        name,
        capturedAt,
        hash,
        scope: `${localized(T.scopePrefix)}${formatTime(capturedAt)}`,
        text: "",
        selected: true,
        operations: ["preview"],
      };
      const record: StoredSource = {
        context,
        storedAt: now().toISOString(),
        warnings: [localized(T.warning)],
        snapshot: bytes,
      };
      checkSourceLimits(session.state.sources, record);
      session.update((state) => ({
        ...state,
        sources: [...state.sources, record],
        activeSource: context.id,
      }));
      await session.saveNow();
      check();
      host.setAvatar("idle");
      return { name, kind: "snapshot", added: 1, sourceIds: [context.id] };
    } catch (failure) {
      if (!(failure instanceof Canceled)) host.setAvatar("idle");
      if (!current() && !(failure instanceof Canceled))
        throw new Canceled(localized(T.canceled), { cause: failure });
      throw failure;
    }
  });
}
