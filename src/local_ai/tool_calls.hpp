// Assembly of the tool calls a provider streams in pieces: OpenAI-compatible deltas keyed by
// index, Anthropic tool-use blocks with JSON input fragments, and Ollama's whole calls.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_ai/stream_state.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

inline constexpr std::size_t kMaxStreamedNameBytes = 256;
inline constexpr std::size_t kMaxStreamedArgumentBytes = 65536;
inline constexpr std::size_t kMaxExtraContentBytes = 65536;

// One element of an OpenAI-compatible "/delta/tool_calls" array. Fails (AI_INVALID_RESPONSE)
// when a name or the arguments grow past their bound.
Status merge_tool_call_delta(std::vector<ToolCallSlot>& slots, const nlohmann::json& element,
                             bool keep_extra_content);

// An Anthropic "content_block" of type "tool_use". The new slot's index, or nothing when all
// slots are taken (the block is then ignored).
Result<std::optional<std::size_t>> open_tool_use_slot(std::vector<ToolCallSlot>& slots,
                                                      const nlohmann::json& block);

// An Anthropic "input_json_delta" fragment for a tool-use block's slot.
Status append_tool_input(ToolCallSlot& slot, std::string_view partial_json);

// One element of an Ollama message's "tool_calls"; ignored once all slots are taken.
Status add_complete_tool_call(std::vector<ToolCallSlot>& slots, const nlohmann::json& element);

}  // namespace tavro::local_ai
