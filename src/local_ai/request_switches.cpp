/*
 * Decides what a chat request body may contain and which part to drop when a provider refuses it.
 * initial_switches sets the starting state. After a 400 or 422, choose_retry inspects the
 * lowercased error body and names at most one switch. apply_retry then turns that switch off
 * before the body is built again.
 */
#include "local_ai/request_switches.hpp"

#include <algorithm>
#include <string>

#include "local_ai/error_mapping.hpp"
#include "local_ai/text_util.hpp"

namespace tavro::local_ai {

RequestSwitches initial_switches(const AiTurnInput& input) {
  RequestSwitches switches;
  switches.send_tools = !input.tools.empty() && input.tool_choice_auto;
  switches.send_thinking = true;
  switches.send_images = input.provider->id != "zai";
  return switches;
}

RetryChange choose_retry(std::uint16_t status, std::string_view error_body,
                         const RequestSwitches& switches, const AiTurnInput& input,
                         unsigned retries_so_far) {
  // Any other status, or kMaxRetries retries already made, leaves the error to status mapping.
  if ((status != 400 && status != 422) || retries_so_far >= kMaxRetries) return RetryChange::kNone;
  const std::string body = ascii_lower(error_body);
  const bool anthropic = input.provider->stream_kind == providers::StreamKind::kAnthropicEvents;

  const bool has_images = std::any_of(input.messages.begin(), input.messages.end(),
                                      [](const AgentMessage& m) { return m.images.has_value(); });
  // The checks run in a fixed order: images, then tools, then thinking. A switch already off is
  // never chosen again, so each retry drops something new.
  if (switches.send_images && has_images &&
      contains_any(body, {"image", "vision", "multimodal", "image_url"}) &&
      contains_phrase(body, kImageUnsupportedPhrases)) {
    return RetryChange::kDropImages;
  }
  if (switches.send_tools && !anthropic && body.find("tool") != std::string::npos &&
      contains_phrase(body, kToolUnsupportedPhrases)) {
    return RetryChange::kDropTools;
  }
  // Only Anthropic bodies are judged for thinking here, and the body must mention "thinking"
  // together with "signature" or "block".
  if (switches.send_thinking && anthropic && body.find("thinking") != std::string::npos &&
      contains_any(body, {"signature", "block"})) {
    return RetryChange::kDropThinking;
  }
  return RetryChange::kNone;
}

void apply_retry(RetryChange change, RequestSwitches& switches) {
  switch (change) {
    case RetryChange::kDropImages:
      switches.send_images = false;
      break;
    case RetryChange::kDropTools:
      switches.send_tools = false;
      break;
    case RetryChange::kDropThinking:
      switches.send_thinking = false;
      break;
    case RetryChange::kNone:
      break;
  }
}

}  // namespace tavro::local_ai
