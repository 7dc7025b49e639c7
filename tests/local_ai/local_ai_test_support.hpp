// Builders shared by the AI client tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "local_ai/agent_messages.hpp"
#include "local_ai/providers/provider_table.hpp"
#include "local_ai/turn_input.hpp"

namespace tavro::local_ai::testing {

// Looks up a provider row by exact id. The id is streamed into the failure so that a wrong id in a
// test is named.
inline const providers::AiProvider& row(std::string_view id) {
  auto found = providers::find_ai_provider(id);
  EXPECT_TRUE(found.ok()) << id;
  return **found;
}

inline AgentMessage system_message(std::string text) {
  return AgentMessage{.role = "system", .content = std::move(text)};
}
inline AgentMessage user_message(std::string text) {
  return AgentMessage{.role = "user", .content = std::move(text)};
}
inline AgentMessage assistant_message(std::string text) {
  return AgentMessage{.role = "assistant", .content = std::move(text)};
}
// The tool_call_id is what ties a tool result to the call it answers.
inline AgentMessage tool_message(std::string call_id, std::string text) {
  AgentMessage message{.role = "tool", .content = std::move(text)};
  message.tool_call_id = std::move(call_id);
  return message;
}
// The type is always "function". arguments is raw JSON text passed through unchanged, and it may
// be empty.
inline ToolCall tool_call(std::string id, std::string name, std::string arguments) {
  return ToolCall{.id = std::move(id),
                  .type = "function",
                  .function = {.name = std::move(name), .arguments = std::move(arguments)}};
}
// Fixed base64 data labelled image/png, for tests that need an image part.
inline ImagePart png_image() {
  return ImagePart{.mime = "image/png", .data = "iVBORw0KGgoAAAANSUhEUg=="};
}
inline ToolSpec tool_spec(std::string name) {
  return ToolSpec{.type = "function",
                  .function = {.name = std::move(name),
                               .description = "Reads a source",
                               .parameters = nlohmann::json{{"type", "object"}}}};
}

// The request id, effort and token limit are fixed, so tests vary only the provider, model and
// messages. The id matches kId in the event tests, and provider points at the table row returned
// by row.
inline AiTurnInput turn_for(std::string_view provider, std::string model,
                            std::vector<AgentMessage> messages) {
  AiTurnInput input;
  input.provider = &row(provider);
  input.request_id = "0b4b3a0e-5d0c-4c36-9d0e-2f3b8f0a9c11";
  input.model = std::move(model);
  input.effort = Effort::kHigh;
  input.max_tokens = 65536;
  input.messages = std::move(messages);
  return input;
}

}  // namespace tavro::local_ai::testing
