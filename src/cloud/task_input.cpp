/*
 * Validates the task request the page gives start_task and serialises it as the body to post. The
 * request is an object with requestId, prompt, context and optional research, or the same four as
 * a 3- or 4-element array. Field types are checked first and give TASK_INVALID. The limits on id,
 * prompt, context entries, context characters and body size follow and give TASK_LIMIT. The body
 * is the request's own JSON dump, so an array request is sent as an array.
 */
#include "cloud/task_input.hpp"

#include "tavro/common/native_error.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro::cloud {
namespace {

NativeError task_invalid() {
  return native_error("TASK_INVALID", "Die Aufgabe enthält ungültige Daten.");
}
NativeError task_limit() {
  return native_error("TASK_LIMIT", "Die Aufgabe überschreitet den zulässigen Kontextumfang.");
}

// One UTF-8 sequence at `at`: its code point and length (the text is valid UTF-8).
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  // The lead byte picks the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
  // otherwise four; 0xE2 starts three.
  std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
  // Clamped to the end of the text so a cut sequence is never read past it.
  length = std::min(length, text.size() - at);
  // A lead byte keeps its low 7 - length bits: "\xE2\x80\x83" keeps 0x2, then 0x2 << 6 | 0x00
  // gives 0x80, and 0x80 << 6 | 0x03 gives 0x2003, a white-space point.
  char32_t point = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return {point, length};
}

// The Unicode White_Space code points.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_blank(std::string_view text) {
  // An empty prompt counts as blank, so it is refused like one of only spaces.
  for (std::size_t at = 0; at < text.size();) {
    const auto [point, length] = decode_at(text, at);
    if (!is_white_space(point)) return false;
    at += length;
  }
  return true;
}

// Unicode scalar values: every byte that does not continue a sequence starts one.
std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  // Only lead bytes are counted, so the two bytes of "é" count once.
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

struct Fields {
  const nlohmann::json* request_id = nullptr;
  const nlohmann::json* prompt = nullptr;
  const nlohmann::json* context = nullptr;
  const nlohmann::json* research = nullptr;
};

// A missing or wrongly typed field gives nothing; research may be absent, but null fails the
// boolean test.
std::optional<Fields> fields_of(const nlohmann::json& request) {
  Fields fields;
  if (request.is_object()) {
    const auto member = [&](const char* key) -> const nlohmann::json* {
      auto it = request.find(key);
      return it == request.end() ? nullptr : &*it;
    };
    fields = {member("requestId"), member("prompt"), member("context"), member("research")};
  } else if (request.is_array()) {
    // Array form: exactly 3 or 4 elements, in the order requestId, prompt, context, research.
    if (request.size() < 3 || request.size() > 4) return std::nullopt;
    fields = {&request[0], &request[1], &request[2], request.size() == 4 ? &request[3] : nullptr};
  } else {
    return std::nullopt;
  }
  if (fields.request_id == nullptr || !fields.request_id->is_string()) return std::nullopt;
  if (fields.prompt == nullptr || !fields.prompt->is_string()) return std::nullopt;
  if (fields.context == nullptr || !fields.context->is_array()) return std::nullopt;
  if (fields.research != nullptr && !fields.research->is_boolean()) return std::nullopt;
  return fields;
}

}  // namespace

Result<TaskInput> read_task_input(const nlohmann::json& request) {
  const auto fields = fields_of(request);
  if (!fields) return task_invalid();
  const auto& request_id = fields->request_id->get_ref<const std::string&>();
  const auto& prompt = fields->prompt->get_ref<const std::string&>();
  const auto& context = *fields->context;

  if (!parse_uuid(request_id)) return task_limit();
  if (is_blank(prompt)) return task_limit();
  if (prompt.size() > kPromptLimit) return task_limit();
  // The number of context entries is limited, not their size; the size falls under the character
  // and body limits.
  if (context.size() > kContextEntryLimit) return task_limit();
  std::size_t characters = 0;
  for (const auto& entry : context) {
    // Entries that are not objects, or that lack a string "text", add no characters but are still
    // sent in the body.
    if (!entry.is_object()) continue;
    auto text = entry.find("text");
    if (text != entry.end() && text->is_string()) {
      characters += count_characters(text->get_ref<const std::string&>());
    }
  }
  if (characters > kContextCharacterLimit) return task_limit();

  TaskInput input;
  try {
    // dump throws on strings that are not valid UTF-8; that is reported as TASK_INVALID.
    input.body = request.dump();
  } catch (...) {
    return task_invalid();
  }
  // The size limit applies to the serialised body, after the per-field limits have passed.
  if (input.body.size() > kTaskBodyLimit) return task_limit();
  input.request_id = request_id;
  // An absent research field counts as false.
  input.research = fields->research != nullptr && fields->research->get<bool>();
  return input;
}

}  // namespace tavro::cloud
