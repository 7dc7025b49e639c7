// How much one request may use: turns, tool calls, and the size of what goes to the model.
export const agentLimits = {
  /** Model turns per request. */
  turns: 10,
  /** Tool calls run per turn; more are dropped. */
  toolCallsPerTurn: 6,
  /** Characters kept of one tool result. */
  toolResult: 14_000,
  /** Default size budget of the message list, in UTF-8 bytes. */
  history: 360_000,
  /** Times a cut-off answer may be continued. */
  continuations: 2,
  /** Default output limit sent as `maxTokens`. */
  finalTokens: 24_000,
} as const;

export type AgentBudget = {
  /** UTF-8 bytes of the message list. */
  history: number;
  /** Characters kept of one tool result. */
  toolResult: number;
  /** Output tokens asked for. */
  output?: number;
};

/** The budget that suits a provider: small for local models, large for long-context ones. */
export function agentBudget(selection: {
  provider: string;
  local?: boolean;
}): Required<AgentBudget> {
  if (selection.local === true) return { history: 48_000, toolResult: 6_000, output: 24_000 };
  switch (selection.provider) {
    case "tavro":
      return { history: 240_000, toolResult: 14_000, output: 24_000 };
    case "anthropic":
      return { history: 1_200_000, toolResult: 14_000, output: 48_000 };
    case "gemini":
      return { history: 1_200_000, toolResult: 14_000, output: 24_000 };
    case "openai":
      return { history: 800_000, toolResult: 14_000, output: 32_000 };
    default:
      return { history: 360_000, toolResult: 14_000, output: 24_000 };
  }
}
