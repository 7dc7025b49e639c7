// The conversation as the native side reads it for a model turn, and what one turn returns.
export type FunctionCall = { name: string; arguments: string };

export type ToolCall = {
  id: string;
  type: string;
  function: FunctionCall;
  /** Provider-specific; sent back unchanged with the call. */
  extra_content?: unknown;
};

export type ImagePart = { mime: string; data: string };

export type AgentRole = "system" | "user" | "assistant" | "tool";

export type AgentMessage = {
  role: AgentRole;
  content: string;
  tool_calls?: ToolCall[];
  tool_call_id?: string;
  reasoning_content?: string;
  images?: ImagePart[];
};

export type ToolSpec = {
  type: "function";
  function: { name: string; description: string; parameters: Record<string, unknown> };
};

export type ToolChoice = "auto" | "none";

export type TransportRequest = {
  messages: AgentMessage[];
  tools?: ToolSpec[];
  toolChoice?: ToolChoice;
  maxTokens: number;
};

export type TransportReply = {
  text: string;
  toolCalls: ToolCall[];
  reasoning?: string;
  finishReason?: string;
  /** The stream broke off after answer text; "length" then means cut, not a token limit. */
  interrupted?: boolean;
};

/** One model turn: streams text pieces to `onText`, settles with the turn's outcome. */
export type AgentTransport = (
  request: TransportRequest,
  onText: (text: string) => void,
  signal: AbortSignal,
) => Promise<TransportReply>;
