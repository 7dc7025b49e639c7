// The checks of a start_local_ai request before any key is read or a run is registered, in
// their fixed order; the first failure is the reply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "local_ai/agent_messages.hpp"
#include "local_ai/turn_input.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

inline constexpr std::uint32_t kMinMaxTokens = 512;
inline constexpr std::uint32_t kMaxMaxTokens = 65536;
inline constexpr std::size_t kMaxLegacyInput = 2097152;

// The command's arguments once read (absent optional arguments are empty).
struct LocalAiArguments {
  std::string request_id;
  std::optional<std::string> system;  // older form: the system text
  std::optional<std::string> input;   // older form: the user text
  std::optional<std::vector<AgentMessage>> messages;
  std::optional<std::vector<ToolSpec>> tools;
  std::optional<std::string> provider;  // absent: "zai"
  std::string model;
  std::string effort;
  std::uint32_t max_tokens = 0;
  std::optional<std::string> tool_choice;  // absent: "auto"
};

// Provider, request id, model, effort, token budget, tool choice, the conversation (either
// messages or the older system + input pair) and its limits. AI_REQUEST_INVALID or
// AI_REQUEST_TOO_LARGE.
Result<AiTurnInput> check_local_ai_arguments(LocalAiArguments arguments);

// Whether a turn with this provider needs the student's key from the keychain (not for local
// servers, not for our own service).
bool needs_provider_key(const providers::AiProvider& provider);

}  // namespace tavro::local_ai
