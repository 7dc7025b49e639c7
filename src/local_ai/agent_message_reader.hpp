// Strict reading of the conversation records the page sends: exactly the known members, each
// once, a required member present; optional members may be absent or null; a record may also
// be an array of its members in declared order. Failures are JSON_INVALID errors whose text
// names the record ("missing field `role` in struct AgentMessage"), for the command's
// argument-error text.
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_ai/agent_messages.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

Result<ImagePart> read_image_part(const nlohmann::json& value);
Result<FunctionCall> read_function_call(const nlohmann::json& value);
Result<ToolCall> read_tool_call(const nlohmann::json& value);
Result<AgentMessage> read_agent_message(const nlohmann::json& value);
Result<ToolFunction> read_tool_function(const nlohmann::json& value);
Result<ToolSpec> read_tool_spec(const nlohmann::json& value);

Result<std::vector<AgentMessage>> read_agent_messages(const nlohmann::json& value);
Result<std::vector<ToolSpec>> read_tool_specs(const nlohmann::json& value);

// The same from JSON text, parsed strictly (a member given twice is refused here too).
Result<std::vector<AgentMessage>> read_agent_messages_text(std::string_view text);
Result<std::vector<ToolSpec>> read_tool_specs_text(std::string_view text);

}  // namespace tavro::local_ai
