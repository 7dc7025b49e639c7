// Reading a cloud task's server-sent event stream: the resume cursor, the cutter that turns
// received bytes into blocks within the stream limits, and the reading of one block into the
// event relayed to the pages. Pure logic, fed by the task stream.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro::cloud {

inline constexpr std::size_t kCursorLimit = 80;
inline constexpr std::uint64_t kStreamLimit = 4'194'304;
inline constexpr std::size_t kPendingLimit = 262'144;
inline constexpr std::size_t kEventMaxDepth = 128;

// "<task UUID>:<sequence>", the "id:" of the stream, the page's resume point and the
// Last-Event-ID header.
struct ResumeCursor {
  std::string task_id;
  std::uint64_t sequence = 0;
};

// TASK_CURSOR_INVALID (over 80 bytes, no ":"), TASK_SERVER_ID_INVALID (no UUID before it) or
// TASK_SEQUENCE_INVALID (not an optional "+" and digits of an unsigned 64-bit number).
Result<ResumeCursor> parse_resume_cursor(std::string_view text);

// The rest of a "data:" line without its leading white space; nothing for other lines.
std::optional<std::string_view> strip_data_prefix(std::string_view line);

// Cuts blocks at the first "\n\n" or "\r\n\r\n". The whole stream may not pass 4 MiB, and
// what is received but not yet cut may not pass 256 KiB, both checked before a chunk is kept.
class SseCutter {
 public:
  // STREAM_SIZE when the chunk breaks a limit; nothing is kept then.
  Status feed(std::string_view chunk);
  // The next complete block without its separator, if one is complete.
  std::optional<std::string> next_block();

 private:
  std::string buffer_;
  std::size_t consumed_ = 0;   // bytes of buffer_ already handed out
  std::size_t scan_from_ = 0;  // after consumed_: no separator starts before this
  std::uint64_t total_ = 0;
};

// One read block.
struct TaskBlock {
  bool ignored = false;  // no data: nothing to relay
  nlohmann::ordered_json event;
  std::optional<std::string> event_id;  // a valid cursor from the first "id:" line
  std::optional<std::uint64_t> sequence;
  bool terminal = false;                     // "done" or "error"
  std::optional<std::string> start_task_id;  // a "start" event's UUID "taskId"
};

// STREAM_TEXT_INVALID, STREAM_FORMAT or STREAM_EVENT for a block that cannot be relayed.
Result<TaskBlock> read_task_block(std::string_view block);

// The "tavro:task-event" payload: {"requestId", "event", "eventId", "sequence"}.
std::string task_event_payload(std::string_view request_id, const nlohmann::ordered_json& event,
                               const std::optional<std::string>& event_id);

// {"type":"error","code":...,"message":...}.
nlohmann::ordered_json task_error_event(const NativeError& error);

namespace errors {
NativeError stream_size();
}  // namespace errors

}  // namespace tavro::cloud
