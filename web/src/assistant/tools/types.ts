// What a tool is and what it works on. One tool context serves one request.
import type { Evidence } from "../evidence";
import type { ResultFormat } from "../formats";
import type { Memory } from "../persona";
import type { AgentSource } from "../sources";

export type ToolArguments = Record<string, unknown>;

export type AgentTool = {
  name: string;
  /** Sent to the model, in the interface language. */
  description: string;
  /** JSON Schema of the arguments object. */
  parameters: Record<string, unknown>;
  /** Short activity text for the view while the tool runs. */
  label: (args: ToolArguments) => string;
  run: (args: ToolArguments, signal: AbortSignal) => string | Promise<string>;
};

/** A passage an earlier result cited, as the run's evidence would hold it (without its id). */
export type CitedPassage = Omit<Evidence, "id">;

/** An earlier result the model may read back. */
export type AgentResult = {
  id: string;
  title: string;
  updatedAt: string;
  /**
   * The result as Markdown, starting with its title, each marker naming the run's number of the
   * passage it cited (`cite` registers it); `warnings` name the citations that could not be.
   */
  read: (cite: (passage: CitedPassage) => number) => { markdown: string; warnings: string[] };
};

export type Delivery = {
  format: ResultFormat;
  title?: string;
  created: boolean;
  /** The student named the format: the model cannot change it. */
  named?: boolean;
};

export type MemoryAction = "saved" | "forgotten";

export type ToolContext = {
  sources: readonly AgentSource[];
  results: readonly AgentResult[];
  evidence: Evidence[];
  delivery: Delivery;
  memories: { items: Memory[]; learn: boolean };
  onPlan?: (steps: string[]) => void;
  onDelivery?: (format: ResultFormat, title: string | undefined) => void;
  onMemory?: (action: MemoryAction, memory: Memory) => void;
  /** What the run's result must say (a citation of an earlier result that was not carried). */
  onWarnings?: (warnings: string[]) => void;
  /** The clock; tests pin it. */
  now?: () => Date;
};

/** A misuse the model can read and correct; the loop hands it back as a tool result. */
export class ToolError extends Error {
  override name = "ToolError";
}
