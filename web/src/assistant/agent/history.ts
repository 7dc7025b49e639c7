// Keeping the conversation within the provider's budget before every turn. Only reasoning and
// long tool results are shortened; the model can read a shortened result again.
import { localized } from "../../i18n/language";
import { cutText, utf8Length } from "../text";
import type { AgentMessage } from "./messages";

const LONG_TOOL_RESULT = 600;
const KEPT_OF_TOOL_RESULT = 500;

/** UTF-8 bytes of the content, the calls' JSON text and the reasoning. */
export function messageSize(message: AgentMessage): number {
  let size = utf8Length(message.content);
  if (message.tool_calls !== undefined) size += utf8Length(JSON.stringify(message.tool_calls));
  if (message.reasoning_content !== undefined) size += utf8Length(message.reasoning_content);
  return size;
}

export function historySize(messages: readonly AgentMessage[]): number {
  return messages.reduce((total, message) => total + messageSize(message), 0);
}

/** Shortens the list in place when it exceeds `budget` bytes; it may stay above it. */
export function trimHistory(messages: AgentMessage[], budget: number): void {
  let total = historySize(messages);
  if (total <= budget) return;
  for (const message of messages) {
    if (message.role === "assistant" && message.reasoning_content !== undefined) {
      total -= utf8Length(message.reasoning_content);
      delete message.reasoning_content;
    }
  }
  const note = localized({
    de: "[… gekürzt – bei Bedarf erneut lesen]",
    en: "[… shortened – read again if needed]",
  });
  for (let index = 0; index < messages.length - 1 && total > budget; index += 1) {
    const message = messages[index]!;
    if (message.role !== "tool" || message.content.length <= LONG_TOOL_RESULT) continue;
    const before = utf8Length(message.content);
    message.content = `${cutText(message.content, KEPT_OF_TOOL_RESULT)}\n${note}`;
    total += utf8Length(message.content) - before;
  }
}
