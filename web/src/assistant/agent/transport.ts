// One model turn over the native side: subscribe to the turn's events, then start it; settle
// on its closing event. A turn the page gives up on (stopped by the student or timed out) is
// also cancelled natively, so it frees its run slot and stops streaming from the provider.
import { errorText } from "../../i18n/errorTexts";
import { localized } from "../../i18n/language";
import { invokeNative, listenNative, type Unlisten } from "../../native";
import { abortError } from "./abort";
import type { AgentTransport, ToolCall, TransportReply } from "./messages";

export type TransportSelection = {
  provider: string;
  model: string;
  effort: string;
  label: string;
  local: boolean;
};

export const TURN_TIMEOUT_MS = 600_000;
export const LOCAL_TURN_TIMEOUT_MS = 900_000;

export function turnTimeoutText(): string {
  return localized({
    de: "Die KI hat zu lange gebraucht. Deine Aufgabe bleibt erhalten – versuch es noch einmal.",
    en: "The AI took too long. Your task is kept – please try again.",
  });
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isToolCall(value: unknown): value is ToolCall {
  if (!isRecord(value) || typeof value.id !== "string" || typeof value.type !== "string") {
    return false;
  }
  const fn = value.function;
  return isRecord(fn) && typeof fn.name === "string" && typeof fn.arguments === "string";
}

/** The end-of-turn record of a "done" event, or undefined when it is malformed. */
function readTurn(text: string, turn: unknown): TransportReply | undefined {
  const record = turn === undefined ? {} : turn;
  if (!isRecord(record)) return undefined;
  const calls = record.toolCalls ?? [];
  if (!Array.isArray(calls) || !calls.every(isToolCall)) return undefined;
  const reply: TransportReply = { text, toolCalls: calls };
  if (typeof record.reasoning === "string") reply.reasoning = record.reasoning;
  if (typeof record.finishReason === "string") reply.finishReason = record.finishReason;
  if (record.interrupted === true) reply.interrupted = true;
  return reply;
}

export function localAiTransport(selection: TransportSelection): AgentTransport {
  return (request, onText, signal) =>
    new Promise<TransportReply>((resolve, reject) => {
      if (signal.aborted) {
        reject(abortError());
        return;
      }
      const requestId = crypto.randomUUID();
      let settled = false;
      let text = "";
      let unlisten: Unlisten | undefined;
      // The start command's fate: not sent, pending, accepted or refused.
      let start: "unsent" | "pending" | "accepted" | "refused" = "unsent";
      let cancelWanted = false;

      const cancelNatively = () => {
        if (start === "accepted") {
          invokeNative("cancel_local_ai", { requestId }).catch(() => {});
        } else if (start === "pending") {
          // Cancelling before the turn is registered would find nothing; wait for the start.
          cancelWanted = true;
        }
      };

      const settle = (outcome: () => void) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        signal.removeEventListener("abort", onAbort);
        unlisten?.();
        outcome();
      };

      const onAbort = () => {
        if (settled) return;
        cancelNatively();
        settle(() => reject(abortError()));
      };

      const timer = setTimeout(
        () => {
          if (settled) return;
          cancelNatively();
          settle(() => reject(new Error(turnTimeoutText())));
        },
        selection.local ? LOCAL_TURN_TIMEOUT_MS : TURN_TIMEOUT_MS,
      );
      signal.addEventListener("abort", onAbort);

      const onEvent = (payload: unknown) => {
        if (settled || !isRecord(payload) || payload.requestId !== requestId) return;
        switch (payload.kind) {
          case "text":
            if (typeof payload.text === "string" && payload.text !== "") {
              text += payload.text;
              onText(payload.text);
            }
            return;
          case "done": {
            const reply = readTurn(text, payload.turn);
            settle(() =>
              reply === undefined
                ? reject(new Error(errorText({ code: "AI_INVALID_RESPONSE" }, selection.label)))
                : resolve(reply),
            );
            return;
          }
          case "cancelled":
            // Only a stop ends a turn so (the student's, or the program ending): the run is
            // cancelled with what it has shown, not failed.
            settle(() => reject(abortError()));
            return;
          case "error":
            settle(() =>
              reject(
                new Error(
                  errorText({ code: payload.code, message: payload.message }, selection.label),
                ),
              ),
            );
            return;
          default:
            return;
        }
      };

      listenNative("tavro:local-ai", onEvent).then(
        (stop) => {
          if (settled) {
            stop();
            return;
          }
          unlisten = stop;
          start = "pending";
          const args: Record<string, unknown> = {
            requestId,
            messages: request.messages,
            provider: selection.provider,
            model: selection.model,
            effort: selection.effort,
            maxTokens: request.maxTokens,
            toolChoice: request.toolChoice ?? "auto",
          };
          if (request.tools !== undefined) args.tools = request.tools;
          invokeNative("start_local_ai", args).then(
            () => {
              start = "accepted";
              if (cancelWanted) invokeNative("cancel_local_ai", { requestId }).catch(() => {});
            },
            (failure: unknown) => {
              start = "refused";
              settle(() => reject(new Error(errorText(failure, selection.label))));
            },
          );
        },
        (failure: unknown) => {
          // Without the subscription the answer could never arrive; do not start the turn.
          settle(() => reject(new Error(errorText(failure, selection.label))));
        },
      );
    });
}
