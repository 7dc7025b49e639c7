// What one model turn has collected from the provider's reply stream so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "local_ai/providers/provider_table.hpp"

namespace tavro::local_ai {

inline constexpr std::size_t kMaxToolCallSlots = 8;
inline constexpr std::size_t kMaxContentBlocks = 128;
inline constexpr std::size_t kMaxReasoningBytes = 524288;

// One tool call being assembled from stream pieces; its type is always "function".
struct ToolCallSlot {
  std::string id;
  std::string name;
  std::string arguments;  // JSON text as the provider sends it
  std::optional<nlohmann::json> extra_content;
};

// Content blocks of an Anthropic reply, in arrival order.
struct TextBlock {
  std::string text;
};
struct ThinkingBlock {
  std::string thinking;
  std::string signature;
};
struct RedactedThinkingBlock {
  std::string data;
};
struct ToolUseBlock {
  std::size_t slot;  // index of the tool-call slot it opened
};
struct IgnoredBlock {};
using ContentBlock =
    std::variant<TextBlock, ThinkingBlock, RedactedThinkingBlock, ToolUseBlock, IgnoredBlock>;

struct AiStreamState {
  explicit AiStreamState(const providers::AiProvider& row)
      : provider(&row),
        think_carry(row.local ? std::optional<std::string>(std::string()) : std::nullopt) {}

  const providers::AiProvider* provider;
  std::vector<ToolCallSlot> slots;   // at most kMaxToolCallSlots
  std::vector<ContentBlock> blocks;  // Anthropic only, at most kMaxContentBlocks
  std::string reasoning;             // providers with the reasoning_content flag
  std::optional<std::string> finish_reason;
  // Present only for local providers, whose models write "<think>" sections into the answer.
  std::optional<std::string> think_carry;
  bool inside_think = false;
  std::uint64_t answer_length = 0;  // bytes of answer text produced (after think removal)
  bool done = false;
  bool interrupted = false;  // the connection broke after answer text
};

}  // namespace tavro::local_ai
