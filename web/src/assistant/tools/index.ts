// The tools offered to the model for one request, in the order they are described to it.
import { calculateTool } from "./calculateTool";
import { createDocumentTool, setPlanTool } from "./deliveryTools";
import { forgetMemoryTool, rememberTool } from "./memoryTools";
import { listResultsTool, readResultTool } from "./resultTools";
import { listSourcesTool, readSourceTool, searchSourcesTool } from "./sourceTools";
import { analyzeTableTool } from "./tableTool";
import type { AgentTool, ToolContext } from "./types";

export function buildAgentTools(context: ToolContext): AgentTool[] {
  const tools = [
    listSourcesTool(context),
    readSourceTool(context),
    searchSourcesTool(context),
    analyzeTableTool(context),
    calculateTool(),
    listResultsTool(context),
    readResultTool(context),
    setPlanTool(context),
    createDocumentTool(context),
  ];
  if (context.memories.learn) tools.push(rememberTool(context), forgetMemoryTool(context));
  return tools;
}

export { ToolError } from "./types";
export type {
  AgentResult,
  AgentTool,
  Delivery,
  MemoryAction,
  ToolArguments,
  ToolContext,
} from "./types";
