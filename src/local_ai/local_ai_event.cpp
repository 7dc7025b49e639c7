/*
 * Builds the JSON payloads of the AI turn events sent to pages. Each event starts with requestId
 * and kind from event_head, then adds text, the finished turn record or an error; write turns the
 * ordered object into text and gives nothing when nlohmann refuses, so callers get an empty
 * optional instead of an exception.
 */
#include "local_ai/local_ai_event.hpp"

namespace tavro::local_ai {
namespace {

using nlohmann::ordered_json;

// dump throws when a string holds invalid UTF-8; that becomes nothing.
std::optional<std::string> write(const ordered_json& payload) {
  try {
    return payload.dump();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

ordered_json event_head(std::string_view request_id, std::string_view kind) {
  ordered_json payload;
  payload["requestId"] = request_id;
  payload["kind"] = kind;
  return payload;
}

}  // namespace

// toolCalls is always present, even as an empty array; reasoning, finishReason and interrupted
// appear only when set, and a null extra_content is left out.
ordered_json turn_record_json(const TurnRecord& record) {
  ordered_json calls = ordered_json::array();
  for (const ToolCall& call : record.tool_calls) {
    ordered_json entry;
    entry["id"] = call.id;
    entry["type"] = call.type;
    entry["function"]["name"] = call.function.name;
    entry["function"]["arguments"] = call.function.arguments;
    if (call.extra_content && !call.extra_content->is_null()) {
      entry["extra_content"] = ordered_json(*call.extra_content);
    }
    calls.push_back(std::move(entry));
  }
  ordered_json turn;
  turn["toolCalls"] = std::move(calls);
  if (!record.reasoning.empty()) turn["reasoning"] = record.reasoning;
  if (record.finish_reason) turn["finishReason"] = *record.finish_reason;
  if (record.interrupted) turn["interrupted"] = true;
  return turn;
}

std::optional<std::string> text_event_payload(std::string_view request_id, std::string_view text) {
  ordered_json payload = event_head(request_id, "text");
  payload["text"] = text;
  return write(payload);
}

std::optional<std::string> done_event_payload(std::string_view request_id,
                                              const TurnRecord& record) {
  ordered_json payload = event_head(request_id, "done");
  payload["turn"] = turn_record_json(record);
  return write(payload);
}

std::optional<std::string> failure_event_payload(std::string_view request_id,
                                                 const NativeError& error, bool cancelled) {
  // Both outcomes carry the same fields; only the kind tells a cancellation from an error.
  ordered_json payload = event_head(request_id, cancelled ? "cancelled" : "error");
  payload["message"] = error.message;
  payload["code"] = error.code;
  return write(payload);
}

}  // namespace tavro::local_ai
