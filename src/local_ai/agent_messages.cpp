/*
 * Enforces the request limits on one model turn before it goes to a provider: per-message role
 * rules, per-item shape checks, running byte sums, then the tool descriptions. Every rule returns
 * at once on failure, so the first broken rule decides the error. Model ids are checked
 * separately, against a fixed list or a character pattern.
 */
#include "local_ai/agent_messages.hpp"

#include <algorithm>

#include "local_ai/ai_errors.hpp"
#include "local_ai/json_util.hpp"
#include "local_ai/tool_names.hpp"

namespace tavro::local_ai {
namespace {

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool is_allowed_mime(std::string_view mime) {
  return mime == "image/png" || mime == "image/jpeg" || mime == "image/webp" || mime == "image/gif";
}

bool is_base64_text(std::string_view data) {
  return std::all_of(data.begin(), data.end(),
                     [](char c) { return is_ascii_alnum(c) || c == '+' || c == '/' || c == '='; });
}

// Data must be 16 to 6291456 bytes, a multiple of 4 and only base64 characters: a 20-byte text
// passes, an 18-byte one fails on the remainder.
bool is_valid_image(const ImagePart& image) {
  const std::size_t size = image.data.size();
  return is_allowed_mime(image.mime) && size >= limits::kMinImageData &&
         size <= limits::kMaxImageData && size % 4 == 0 && is_base64_text(image.data);
}

// Size of the value's compact JSON text, when it can be written at all.
std::optional<std::size_t> compact_size(const nlohmann::json& value) {
  const std::optional<std::string> text = compact_json(value);
  if (!text) return std::nullopt;
  return text->size();
}

bool is_valid_tool_call(const ToolCall& call) {
  if (call.type != "function" || !is_valid_call_id(call.id) ||
      !is_valid_function_name(call.function.name) ||
      call.function.arguments.size() > limits::kMaxArguments) {
    return false;
  }
  // A null extra_content counts as absent; anything else must be an object whose compact text fits
  // the limit.
  if (!call.extra_content || call.extra_content->is_null()) return true;
  if (!call.extra_content->is_object()) return false;
  const std::optional<std::size_t> size = compact_size(*call.extra_content);
  return size && *size <= limits::kMaxExtraContent;
}

bool is_valid_tool_spec(const ToolSpec& tool) {
  const std::optional<std::size_t> parameters_size = compact_size(tool.function.parameters);
  // A parameters value that cannot be written as JSON text fails the spec outright.
  if (!parameters_size) return false;
  return tool.type == "function" && is_valid_function_name(tool.function.name) &&
         !tool.function.description.empty() &&
         tool.function.description.size() <= limits::kMaxToolDescription &&
         tool.function.parameters.is_object() && *parameters_size <= limits::kMaxToolParameters;
}

}  // namespace

Status validate_agent_messages(std::span<const AgentMessage> messages,
                               std::span<const ToolSpec> tools) {
  if (tools.size() > limits::kMaxTools || messages.empty() ||
      messages.size() > limits::kMaxMessages) {
    return errors::request_invalid();
  }

  std::size_t text_sum = 0;
  std::size_t image_sum = 0;
  for (const AgentMessage& message : messages) {
    const std::string_view role = message.role;
    // Role rules come first: tool calls and reasoning only on assistant messages, tool_call_id
    // only on tool messages, images only on user messages.
    if (role != "assistant" && (message.tool_calls || message.reasoning_content)) {
      return errors::request_invalid();
    }
    if (role != "tool" && message.tool_call_id) return errors::request_invalid();
    if (role != "user" && message.images) return errors::request_invalid();

    if (role == "user") {
      if (message.images) {
        const auto& images = *message.images;
        if (images.empty() || images.size() > limits::kMaxImagesPerMessage) {
          return errors::request_invalid();
        }
        for (const ImagePart& image : images) {
          if (!is_valid_image(image)) return errors::request_invalid();
          image_sum += image.data.size();
        }
      }
      // A user message needs text even when it carries images; assistant and tool content may be
      // empty.
      if (message.content.empty()) return errors::request_invalid();
    } else if (role == "tool") {
      if (!message.tool_call_id || !is_valid_call_id(*message.tool_call_id)) {
        return errors::request_invalid();
      }
    } else if (role == "assistant") {
      if (message.tool_calls) {
        const auto& calls = *message.tool_calls;
        if (calls.empty() || calls.size() > limits::kMaxToolCallsPerMessage) {
          return errors::request_invalid();
        }
        for (const ToolCall& call : calls) {
          if (!is_valid_tool_call(call)) return errors::request_invalid();
          // Tool-call arguments count toward the text sum; image bytes go to their own sum.
          text_sum += call.function.arguments.size();
        }
      }
      if (message.reasoning_content && message.reasoning_content->size() > limits::kMaxReasoning) {
        return errors::request_invalid();
      }
    } else if (role == "system") {
      if (message.content.empty() || message.content.size() > limits::kMaxSystemContent) {
        return errors::request_invalid();
      }
    } else {
      // Any role outside the four known ones is refused.
      return errors::request_invalid();
    }

    text_sum += message.content.size();
    if (message.reasoning_content) text_sum += message.reasoning_content->size();
  }

  // The sums are checked only after every message passed and before the tools, so an oversized
  // request that also has a broken tool spec reports AI_REQUEST_TOO_LARGE.
  if (text_sum > limits::kMaxTextSum || image_sum > limits::kMaxImageSum) {
    return errors::request_too_large();
  }

  for (const ToolSpec& tool : tools) {
    if (!is_valid_tool_spec(tool)) return errors::request_invalid();
  }
  return Ok{};
}

bool is_valid_model_id(std::span<const std::string_view> fixed_models, std::string_view model) {
  if (!fixed_models.empty()) {
    // With a fixed list the pattern below is not applied at all. Without one, "model:8b" passes
    // and ".model" fails on its first byte.
    return std::find(fixed_models.begin(), fixed_models.end(), model) != fixed_models.end();
  }
  if (model.empty() || model.size() > limits::kMaxModelIdBytes || !is_ascii_alnum(model[0])) {
    return false;
  }
  return std::all_of(model.begin() + 1, model.end(), [](char c) {
    return is_ascii_alnum(c) || c == '@' || c == '.' || c == '_' || c == ':' || c == '/' ||
           c == '+' || c == '-';
  });
}

}  // namespace tavro::local_ai
