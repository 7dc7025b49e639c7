/*
 * Turns a provider's streamed reply into answer text and turn state. parse_ai_stream_line takes
 * one unit of the stream, either an Ollama JSON line or a server-sent event block, and dispatches
 * by the provider's stream kind. Each parser updates the shared AiStreamState: the done flag, the
 * finish reason, tool-call slots, Anthropic content blocks and reasoning. Answer text passes
 * through split_think_tags into the sink. At the end of the stream, flush_stream_rest parses any
 * unterminated remainder and releases text held back while a tag was awaited.
 */
#include "local_ai/stream_parser.hpp"

#include <optional>

#include <nlohmann/json.hpp>

#include "local_ai/ai_errors.hpp"
#include "local_ai/error_mapping.hpp"
#include "local_ai/json_util.hpp"
#include "local_ai/text_util.hpp"
#include "local_ai/tool_calls.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::json;
using providers::StreamKind;

constexpr std::string_view kThinkOpen = "<think>";
constexpr std::string_view kThinkClose = "</think>";
constexpr std::size_t kMaxFinishReasonChars = 32;

// The data of a server-sent event: its "data:" lines joined by line feeds.
std::string sse_data(std::string_view block) {
  // Lines not starting with "data:" are skipped, a trailing carriage return is removed and leading
  // white space after the colon is trimmed; for example "event: x\r\ndata: a\r\ndata: b" gives
  // "a\nb".
  std::string data;
  bool first = true;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.starts_with("data:")) continue;
    if (!first) data += '\n';
    data += trim_leading_white_space(line.substr(5));
    first = false;
  }
  return data;
}

Status parse_openai_chunk(AiStreamState& state, const json& chunk, std::string& sink) {
  // A present, non-null "error" member fails the turn through map_ai_error_object before any
  // content in the same chunk is used.
  if (const json* error = member(chunk, "error"); error != nullptr && !error->is_null()) {
    return map_ai_error_object(*error);
  }
  const json* choices = member(chunk, "choices");
  if (choices == nullptr || !choices->is_array() || choices->empty()) return Ok{};
  // Only the first choice is read; later choices are ignored.
  const json& choice = choices->front();

  if (const json* content = at_path(choice, {"delta", "content"});
      content != nullptr && content->is_string()) {
    const auto& text = content->get_ref<const std::string&>();
    if (!text.empty()) split_think_tags(state, text, sink);
  }
  if (state.provider->reasoning_content) {
    if (const json* reasoning = at_path(choice, {"delta", "reasoning_content"});
        reasoning != nullptr && reasoning->is_string()) {
      const auto& piece = reasoning->get_ref<const std::string&>();
      // Reasoning past the bound is dropped quietly; the answer itself is unaffected.
      if (state.reasoning.size() + piece.size() <= kMaxReasoningBytes) state.reasoning += piece;
    }
  }
  if (const json* calls = at_path(choice, {"delta", "tool_calls"});
      calls != nullptr && calls->is_array()) {
    // A failing merge stops at that element and fails the turn; earlier elements stay merged.
    for (const json& element : *calls) {
      if (Status merged =
              merge_tool_call_delta(state.slots, element, state.provider->extra_content);
          !merged) {
        return merged;
      }
    }
  }
  if (const std::string* reason = member_string(choice, "finish_reason"); reason != nullptr) {
    if (*reason == "content_filter" || *reason == "sensitive") return errors::filtered();
    // A longer reason is cut to its first 32 characters before it is stored.
    state.finish_reason = std::string(first_chars(*reason, kMaxFinishReasonChars));
  }
  return Ok{};
}

Status start_content_block(AiStreamState& state, const json& event, std::string& sink) {
  // Every branch below adds exactly one block, so the "index" of a later delta names a position in
  // state.blocks; the bound turns an endless run of blocks into an invalid response.
  if (state.blocks.size() >= kMaxContentBlocks) return errors::invalid_response();
  static const json kNoBlock = json::object();
  const json* found = member(event, "content_block");
  // A missing content_block reads as an empty object, which falls through to an IgnoredBlock.
  const json& block = found != nullptr ? *found : kNoBlock;
  const std::string type = json_member_text(block, "type");
  if (type == "text") {
    TextBlock text{json_member_text(block, "text")};
    split_think_tags(state, text.text, sink);
    state.blocks.emplace_back(std::move(text));
  } else if (type == "thinking") {
    state.blocks.emplace_back(
        ThinkingBlock{json_member_text(block, "thinking"), json_member_text(block, "signature")});
  } else if (type == "redacted_thinking") {
    state.blocks.emplace_back(RedactedThinkingBlock{json_member_text(block, "data")});
  } else if (type == "tool_use") {
    Result<std::optional<std::size_t>> slot = open_tool_use_slot(state.slots, block);
    if (!slot) return std::move(slot).error();
    if (*slot) {
      // When open_tool_use_slot gives no slot, the block is still recorded, as ignored, so the
      // indices stay aligned.
      state.blocks.emplace_back(ToolUseBlock{**slot});
    } else {
      state.blocks.emplace_back(IgnoredBlock{});
    }
  } else {
    state.blocks.emplace_back(IgnoredBlock{});
  }
  return Ok{};
}

Status append_bounded(std::string& target, const std::string& piece) {
  // Unlike the OpenAI reasoning text, thinking and signature text past kMaxReasoningBytes fails
  // the turn instead of being dropped.
  if (target.size() + piece.size() > kMaxReasoningBytes) return errors::invalid_response();
  target += piece;
  return Ok{};
}

Status apply_content_delta(AiStreamState& state, const json& event, std::string& sink) {
  const json* index_value = member(event, "index");
  if (index_value == nullptr) return Ok{};
  const auto index = non_negative_integer(*index_value);
  // A missing, negative or out-of-range index, or a delta whose type does not match its block, is
  // ignored rather than failing the turn.
  if (!index || *index >= state.blocks.size()) return Ok{};
  ContentBlock& block = state.blocks[static_cast<std::size_t>(*index)];

  static const json kNoDelta = json::object();
  const json* found = member(event, "delta");
  const json& delta = found != nullptr ? *found : kNoDelta;
  const std::string type = json_member_text(delta, "type");
  if (type == "text_delta") {
    if (auto* text = std::get_if<TextBlock>(&block)) {
      const std::string piece = json_member_text(delta, "text");
      // The block keeps the raw piece, think tags included, while the sink receives only what
      // split_think_tags emits.
      text->text += piece;
      split_think_tags(state, piece, sink);
    }
  } else if (type == "thinking_delta") {
    if (auto* thinking = std::get_if<ThinkingBlock>(&block)) {
      return append_bounded(thinking->thinking, json_member_text(delta, "thinking"));
    }
  } else if (type == "signature_delta") {
    if (auto* thinking = std::get_if<ThinkingBlock>(&block)) {
      return append_bounded(thinking->signature, json_member_text(delta, "signature"));
    }
  } else if (type == "input_json_delta") {
    if (auto* tool_use = std::get_if<ToolUseBlock>(&block)) {
      return append_tool_input(state.slots[tool_use->slot],
                               json_member_text(delta, "partial_json"));
    }
  }
  return Ok{};
}

Status parse_anthropic_event(AiStreamState& state, const json& event, std::string& sink) {
  const std::string* type = member_string(event, "type");
  if (type == nullptr) return Ok{};
  if (*type == "error") {
    const json* error = member(event, "error");
    return map_ai_error_object(error != nullptr ? *error : json());
  }
  if (*type == "message_stop") {
    state.done = true;
    return Ok{};
  }
  if (*type == "message_delta") {
    const json* reason = at_path(event, {"delta", "stop_reason"});
    if (reason == nullptr || !reason->is_string()) return Ok{};
    const auto& text = reason->get_ref<const std::string&>();
    if (text == "refusal") return errors::filtered();
    if (text == "model_context_window_exceeded") return errors::request_too_large();
    // Anthropic stop reasons are rewritten to the OpenAI names: "tool_use" becomes "tool_calls",
    // "max_tokens" becomes "length" and anything else becomes "stop".
    if (text == "tool_use") {
      state.finish_reason = "tool_calls";
    } else if (text == "max_tokens") {
      state.finish_reason = "length";
    } else {
      state.finish_reason = "stop";
    }
    return Ok{};
  }
  if (*type == "content_block_start") return start_content_block(state, event, sink);
  if (*type == "content_block_delta") return apply_content_delta(state, event, sink);
  return Ok{};  // message_start, content_block_stop, ping and anything newer
}

Status parse_ollama_line(AiStreamState& state, std::string_view line, std::string& sink) {
  line = trim_white_space(line);
  // Blank lines between records are skipped.
  if (line.empty()) return Ok{};
  std::optional<json> parsed = parse_json_bounded(line);
  if (!parsed) return errors::invalid_response();
  const json& value = *parsed;

  if (const std::string* error = member_string(value, "error"); error != nullptr) {
    return map_ollama_error(*error);
  }
  if (const json* message = member(value, "message"); message != nullptr) {
    if (const std::string* content = member_string(*message, "content");
        content != nullptr && !content->empty()) {
      split_think_tags(state, *content, sink);
    }
    if (const json* calls = member(*message, "tool_calls"); calls != nullptr && calls->is_array()) {
      for (const json& element : *calls) {
        if (Status added = add_complete_tool_call(state.slots, element); !added) return added;
      }
    }
  }
  if (const json* done = member(value, "done");
      done != nullptr && done->is_boolean() && done->get<bool>()) {
    state.done = true;
    // A "length" reason wins; otherwise any tool call collected during the stream makes the reason
    // "tool_calls".
    const std::string* reason = member_string(value, "done_reason");
    if (reason != nullptr && *reason == "length") {
      state.finish_reason = "length";
    } else if (!state.slots.empty()) {
      state.finish_reason = "tool_calls";
    } else {
      state.finish_reason = "stop";
    }
  }
  return Ok{};
}

void emit_answer(AiStreamState& state, std::string_view text, std::string& sink) {
  sink += text;
  // answer_length counts bytes of emitted answer text only; thinking text never reaches here.
  state.answer_length += text.size();
}

}  // namespace

std::size_t partial_tag_length(std::string_view text, std::string_view tag) {
  // The longest proper prefix is tried first, and a whole tag is never counted because find
  // handles those; for text "ab<th" and tag "<think>" it returns 3, for the "<th" that the next
  // piece may complete.
  for (std::size_t length = std::min(tag.size() - 1, text.size()); length > 0; --length) {
    if (text.ends_with(tag.substr(0, length))) return length;
  }
  return 0;
}

void split_think_tags(AiStreamState& state, std::string_view text, std::string& sink) {
  // With no carry engaged, think-tag splitting is off for this turn and every piece is answer
  // text.
  if (!state.think_carry) {
    emit_answer(state, text, sink);
    return;
  }
  // The carry is moved out and joined with the new piece, so a tag split across pieces is still
  // found. The moved-from string is then cleared because its contents after a move are
  // unspecified.
  std::string work = std::move(*state.think_carry);
  work += text;
  state.think_carry->clear();

  std::string_view rest = work;
  while (true) {
    const std::string_view tag = state.inside_think ? kThinkClose : kThinkOpen;
    const std::size_t found = rest.find(tag);
    if (found != std::string_view::npos) {
      // Text before an opening tag is answer; text before a closing tag is thinking and is not
      // emitted. For "hi<think>x</think>yo" with an empty carry, "hi" and "yo" are emitted and "x"
      // is dropped.
      if (!state.inside_think) emit_answer(state, rest.substr(0, found), sink);
      rest.remove_prefix(found + tag.size());
      state.inside_think = !state.inside_think;
      continue;
    }
    // The tail that could start the awaited tag is held back in the carry; the text before it is
    // emitted only when outside a think section.
    const std::size_t keep = partial_tag_length(rest, tag);
    if (!state.inside_think) emit_answer(state, rest.substr(0, rest.size() - keep), sink);
    state.think_carry->assign(rest.substr(rest.size() - keep));
    return;
  }
}

Status parse_ai_stream_line(AiStreamState& state, std::string_view block, std::string& sink) {
  if (state.provider->stream_kind == StreamKind::kOllamaLines) {
    return parse_ollama_line(state, block, sink);
  }
  const std::string data = sse_data(block);
  // An event with no data lines, such as a comment or keep-alive, changes nothing.
  if (data.empty()) return Ok{};
  if (data == "[DONE]") {
    state.done = true;
    return Ok{};
  }
  std::optional<json> parsed = parse_json_bounded(data);
  if (!parsed) return errors::invalid_response();
  if (state.provider->stream_kind == StreamKind::kAnthropicEvents) {
    return parse_anthropic_event(state, *parsed, sink);
  }
  return parse_openai_chunk(state, *parsed, sink);
}

Status flush_stream_rest(AiStreamState& state, std::string_view rest, std::string& sink) {
  if (!rest.empty()) {
    // The remainder is checked for valid UTF-8 before it is parsed as a final record.
    if (!is_valid_utf8(rest)) return errors::invalid_response();
    if (Status parsed = parse_ai_stream_line(state, rest, sink); !parsed) return parsed;
  }
  if (state.think_carry) {
    // A held-back partial tag never completed, so outside a think section it was answer text after
    // all; inside one it is dropped.
    if (!state.inside_think) emit_answer(state, *state.think_carry, sink);
    state.think_carry->clear();
  }
  return Ok{};
}

}  // namespace tavro::local_ai
