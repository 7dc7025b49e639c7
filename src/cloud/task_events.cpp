/*
 * Reads the cloud task stream. SseCutter buffers received chunks and cuts them into blocks at
 * blank lines within the total and pending size limits. read_task_block joins a block's data lines
 * and validates them as one JSON task event. task_event_payload then wraps the event for the
 * pages. parse_resume_cursor reads the "<uuid>:<sequence>" form wherever it appears: the resume
 * argument, the stream's id lines and the payload's sequence.
 */
#include "cloud/task_events.hpp"

#include <array>

#include "tavro/common/strict_json.hpp"
#include "tavro/common/utf8.hpp"
#include "tavro/common/uuid.hpp"

namespace tavro::cloud {

namespace errors {
NativeError stream_size() {
  return native_error("STREAM_SIZE", "Der Aufgaben-Stream überschreitet das Größenlimit.");
}
}  // namespace errors

namespace {

// The only accepted "type" values; anything else ends reading with STREAM_EVENT.
constexpr std::array<std::string_view, 7> kTaskEventTypes{"start",  "progress", "text", "citation",
                                                          "result", "done",     "error"};

NativeError stream_text_invalid() {
  return native_error("STREAM_TEXT_INVALID", "Ungültiger Text im Aufgaben-Stream.");
}
NativeError stream_format() {
  return native_error("STREAM_FORMAT", "Ungültiges Aufgabenereignis.");
}
NativeError stream_event() { return native_error("STREAM_EVENT", "Unbekanntes Aufgabenereignis."); }

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_ascii_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

Result<ResumeCursor> parse_resume_cursor(std::string_view text) {
  const NativeError cursor_invalid =
      native_error("TASK_CURSOR_INVALID", "Der Wiederaufnahme-Punkt ist ungültig.");
  // Length is checked first, so an over-long cursor is not scanned further.
  if (text.size() > kCursorLimit) return cursor_invalid;
  // The first colon splits; a second colon lands among the digits and fails there.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return cursor_invalid;
  const std::string_view task_id = text.substr(0, colon);
  if (!parse_uuid(task_id)) {
    return native_error("TASK_SERVER_ID_INVALID", "Die Server-Aufgaben-ID ist ungültig.");
  }
  std::string_view digits = text.substr(colon + 1);
  const NativeError sequence_invalid =
      native_error("TASK_SEQUENCE_INVALID", "Die Ereignisnummer ist ungültig.");
  // One leading '+' is allowed: "<uuid>:+7" gives 7, while "<uuid>:+" and "<uuid>:-1" fail.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return sequence_invalid;
  std::uint64_t sequence = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return sequence_invalid;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Overflow is tested before multiplying. For 18446744073709551615 the last step has sequence
    // 1844674407370955161, digit 5 and bound 1844674407370955161, so it passes; a final 6 lowers
    // the bound to ...160 and fails.
    if (sequence > (UINT64_MAX - digit) / 10) return sequence_invalid;
    sequence = sequence * 10 + digit;
  }
  return ResumeCursor{std::string(task_id), sequence};
}

std::optional<std::string_view> strip_data_prefix(std::string_view line) {
  // Only "data:" at the very start of the line counts; after it, all leading white space is
  // dropped, not just one space.
  if (!line.starts_with("data:")) return std::nullopt;
  line.remove_prefix(5);
  while (!line.empty() && is_space(line.front())) line.remove_prefix(1);
  return line;
}

Status SseCutter::feed(std::string_view chunk) {
  // total_ counts every accepted byte, including bytes already handed out as blocks.
  const std::uint64_t total = total_ + chunk.size();
  const std::size_t pending = buffer_.size() - consumed_;
  // Written as a subtraction so pending plus chunk cannot overflow. With 262,000 bytes pending, a
  // 144-byte chunk passes and a 200-byte one is refused.
  if (total > kStreamLimit || chunk.size() > kPendingLimit - pending) return errors::stream_size();
  total_ = total;
  // Consumed bytes are erased only when new data arrives; scan_from_ is relative to consumed_, so
  // it stays valid after the erase.
  if (consumed_ > 0) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  buffer_.append(chunk);
  return Ok{};
}

std::optional<std::string> SseCutter::next_block() {
  const std::string_view rest = std::string_view(buffer_).substr(consumed_);
  // The earliest separator wins; at one position "\n\n" is tried first. Positions already
  // searched are not searched again, so bytes arriving one at a time cost no more.
  for (std::size_t at = scan_from_; at < rest.size(); ++at) {
    std::size_t separator = 0;
    // Near the end substr returns a shorter view, which simply does not match.
    if (rest.substr(at, 2) == "\n\n") {
      separator = 2;
    } else if (rest.substr(at, 4) == "\r\n\r\n") {
      separator = 4;
    } else {
      continue;
    }
    std::string block(rest.substr(0, at));
    // The separator is counted as consumed but not returned, and the next search starts over from
    // the new front.
    consumed_ += at + separator;
    scan_from_ = 0;
    return block;
  }
  // The last three bytes stay searchable, since a four-byte "\r\n\r\n" may start there once more
  // bytes arrive; after 10 unmatched bytes the next call starts at 7.
  scan_from_ = rest.size() >= 3 ? rest.size() - 3 : 0;
  return std::nullopt;
}

Result<TaskBlock> read_task_block(std::string_view block) {
  // The whole block must be valid UTF-8 before any line is read.
  if (!is_valid_utf8(block)) return stream_text_invalid();
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = block.find('\n', start);
    std::string_view line = block.substr(start, end - start);
    // Only a line ended by '\n' loses a trailing '\r'; the block's last line keeps one.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }

  std::string data;
  bool first_data = true;
  std::optional<std::string_view> id_line;
  for (const auto line : lines) {
    // Only the first "id:" line is kept; it is trimmed and validated further down.
    if (!id_line && line.starts_with("id:")) id_line = line.substr(3);
    // Several data lines join with '\n': "data: {" and "data: }" give "{\n}".
    if (auto value = strip_data_prefix(line)) {
      if (!first_data) data.push_back('\n');
      data.append(*value);
      first_data = false;
    }
  }
  TaskBlock read;
  // A block without data, or with only empty data lines, is marked ignored rather than refused.
  if (data.empty()) {
    read.ignored = true;
    return read;
  }
  // A strict parse that keeps key order, limited to kEventMaxDepth levels of nesting; any failure
  // is STREAM_FORMAT.
  auto parsed = parse_json_strict_ordered(data, {.max_depth = kEventMaxDepth});
  if (!parsed) return stream_format();
  read.event = std::move(*parsed);
  if (!read.event.is_object()) return stream_event();
  const auto type = read.event.find("type");
  if (type == read.event.end() || !type->is_string()) return stream_event();
  const auto& name = type->get_ref<const std::string&>();
  bool known = false;
  for (const auto kind : kTaskEventTypes) known = known || name == kind;
  if (!known) return stream_event();
  read.terminal = name == "done" || name == "error";
  // A start event's taskId is taken only when it is a UUID string; otherwise the event is still
  // relayed without one.
  if (name == "start") {
    const auto task_id = read.event.find("taskId");
    if (task_id != read.event.end() && task_id->is_string() &&
        parse_uuid(task_id->get_ref<const std::string&>())) {
      read.start_task_id = task_id->get<std::string>();
    }
  }
  // An id that is not a valid cursor is dropped without error, and the event goes out without
  // event_id and sequence.
  if (id_line) {
    const std::string_view candidate = trim_ascii_space(*id_line);
    if (auto cursor = parse_resume_cursor(candidate)) {
      read.event_id = std::string(candidate);
      read.sequence = cursor->sequence;
    }
  }
  return read;
}

std::string task_event_payload(std::string_view request_id, const nlohmann::ordered_json& event,
                               const std::optional<std::string>& event_id) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["requestId"] = request_id;
  payload["event"] = event;
  std::optional<std::uint64_t> sequence;
  // The cursor is parsed again so that eventId and sequence are either both set or both null.
  if (event_id) {
    if (auto cursor = parse_resume_cursor(*event_id)) sequence = cursor->sequence;
  }
  if (event_id && sequence) {
    payload["eventId"] = *event_id;
    payload["sequence"] = *sequence;
  } else {
    payload["eventId"] = nullptr;
    payload["sequence"] = nullptr;
  }
  return payload.dump();
}

// Puts a NativeError's code and message into the shape of a stream "error" event.
nlohmann::ordered_json task_error_event(const NativeError& error) {
  nlohmann::ordered_json event = nlohmann::ordered_json::object();
  event["type"] = "error";
  event["code"] = error.code;
  event["message"] = error.message;
  return event;
}

}  // namespace tavro::cloud
