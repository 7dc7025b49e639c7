// One admitted model turn from request to closing event: sends the request (retrying a
// refused one with less in the body), streams the reply through TurnStream, sends the answer
// text in batches and ends with exactly one closing event, after the turn left the registry.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "lib/app.hpp"
#include "lib/native_state.hpp"
#include "local_ai/turn_input.hpp"
#include "local_ai/turn_record.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::local_ai {

struct AiTurnJob {
  AiTurnInput input;
  std::optional<SecretText> key;  // none for local servers and our own service
  app::RunHandle handle;          // the entry this turn made in the run registry
};

// Sends one batch of answer text to the pages.
using TextEmitter = std::function<void(std::string_view text)>;

// The turn up to its outcome, without registry or closing event. Blocks the calling thread;
// AI_CANCELLED once the job's cancel flag is seen.
Result<TurnRecord> execute_ai_turn(const AiTurnJob& job, const TextEmitter& emit_text);

// The whole turn: execute_ai_turn, then the registry entry is removed (only when it is still
// this turn's own), then the closing event goes to every window. Never throws.
void run_ai_turn(app::App& app, AiTurnJob job);

// Sends a "tavro:local-ai" payload to every window; a failing emit is dropped.
void emit_local_ai_payload(app::App& app, const std::optional<std::string>& payload);

}  // namespace tavro::local_ai
