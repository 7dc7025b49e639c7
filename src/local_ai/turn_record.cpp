/*
 * Turns a finished stream state into the record sent with the done event. It also writes the
 * reasoning record for Anthropic turns and reads it back. finalize_turn first repairs each slot
 * into a ToolCall, then builds the reasoning text from those repaired calls, so tool_use blocks
 * carry the same ids and names. read_reasoning_record takes the record the page returns and
 * accepts only a bounded array of known block types. It rebuilds each element from its known
 * members.
 */
#include "local_ai/turn_record.hpp"

#include <cstdio>

#include "local_ai/json_util.hpp"
#include "local_ai/text_util.hpp"
#include "local_ai/tool_names.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::json;

std::string fallback_call_id(std::size_t position) {
  char text[32];
  // Example: position 3 gives "c00000003", which passes is_valid_call_id.
  std::snprintf(text, sizeof text, "c%08zu", position);
  return text;
}

bool is_anthropic(const AiStreamState& state) {
  return state.provider->stream_kind == providers::StreamKind::kAnthropicEvents;
}

json block_element(const ContentBlock& block, const std::vector<ToolCall>& tool_calls) {
  return std::visit(
      [&](const auto& b) -> json {
        using Block = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<Block, TextBlock>) {
          // Text blocks that are only white space are left out of the record.
          if (trim_white_space(b.text).empty()) return nullptr;
          return {{"type", "text"}, {"text", b.text}};
        } else if constexpr (std::is_same_v<Block, ThinkingBlock>) {
          return {{"type", "thinking"}, {"thinking", b.thinking}, {"signature", b.signature}};
        } else if constexpr (std::is_same_v<Block, RedactedThinkingBlock>) {
          return {{"type", "redacted_thinking"}, {"data", b.data}};
        } else if constexpr (std::is_same_v<Block, ToolUseBlock>) {
          // The record uses the repaired id and name, so the replay matches the calls the
          // page sends back.
          const ToolCall& call = tool_calls.at(b.slot);
          // b.slot indexes tool_calls, which finalize_turn builds as one call per slot, in slot
          // order.
          return {{"type", "tool_use"},
                  {"id", call.id},
                  {"name", call.function.name},
                  {"input", json_object_or_empty(call.function.arguments)}};
        } else {
          // IgnoredBlock gives null and is left out, though write_reasoning_record already refuses
          // turns that contain one.
          return nullptr;
        }
      },
      block);
}

// A text member of 1..max bytes passing the character check, copied into out.
bool copy_checked_text(const json& from, std::string_view key, json& out, std::size_t max_bytes,
                       bool (*has_invalid_char)(std::string_view)) {
  // A missing, empty or too long value, or one with a bad character, rejects the element.
  const std::string* text = member_string(from, key);
  if (text == nullptr || text->empty() || text->size() > max_bytes || has_invalid_char(*text)) {
    return false;
  }
  out[std::string(key)] = *text;
  return true;
}

// Any string passes, empty included. A missing or non-string member rejects the element.
bool copy_text(const json& from, std::string_view key, json& out) {
  const std::string* text = member_string(from, key);
  if (text == nullptr) return false;
  out[std::string(key)] = *text;
  return true;
}

std::optional<json> rebuild_element(const json& element) {
  const std::string* type = member_string(element, "type");
  if (type == nullptr) return std::nullopt;
  // out is built afresh, so any member that is not known for the type is dropped.
  json out = {{"type", *type}};
  if (*type == "text") {
    if (!copy_text(element, "text", out)) return std::nullopt;
  } else if (*type == "thinking") {
    if (!copy_text(element, "thinking", out) || !copy_text(element, "signature", out)) {
      return std::nullopt;
    }
  } else if (*type == "redacted_thinking") {
    if (!copy_text(element, "data", out)) return std::nullopt;
  } else if (*type == "tool_use") {
    const json* input = member(element, "input");
    if (!copy_checked_text(element, "id", out, kMaxCallIdBytes, has_invalid_id_char) ||
        !copy_checked_text(element, "name", out, kMaxFunctionNameBytes, has_invalid_name_char) ||
        input == nullptr || !input->is_object()) {
      return std::nullopt;
    }
    // input is copied as given: any object, nested members included.
    out["input"] = *input;
  } else {
    return std::nullopt;
  }
  return out;
}

}  // namespace

TurnRecord finalize_turn(const AiStreamState& state) {
  TurnRecord record;
  // An interrupted turn reports no tool calls at all, however many slots were filled.
  if (!state.interrupted) {
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
      const ToolCallSlot& slot = state.slots[i];
      ToolCall call;
      // i is the slot index, so a fallback id follows slot order; the third slot gives
      // "c00000002".
      call.id = is_valid_call_id(slot.id) ? slot.id : fallback_call_id(i);
      call.type = "function";
      call.function.name = sanitize_tool_name(slot.name);
      call.function.arguments = slot.arguments;
      call.extra_content = slot.extra_content;
      record.tool_calls.push_back(std::move(call));
    }
  }
  if (is_anthropic(state)) {
    // For Anthropic turns the block record takes the place of the raw reasoning text. It is empty
    // when write_reasoning_record gives nothing.
    record.reasoning = write_reasoning_record(state, record.tool_calls).value_or(std::string());
  } else {
    record.reasoning = state.reasoning;
  }
  if (state.interrupted) {
    // A broken stream is reported as "length" with interrupted set, overriding any finish reason
    // the stream sent.
    record.finish_reason = "length";
    record.interrupted = true;
  } else {
    record.finish_reason = state.finish_reason;
  }
  return record;
}

std::optional<std::string> write_reasoning_record(const AiStreamState& state,
                                                  const std::vector<ToolCall>& tool_calls) {
  if (state.interrupted) return std::nullopt;
  bool has_thinking = false;
  for (const ContentBlock& block : state.blocks) {
    // One ignored block means the record could not list every block, so none is written.
    if (std::holds_alternative<IgnoredBlock>(block)) return std::nullopt;
    if (std::holds_alternative<ThinkingBlock>(block) ||
        std::holds_alternative<RedactedThinkingBlock>(block)) {
      has_thinking = true;
    }
  }
  // A turn with only text and tool use has nothing to replay.
  if (!has_thinking) return std::nullopt;

  json record = json::array();
  for (const ContentBlock& block : state.blocks) {
    json element = block_element(block, tool_calls);
    if (!element.is_null()) record.push_back(std::move(element));
  }
  std::optional<std::string> text = compact_json(record);
  // A record that fails to serialize or exceeds 524288 bytes is dropped whole, not cut short.
  if (!text || text->size() > kMaxReasoningBytes) return std::nullopt;
  return text;
}

std::optional<json> read_reasoning_record(std::string_view text) {
  const std::string_view trimmed = trim_leading_white_space(text);
  // Leading white space is skipped, and anything not starting with '[' is refused before parsing.
  if (!trimmed.starts_with('[')) return std::nullopt;
  std::optional<json> parsed = parse_json_bounded(trimmed);
  // The array must hold 1 to 128 (kMaxContentBlocks) elements.
  if (!parsed || !parsed->is_array() || parsed->empty() || parsed->size() > kMaxContentBlocks) {
    return std::nullopt;
  }
  json rebuilt = json::array();
  for (const json& element : *parsed) {
    std::optional<json> block = rebuild_element(element);
    // One bad element rejects the whole record.
    if (!block) return std::nullopt;
    rebuilt.push_back(std::move(*block));
  }
  return rebuilt;
}

}  // namespace tavro::local_ai
