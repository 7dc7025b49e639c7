// The conversation and tool descriptions the page's agent loop sends for one model turn, and
// the limits every request must keep before anything is sent to a provider.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro/common/result.hpp"

namespace tavro::local_ai {

struct ImagePart {
  std::string mime;
  std::string data;  // standard base64
  bool operator==(const ImagePart&) const = default;
};

struct FunctionCall {
  std::string name;
  std::string arguments;  // JSON text as the model produced it
  bool operator==(const FunctionCall&) const = default;
};

struct ToolCall {
  std::string id;
  std::string type;
  FunctionCall function;
  // Provider-specific object that some providers attach to a call and expect back.
  std::optional<nlohmann::json> extra_content;
  bool operator==(const ToolCall&) const = default;
};

struct AgentMessage {
  std::string role;  // "system", "user", "assistant" or "tool"
  std::string content;
  std::optional<std::vector<ToolCall>> tool_calls;
  std::optional<std::string> tool_call_id;
  std::optional<std::string> reasoning_content;
  std::optional<std::vector<ImagePart>> images;
  bool operator==(const AgentMessage&) const = default;
};

struct ToolFunction {
  std::string name;
  std::string description;
  nlohmann::json parameters;  // JSON schema of the arguments
  bool operator==(const ToolFunction&) const = default;
};

struct ToolSpec {
  std::string type;
  ToolFunction function;
  bool operator==(const ToolSpec&) const = default;
};

namespace limits {
inline constexpr std::size_t kMaxMessages = 200;
inline constexpr std::size_t kMaxTools = 24;
inline constexpr std::size_t kMaxSystemContent = 32768;
inline constexpr std::size_t kMaxImagesPerMessage = 4;
inline constexpr std::size_t kMinImageData = 16;
inline constexpr std::size_t kMaxImageData = 6291456;
inline constexpr std::size_t kMaxToolCallsPerMessage = 8;
inline constexpr std::size_t kMaxArguments = 65536;
inline constexpr std::size_t kMaxExtraContent = 65536;
inline constexpr std::size_t kMaxReasoning = 524288;
inline constexpr std::size_t kMaxToolDescription = 1024;
inline constexpr std::size_t kMaxToolParameters = 8192;
inline constexpr std::size_t kMaxTextSum = 2097152;
inline constexpr std::size_t kMaxImageSum = 16777216;
inline constexpr std::size_t kMaxModelIdBytes = 128;
}  // namespace limits

// Checks every per-message rule in order, then the sums, then the tool descriptions.
// AI_REQUEST_INVALID, or AI_REQUEST_TOO_LARGE when only a sum is exceeded.
Status validate_agent_messages(std::span<const AgentMessage> messages,
                               std::span<const ToolSpec> tools);

// With a fixed list: one of its entries exactly. Otherwise 1 to 128 bytes, starting with an
// ASCII letter or digit, then letters, digits, "@", ".", "_", ":", "/", "+", "-".
bool is_valid_model_id(std::span<const std::string_view> fixed_models, std::string_view model);

}  // namespace tavro::local_ai
