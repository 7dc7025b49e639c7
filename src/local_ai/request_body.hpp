// The JSON body of a chat request in the provider's dialect: OpenAI-compatible chat
// completions, Anthropic messages or Ollama chat. Objects are written with their members in
// ascending byte order of the names, compactly.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "local_ai/request_switches.hpp"
#include "local_ai/turn_input.hpp"
#include "tavro/common/result.hpp"

namespace tavro::local_ai {

struct AiRequestBody {
  nlohmann::json body;  // std::map-backed: members sorted by name
  std::optional<std::string> anthropic_beta;
};

// AI_REQUEST_INVALID when an Anthropic conversation has no turn left once leading assistant
// turns are dropped.
Result<AiRequestBody> build_ai_request_body(const AiTurnInput& input,
                                            const RequestSwitches& switches);

// Compact JSON text of a body; AI_REQUEST_INVALID when it cannot be written.
Result<std::string> serialize_request_body(const nlohmann::json& body);

}  // namespace tavro::local_ai
