// The end-of-turn record that the closing "done" event carries, and the reasoning record in
// which an Anthropic turn's content blocks go to the page and come back with the next request.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_ai/agent_messages.hpp"
#include "local_ai/stream_state.hpp"

namespace tavro::local_ai {

struct TurnRecord {
  std::vector<ToolCall> tool_calls;
  std::string reasoning;  // empty when there is none
  std::optional<std::string> finish_reason;
  // The stream broke after answer text: "length" then means cut off, not a token limit.
  bool interrupted = false;
  bool operator==(const TurnRecord&) const = default;
};

// Repairs ids and names instead of failing; never fails.
TurnRecord finalize_turn(const AiStreamState& state);

// The turn's content blocks as the compact reasoning-record text, or nothing when the turn
// has no replayable thinking (none, interrupted, an ignored block, or too large).
std::optional<std::string> write_reasoning_record(const AiStreamState& state,
                                                  const std::vector<ToolCall>& tool_calls);

// Reads a reasoning record back: a JSON array of 1 to 128 known blocks, each rebuilt with
// only its known members. Nothing when any element is unknown or malformed.
std::optional<nlohmann::json> read_reasoning_record(std::string_view text);

}  // namespace tavro::local_ai
