// One admitted model turn as the request builder and the retry rules see it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "local_ai/agent_messages.hpp"
#include "local_ai/providers/provider_table.hpp"

namespace tavro::local_ai {

enum class Effort : std::uint8_t { kLow, kHigh, kMax };

// "low", "high" or "max" exactly; nothing otherwise.
std::optional<Effort> parse_effort(std::string_view text);
std::string_view effort_text(Effort effort);
// "low" stays "low"; "high" and "max" become "high".
std::string_view coarse_effort_text(Effort effort);

struct AiTurnInput {
  const providers::AiProvider* provider = nullptr;
  std::string request_id;
  std::string model;
  Effort effort = Effort::kHigh;
  std::uint32_t max_tokens = 0;
  std::vector<AgentMessage> messages;
  std::vector<ToolSpec> tools;
  bool tool_choice_auto = true;
};

}  // namespace tavro::local_ai
