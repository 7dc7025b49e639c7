/*
 * Turns parsed JSON into the agent conversation records, one reader per record type, each built on
 * a RecordReader that knows the record's name and member list. Nested records reuse the smaller
 * readers through required, optional and array_of, so a failure inside a tool call surfaces from
 * the outer read. The text entry points parse first, then hand the tree to the same readers.
 */
#include "local_ai/agent_message_reader.hpp"

#include <utility>

#include "tavro/common/strict_json.hpp"

namespace tavro::local_ai {

using nlohmann::json;

Result<ImagePart> read_image_part(const json& value) {
  // The member list is also the declared order for the array form, so a two-element array reads as
  // mime, then data; reordering the list changes what arrays mean.
  RecordReader r(value, "ImagePart", {"mime", "data"});
  ImagePart part;
  part.mime = r.string("mime");
  part.data = r.string("data");
  // The reads above yield plain values and keep any failure; finish reports it, so the record is
  // returned only when every member read cleanly and no unknown member was seen.
  if (Status done = r.finish(); !done) return std::move(done).error();
  return part;
}

Result<FunctionCall> read_function_call(const json& value) {
  RecordReader r(value, "FunctionCall", {"name", "arguments"});
  FunctionCall call;
  call.name = r.string("name");
  call.arguments = r.string("arguments");
  if (Status done = r.finish(); !done) return std::move(done).error();
  return call;
}

Result<ToolCall> read_tool_call(const json& value) {
  RecordReader r(value, "ToolCall", {"id", "type", "function", "extra_content"});
  ToolCall call;
  call.id = r.string("id");
  call.type = r.string("type");
  call.function = r.required("function", read_function_call);
  call.extra_content = r.optional_value("extra_content");
  if (Status done = r.finish(); !done) return std::move(done).error();
  return call;
}

Result<AgentMessage> read_agent_message(const json& value) {
  RecordReader r(value, "AgentMessage",
                 {"role", "content", "tool_calls", "tool_call_id", "reasoning_content", "images"});
  AgentMessage message;
  message.role = r.string("role");
  // An absent content becomes the empty string rather than a failure; whether empty text is
  // allowed is decided by validate_agent_messages.
  message.content = r.defaulted("content", std::string(), read_json_string);
  message.tool_calls = r.optional("tool_calls", array_of(read_tool_call));
  message.tool_call_id = r.optional_string("tool_call_id");
  message.reasoning_content = r.optional_string("reasoning_content");
  message.images = r.optional("images", array_of(read_image_part));
  if (Status done = r.finish(); !done) return std::move(done).error();
  return message;
}

Result<ToolFunction> read_tool_function(const json& value) {
  RecordReader r(value, "ToolFunction", {"name", "description", "parameters"});
  ToolFunction function;
  function.name = r.string("name");
  function.description = r.string("description");
  // Any JSON value is taken here; that parameters is an object is checked later, in validation.
  function.parameters = r.value("parameters");
  if (Status done = r.finish(); !done) return std::move(done).error();
  return function;
}

Result<ToolSpec> read_tool_spec(const json& value) {
  RecordReader r(value, "ToolSpec", {"type", "function"});
  ToolSpec spec;
  spec.type = r.string("type");
  spec.function = r.required("function", read_tool_function);
  if (Status done = r.finish(); !done) return std::move(done).error();
  return spec;
}

Result<std::vector<AgentMessage>> read_agent_messages(const json& value) {
  // One failing element fails the whole array.
  return array_of(read_agent_message)(value);
}

Result<std::vector<ToolSpec>> read_tool_specs(const json& value) {
  return array_of(read_tool_spec)(value);
}

Result<std::vector<AgentMessage>> read_agent_messages_text(std::string_view text) {
  return parse_json_record(text, read_agent_messages);
}

Result<std::vector<ToolSpec>> read_tool_specs_text(std::string_view text) {
  return parse_json_record(text, read_tool_specs);
}

}  // namespace tavro::local_ai
