// One request of the ask handler answered by the page's own agent: pick the provider, prepare
// excerpts, history, instructions and tools, run the loop, and turn the final text into a chat
// reply or a result document with its citations.
import type { ContextItem } from "../../context/contextItem";
import { localized } from "../../i18n/language";
import type { Citation } from "../cloud/citation";
import type { ResultFormat } from "../formats";
import { learningOn, type Memory, type Persona } from "../persona";
import { buildAgentInput } from "../prompts/agentInput";
import { buildSystemPrompt } from "../prompts/systemPrompt";
import { pictureInput } from "../providers/pictureInput";
import type { AgentSource } from "../sources";
import { cutText } from "../text";
import { buildAgentTools } from "../tools";
import type { AgentResult, MemoryAction, ToolContext } from "../tools/types";
import { collectCitations, removeUnbackedMarkers, stripThinkTags } from "./citations";
import { selectAgentExcerpts } from "./excerpts";
import { type Evidence, withCarried } from "../evidence";
import { agentBudget } from "./limits";
import { runAgentLoop } from "./loop";
import type { AgentMessage, AgentTransport } from "./messages";
import type { AiSelection } from "./providers";
import { splitResultTitle, withoutMarkdownWrapper } from "./resultTitle";
import { localAiTransport } from "./transport";

export type ConversationMessage = { role: "user" | "assistant"; content: string };

/** A picture the model sees; `recognizedText` when text was read from it locally. */
export type AttachedImage = { name: string; mime: string; data: string; recognizedText: boolean };

export type AssistantEvent =
  | { type: "progress"; message: string }
  | { type: "text"; text: string }
  | { type: "citation"; citation: Citation }
  | { type: "result"; title: string; markdown: string };

export type AssistantProgress =
  | { type: "activity"; tool: string; label: string }
  | { type: "reset" }
  | { type: "plan"; steps: string[] }
  | { type: "delivery"; format: ResultFormat; title?: string }
  | { type: "memory"; action: MemoryAction; memory: Memory }
  | { type: "warnings"; warnings: string[] };

export type AssistantTaskOptions = {
  request: { prompt: string; context: readonly ContextItem[] };
  sources: readonly AgentSource[];
  results: readonly AgentResult[];
  format: ResultFormat;
  /** The student named `format` themselves: a document is made in it whatever the model picks. */
  formatNamed?: boolean;
  history: readonly ConversationMessage[];
  selection?: AiSelection;
  persona?: Persona;
  images?: readonly AttachedImage[];
  signal: AbortSignal;
  onEvent: (event: AssistantEvent) => void;
  onProgress: (event: AssistantProgress) => void;
  transport?: AgentTransport;
  now?: () => Date;
  /** Passages an earlier result cited, in a revision of it: they open the passage list. */
  carried?: readonly Omit<Evidence, "id">[];
};

type RunCounts = {
  turns: number;
  toolCalls: number;
  tools: string[];
  /** The answer was still cut off when the continuations ran out. */
  incomplete?: boolean;
};

export type AssistantTaskResult =
  | ({ mode: "chat"; reply: string; format: ResultFormat; title?: string } & RunCounts)
  | ({ mode: "document"; format: ResultFormat; title: string } & RunCounts);

export const DEFAULT_SELECTION: AiSelection = {
  provider: "zai",
  model: "glm-5.3",
  effort: "high",
  label: "GLM",
  local: false,
};

const HISTORY_MESSAGES = 16;
const HISTORY_TEXT = 6_000;

function conversationHistory(history: readonly ConversationMessage[]): AgentMessage[] {
  return history
    .filter((message) => message.content.trim() !== "")
    .slice(-HISTORY_MESSAGES)
    .map((message) => ({
      role: message.role,
      content:
        message.content.length > HISTORY_TEXT
          ? `${cutText(message.content, HISTORY_TEXT)} […]`
          : message.content,
    }));
}

/** Whether the answer opens with a title, also inside a Markdown fence around all of it. */
function startsWithTitleHeading(text: string): boolean {
  return /^\s*# /.test(withoutMarkdownWrapper(text));
}

export async function runAssistantTask(
  options: AssistantTaskOptions,
): Promise<AssistantTaskResult> {
  const selection = options.selection ?? DEFAULT_SELECTION;
  // A Tavro result is read, never cited: none of its text is a numbered excerpt.
  const results = new Set(
    options.sources
      .filter((source) => source.tavroResult !== undefined)
      .map((source) => source.contextId),
  );
  const citable = options.request.context.filter((item) => !results.has(item.id));
  const excerpts = withCarried(
    options.carried ?? [],
    selectAgentExcerpts({ ...options.request, context: citable }),
  );
  const { onEvent, onProgress } = options;

  const context: ToolContext = {
    sources: options.sources,
    results: options.results,
    evidence: [...excerpts],
    delivery: {
      format: options.format,
      created: false,
      ...(options.formatNamed === true ? { named: true } : {}),
    },
    memories: {
      items: [...(options.persona?.memories ?? [])],
      learn: learningOn(options.persona),
    },
    onPlan: (steps) => onProgress({ type: "plan", steps }),
    onDelivery: (format, title) =>
      onProgress(
        title === undefined ? { type: "delivery", format } : { type: "delivery", format, title },
      ),
    onMemory: (action, memory) => onProgress({ type: "memory", action, memory }),
    onWarnings: (warnings) => onProgress({ type: "warnings", warnings }),
  };
  if (options.now !== undefined) context.now = options.now;

  onEvent({
    type: "progress",
    message: localized({ de: "Tavro denkt nach.", en: "Tavro is thinking." }),
  });

  const images = options.images ?? [];
  const run = await runAgentLoop({
    transport: options.transport ?? localAiTransport(selection),
    tools: buildAgentTools(context),
    onEvent: (event) => {
      if (event.type === "text") onEvent({ type: "text", text: event.text });
      else if (event.type === "reset") onProgress({ type: "reset" });
      else if (event.type === "activity") onProgress(event);
    },
    signal: options.signal,
    budget: agentBudget(selection),
    system: buildSystemPrompt(options.now?.() ?? new Date(), {
      format: options.format,
      sources: options.sources.length,
      ...(options.persona === undefined ? {} : { persona: options.persona }),
      local: selection.local,
    }),
    history: conversationHistory(options.history),
    input: buildAgentInput(
      options.request,
      excerpts,
      options.sources,
      images.map(({ name, recognizedText }) => ({ name, recognizedText })),
      pictureInput(selection.provider, selection.model),
    ),
    images: images.map((image) => ({ mime: image.mime, data: image.data })),
  });

  const text = removeUnbackedMarkers(stripThinkTags(run.text), context.evidence);
  // Citations come from the text that is kept: a result's title line is not part of it.
  const cite = (kept: string) => {
    for (const citation of collectCitations(kept, context.evidence)) {
      onEvent({ type: "citation", citation });
    }
  };

  const counts: RunCounts = {
    turns: run.turns,
    toolCalls: run.toolCalls,
    tools: run.tools,
    ...(run.incomplete ? { incomplete: true } : {}),
  };
  const delivery = context.delivery;
  if (!delivery.created && !startsWithTitleHeading(text)) {
    const reply = text.trim();
    cite(reply);
    return delivery.title === undefined
      ? { mode: "chat", reply, format: delivery.format, ...counts }
      : { mode: "chat", reply, format: delivery.format, title: delivery.title, ...counts };
  }
  if (!delivery.created) onProgress({ type: "delivery", format: delivery.format });
  const split = splitResultTitle(text);
  const title = delivery.title ?? split.title;
  // With a title of its own, a document that opens with a section heading (an Excel sheet
  // name, say) keeps that heading: the split would otherwise drop it for a title not used.
  const markdown =
    delivery.title !== undefined && !startsWithTitleHeading(text) ? text : split.body;
  cite(markdown);
  onEvent({ type: "result", title, markdown });
  return { mode: "document", format: delivery.format, title, ...counts };
}
