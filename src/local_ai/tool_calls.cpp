/*
 * Builds tool-call slots from three stream shapes. OpenAI-style deltas merge into a slot picked by
 * index, or into the latest slot when neither index nor id is given. Anthropic tool-use blocks
 * open a new slot that input fragments later extend. Ollama calls arrive whole. Every path drops
 * calls past kMaxToolCallSlots without failing. The streamed paths fail once a name or the
 * arguments pass their byte bound, and the whole-call path checks only the arguments.
 */
#include "local_ai/tool_calls.hpp"

#include <string>

#include "local_ai/ai_errors.hpp"
#include "local_ai/json_util.hpp"
#include "local_ai/text_util.hpp"
#include "local_ai/tool_names.hpp"

namespace tavro::local_ai {
namespace {

// Called after each growth of a slot, so the turn fails at the piece that crosses 256 name bytes
// or 65536 argument bytes.
Status check_slot_bounds(const ToolCallSlot& slot) {
  if (slot.name.size() > kMaxStreamedNameBytes ||
      slot.arguments.size() > kMaxStreamedArgumentBytes) {
    return errors::invalid_tool_call();
  }
  return Ok{};
}

// Keeps the first kMaxCallIdBytes characters as first_chars counts them. A shorter id is kept
// whole.
std::string capped_id(const std::string& id) {
  return std::string(first_chars(id, kMaxCallIdBytes));
}

}  // namespace

Status merge_tool_call_delta(std::vector<ToolCallSlot>& slots, const nlohmann::json& element,
                             bool keep_extra_content) {
  if (!element.is_object()) return Ok{};  // carries nothing a call could be made of

  const std::string* id = member_string(element, "id");
  // By default the piece goes to a new slot at the end, so an id without an index starts a new
  // call.
  std::size_t target = slots.size();
  if (const nlohmann::json* index = member(element, "index"); index != nullptr) {
    if (const auto value = non_negative_integer(*index)) {
      // An index past the limit is clamped to kMaxToolCallSlots, which the check below drops.
      // Example: index 3 with one slot resizes to four slots, and slots 1 and 2 stay empty.
      target = *value > kMaxToolCallSlots ? kMaxToolCallSlots : static_cast<std::size_t>(*value);
    } else if (id == nullptr && !slots.empty()) {
      target = slots.size() - 1;
    }
  } else if (id == nullptr && !slots.empty()) {
    target = slots.size() - 1;
  }
  // Calls past the eighth are dropped, not reported as an error.
  if (target >= kMaxToolCallSlots) return Ok{};
  if (slots.size() <= target) slots.resize(target + 1);

  ToolCallSlot& slot = slots[target];
  // A repeated id replaces the stored one, while name and arguments below are joined across
  // pieces.
  if (id != nullptr) slot.id = capped_id(*id);
  if (const nlohmann::json* name = at_path(element, {"function", "name"});
      name != nullptr && name->is_string()) {
    slot.name += name->get_ref<const std::string&>();
  }
  if (const nlohmann::json* arguments = at_path(element, {"function", "arguments"});
      arguments != nullptr && arguments->is_string()) {
    slot.arguments += arguments->get_ref<const std::string&>();
  }
  if (keep_extra_content) {
    if (const nlohmann::json* extra = member(element, "extra_content");
        extra != nullptr && extra->is_object()) {
      const std::optional<std::string> text = compact_json(*extra);
      // The latest object that serializes within 65536 bytes replaces extra_content whole. A
      // larger one is skipped and the earlier value stays.
      if (text && text->size() <= kMaxExtraContentBytes) slot.extra_content = *extra;
    }
  }
  return check_slot_bounds(slot);
}

Result<std::optional<std::size_t>> open_tool_use_slot(std::vector<ToolCallSlot>& slots,
                                                      const nlohmann::json& block) {
  // With all eight slots taken, the block gets no slot and nothing fails.
  if (slots.size() >= kMaxToolCallSlots) return std::optional<std::size_t>();
  ToolCallSlot slot;
  slot.id = capped_id(json_member_text(block, "id"));
  // The name is sanitized when the slot opens, while the id is only capped.
  slot.name = sanitize_tool_name(json_member_text(block, "name"));
  if (const nlohmann::json* input = member(block, "input");
      input != nullptr && input->is_object() && !input->empty()) {
    // A missing or empty input leaves arguments empty, so the later input_json_delta fragments
    // make up the whole text.
    slot.arguments = compact_json(*input).value_or(std::string());
  }
  // When the bounds check fails, no slot is added.
  if (Status bounds = check_slot_bounds(slot); !bounds) return std::move(bounds).error();
  slots.push_back(std::move(slot));
  return std::optional<std::size_t>(slots.size() - 1);
}

// No slot-count check here: the caller passes a slot it already holds.
Status append_tool_input(ToolCallSlot& slot, std::string_view partial_json) {
  slot.arguments += partial_json;
  return check_slot_bounds(slot);
}

Status add_complete_tool_call(std::vector<ToolCallSlot>& slots, const nlohmann::json& element) {
  if (slots.size() >= kMaxToolCallSlots) return Ok{};
  ToolCallSlot slot;
  const nlohmann::json* arguments = at_path(element, {"function", "arguments"});
  if (arguments != nullptr && arguments->is_string()) {
    slot.arguments = arguments->get_ref<const std::string&>();
  } else if (arguments != nullptr && arguments->is_object()) {
    // An object is serialized compactly, and "{}" is used if that fails.
    slot.arguments = compact_json(*arguments).value_or("{}");
  } else {
    // Missing arguments, or arguments of another JSON type, become an empty object.
    slot.arguments = "{}";
  }
  if (slot.arguments.size() > kMaxStreamedArgumentBytes) return errors::invalid_tool_call();

  // An invalid id leaves the slot id empty, and finalize_turn later gives it a fallback id.
  if (const std::string* id = member_string(element, "id");
      id != nullptr && is_valid_call_id(*id)) {
    slot.id = *id;
  }
  if (const nlohmann::json* function = member(element, "function"); function != nullptr) {
    // The name is copied as sent; finalize_turn sanitizes it.
    slot.name = json_member_text(*function, "name");
  }
  slots.push_back(std::move(slot));
  return Ok{};
}

}  // namespace tavro::local_ai
