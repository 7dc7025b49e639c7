// The agent loop: send the conversation, run the tools the model asks for, feed their results
// back, and repeat until the model writes a final answer. Tool failures never end the loop;
// they become results the model can read and correct.
import { localized } from "../../i18n/language";
import type { AgentTool, ToolArguments } from "../tools/types";
import { cutText } from "../text";
import { abortError } from "./abort";
import { trimHistory } from "./history";
import { agentLimits, type AgentBudget } from "./limits";
import type { AgentMessage, AgentTransport, ImagePart, ToolCall, ToolSpec } from "./messages";

export type AgentLoopEvent =
  | { type: "turn"; index: number }
  | { type: "text"; text: string }
  /** The text streamed in this turn belonged to a tool-calling turn; the view discards it. */
  | { type: "reset" }
  | { type: "activity"; tool: string; label: string };

export type AgentLoopOptions = {
  transport: AgentTransport;
  tools: readonly AgentTool[];
  onEvent: (event: AgentLoopEvent) => void;
  signal: AbortSignal;
  budget?: AgentBudget;
  maxTurns?: number;
  system: string;
  history?: readonly AgentMessage[];
  input: string;
  images?: ImagePart[];
};

export type AgentLoopResult = {
  /** The final answer, continuation pieces joined. */
  text: string;
  turns: number;
  toolCalls: number;
  /** Names of the tools run, in order, with repeats. */
  tools: string[];
  /** The connection still broke off in the last piece, after every continuation. */
  incomplete: boolean;
};

const LABEL = 120;

export function emptyAnswerText(): string {
  return localized({
    de: "Die KI hat kein Ergebnis geliefert. Versuch es noch einmal.",
    en: "The AI returned no result. Please try again.",
  });
}

function finalTurnNote(): string {
  return localized({
    de: "Du hast genug Informationen gesammelt. Rufe keine Werkzeuge mehr auf und schreibe jetzt deine vollständige, fertige Antwort.",
    en: "You have gathered enough information. Do not call any more tools and write your complete, finished answer now.",
  });
}

function continuationNote(): string {
  return localized({
    de: "Deine Antwort wurde abgeschnitten. Schreibe exakt an der Stelle weiter, an der sie endet – ohne Wiederholung, ohne Einleitung.",
    en: "Your answer was cut off. Continue exactly where it ends – no repetition, no introduction.",
  });
}

function toolSpec(tool: AgentTool): ToolSpec {
  return {
    type: "function",
    function: { name: tool.name, description: tool.description, parameters: tool.parameters },
  };
}

function parseArguments(text: string): ToolArguments | undefined {
  try {
    const value: unknown = JSON.parse(text.trim() === "" ? "{}" : text);
    if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
    return value as ToolArguments;
  } catch {
    return undefined;
  }
}

function failureText(message: string): string {
  return `${localized({ de: "Fehler", en: "Error" })}: ${message}`;
}

async function runCall(
  call: ToolCall,
  tools: readonly AgentTool[],
  options: AgentLoopOptions,
): Promise<string> {
  const name = call.function.name;
  const tool = tools.find((candidate) => candidate.name === name);
  if (tool === undefined) {
    const available = tools.map((candidate) => candidate.name).join(", ");
    return failureText(
      localized({
        de: `Das Werkzeug „${name}“ gibt es nicht. Verfügbar: ${available}.`,
        en: `The tool “${name}” does not exist. Available: ${available}.`,
      }),
    );
  }
  const args = parseArguments(call.function.arguments);
  if (args === undefined) {
    return failureText(
      localized({
        de: "Die Argumente waren kein gültiges JSON-Objekt.",
        en: "The arguments were not a valid JSON object.",
      }),
    );
  }
  let label: string;
  try {
    label = cutText(tool.label(args), LABEL);
  } catch {
    label = localized({ de: "Arbeitet …", en: "Working …" });
  }
  options.onEvent({ type: "activity", tool: name, label });
  try {
    return await tool.run(args, options.signal);
  } catch (failure) {
    if (options.signal.aborted) throw abortError();
    return failureText(failure instanceof Error ? failure.message : String(failure));
  }
}

export async function runAgentLoop(options: AgentLoopOptions): Promise<AgentLoopResult> {
  const { transport, tools, onEvent, signal } = options;
  const maxTurns = Math.max(1, options.maxTurns ?? agentLimits.turns);
  const budget = options.budget ?? {
    history: agentLimits.history,
    toolResult: agentLimits.toolResult,
  };
  const maxTokens = budget.output ?? agentLimits.finalTokens;
  const specs = tools.map(toolSpec);

  const user: AgentMessage = { role: "user", content: options.input };
  if (options.images !== undefined && options.images.length > 0) user.images = options.images;
  const messages: AgentMessage[] = [
    { role: "system", content: options.system },
    ...(options.history ?? []).map((message) => ({ ...message })),
    user,
  ];

  let finalText = "";
  let continuations = 0;
  let toolCallCount = 0;
  const toolNames: string[] = [];

  for (let index = 0; ; index += 1) {
    if (signal.aborted) throw abortError();
    const lastTurn = index >= maxTurns - 1;
    if (lastTurn && index > 0 && finalText === "") {
      messages.push({ role: "user", content: finalTurnNote() });
    }
    onEvent({ type: "turn", index });
    trimHistory(messages, budget.history);

    const noTools = lastTurn || continuations > 0;
    let streamed = false;
    const reply = await transport(
      {
        messages,
        ...(specs.length > 0 ? { tools: specs, toolChoice: noTools ? "none" : "auto" } : {}),
        maxTokens,
      },
      (text) => {
        streamed = true;
        onEvent({ type: "text", text });
      },
      signal,
    );
    const calls = noTools ? [] : reply.toolCalls.slice(0, agentLimits.toolCallsPerTurn);
    const reasoning =
      reply.reasoning !== undefined && reply.reasoning !== "" ? reply.reasoning : undefined;

    if (calls.length === 0) {
      finalText += reply.text;
      if (
        reply.finishReason === "length" &&
        reply.text.trim() !== "" &&
        continuations < agentLimits.continuations
      ) {
        continuations += 1;
        const assistant: AgentMessage = { role: "assistant", content: reply.text };
        if (reasoning !== undefined) assistant.reasoning_content = reasoning;
        messages.push(assistant, { role: "user", content: continuationNote() });
        continue;
      }
      if (finalText.trim() === "") throw new Error(emptyAnswerText());
      // A model that reached its token limit ends "length" without being cut off; only a
      // broken stream makes the answer incomplete.
      const incomplete = reply.finishReason === "length" && reply.interrupted === true;
      return {
        text: finalText,
        turns: index + 1,
        toolCalls: toolCallCount,
        tools: toolNames,
        incomplete,
      };
    }

    if (streamed) onEvent({ type: "reset" });
    const assistant: AgentMessage = { role: "assistant", content: reply.text, tool_calls: calls };
    if (reasoning !== undefined) assistant.reasoning_content = reasoning;
    messages.push(assistant);
    for (const call of calls) {
      toolCallCount += 1;
      toolNames.push(call.function.name);
      const result = await runCall(call, tools, options);
      messages.push({
        role: "tool",
        tool_call_id: call.id,
        content: cutText(
          result === "" ? localized({ de: "(leer)", en: "(empty)" }) : result,
          budget.toolResult,
        ),
      });
    }
  }
}
