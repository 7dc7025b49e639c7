import { describe, expect, it } from "vitest";
import { pictureInput } from "./pictureInput";

describe("pictureInput", () => {
  it.each([
    ["zai", "glm-5.3", "blind"],
    ["anthropic", "claude-sonnet-4-5", "sees"],
    ["gemini", "gemini-2.5-flash", "sees"],
    ["openai", "gpt-4o-mini", "sees"],
    ["openai", "gpt-5", "sees"],
    ["openai", "o3-mini", "unknown"],
    ["openai", "gpt-3.5-turbo", "unknown"],
    ["ollama", "qwen3:8b", "unknown"],
    ["ollama", "qwen2.5vl:7b", "sees"],
    ["ollama", "qwen2.5-vl:7b", "sees"],
    ["ollama", "llava:13b", "sees"],
    ["ollama", "gemma3:4b", "sees"],
    ["lmstudio", "qwen/qwen2.5-vl-7b", "sees"],
    ["groq", "meta-llama/llama-4-scout-17b-16e-instruct", "sees"],
    ["groq", "llama-3.3-70b-versatile", "unknown"],
    ["mistral", "pixtral-large-latest", "sees"],
    ["openrouter", "anthropic/claude-sonnet-4.5", "sees"],
    ["openrouter", "deepseek/deepseek-chat", "unknown"],
    ["tavro", "tavro", "unknown"],
  ])("%s %s: %s", (provider, model, input) => {
    expect(pictureInput(provider, model)).toBe(input);
  });
});
