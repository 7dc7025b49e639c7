/*
 * Checks a start_local_ai request field by field and turns it into an AiTurnInput. The first
 * failing check decides the error. The conversation comes either from messages or from the older
 * system + input pair, never both, and is then checked together with the tools.
 */
#include "local_ai/turn_arguments.hpp"

#include <utility>

#include "local_ai/ai_errors.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro::local_ai {

Result<AiTurnInput> check_local_ai_arguments(LocalAiArguments arguments) {
  Result<const providers::AiProvider*> provider = providers::find_ai_provider(arguments.provider);
  // An unknown provider fails here with the lookup's own error, before any other field is checked.
  if (!provider) return std::move(provider).error();

  // Only the hyphenated 36-character form is accepted.
  if (arguments.request_id.size() != 36 || !parse_uuid(arguments.request_id)) {
    return errors::request_invalid();
  }
  // The model must be valid for this provider's fixed model list.
  if (!is_valid_model_id((*provider)->fixed_models, arguments.model)) {
    return errors::request_invalid();
  }
  const std::optional<Effort> effort = parse_effort(arguments.effort);
  if (!effort) return errors::request_invalid();
  // The budget must lie in 512..65536, both ends included.
  if (arguments.max_tokens < kMinMaxTokens || arguments.max_tokens > kMaxMaxTokens) {
    return errors::request_invalid();
  }
  // Only "auto" and "none" pass. When absent, it counts as "auto" below.
  if (arguments.tool_choice && *arguments.tool_choice != "auto" &&
      *arguments.tool_choice != "none") {
    return errors::request_invalid();
  }

  std::vector<AgentMessage> conversation;
  if (!arguments.messages) {
    // The older form needs both texts, and the user text may be at most 2097152 bytes. The system
    // text gets no size check here.
    if (!arguments.system || !arguments.input || arguments.input->size() > kMaxLegacyInput) {
      return errors::request_invalid();
    }
    conversation.push_back(AgentMessage{.role = "system", .content = std::move(*arguments.system)});
    conversation.push_back(AgentMessage{.role = "user", .content = std::move(*arguments.input)});
  } else {
    // Mixing messages with either older field is rejected.
    if (arguments.system || arguments.input) return errors::request_invalid();
    conversation = std::move(*arguments.messages);
  }
  // Absent tools become an empty list.
  std::vector<ToolSpec> tools = std::move(arguments.tools).value_or(std::vector<ToolSpec>());

  if (Status valid = validate_agent_messages(conversation, tools); !valid) {
    return std::move(valid).error();
  }

  AiTurnInput input;
  input.provider = *provider;
  input.request_id = std::move(arguments.request_id);
  input.model = std::move(arguments.model);
  input.effort = *effort;
  input.max_tokens = arguments.max_tokens;
  input.messages = std::move(conversation);
  input.tools = std::move(tools);
  // Only an explicit "none" sets this to false.
  input.tool_choice_auto = !arguments.tool_choice || *arguments.tool_choice == "auto";
  return input;
}

bool needs_provider_key(const providers::AiProvider& provider) {
  // Remote providers other than the built-in service need a key; local servers never do.
  return !provider.local && provider.api_kind != providers::ApiKind::kBuiltIn;
}

}  // namespace tavro::local_ai
