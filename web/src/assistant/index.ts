// The assistant of the page: task planning, prompts, the agent's tools and its loop.
export { detectRequestedFormat, defaultFormat, planTask } from "./planning/planTask";
export type { PlanSource, TaskPlan } from "./planning/planTask";
export { suggestionChips, type SuggestionChip } from "./planning/suggestions";
export { agentPrompt, buildCloudBrief, PROMPT_LIMIT } from "./planning/cloudBrief";
export { buildSystemPrompt, type SystemPromptOptions } from "./prompts/systemPrompt";
export { buildAgentInput } from "./prompts/agentInput";
export { isImageDescription, mentionsTextRecognition } from "./prompts/materialHints";
export { formatLabel, isResultFormat, RESULT_FORMATS, type ResultFormat } from "./formats";
export { kindWord, type AgentSource, type SourceKind, type SourcePage } from "./sources";
export type { Memory, Persona } from "./persona";
export type { Evidence } from "./evidence";
export { buildAgentTools, ToolError } from "./tools";
export type { AgentResult, AgentTool, Delivery, ToolContext } from "./tools";
export { calculate, CalculationError } from "./tools/calculator";
export { agentBudget, agentLimits, type AgentBudget } from "./agent/limits";
export { runAgentLoop, type AgentLoopEvent, type AgentLoopResult } from "./agent/loop";
export { localAiTransport, type TransportSelection } from "./agent/transport";
export type {
  AgentMessage,
  AgentTransport,
  ImagePart,
  ToolCall,
  ToolSpec,
  TransportReply,
  TransportRequest,
} from "./agent/messages";
export { isAbortError } from "./agent/abort";
export { selectAgentExcerpts, type Excerpt } from "./agent/excerpts";
export { collectCitations, stripThinkTags } from "./agent/citations";
export { splitResultTitle } from "./agent/resultTitle";
export {
  normalizeAiStatus,
  selectAiProvider,
  type AiSelection,
  type AiSettings,
  type AiStatusView,
  type ProviderStatus,
} from "./agent/providers";
export { readAiStatus, setAiKey, testAiProvider } from "./agent/aiCommands";
export {
  DEFAULT_SELECTION,
  runAssistantTask,
  type AssistantEvent,
  type AssistantProgress,
  type AssistantTaskOptions,
  type AssistantTaskResult,
  type ConversationMessage,
} from "./agent/assistantTask";
