// A cloud task as the page describes it: read, bounded, and forwarded unchanged as the body of
// the task request, so members the page adds reach the service.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "tavro/common/result.hpp"

namespace tavro::cloud {

inline constexpr std::size_t kPromptLimit = 32'000;
inline constexpr std::size_t kContextEntryLimit = 12;
inline constexpr std::size_t kContextCharacterLimit = 100'000;
inline constexpr std::size_t kTaskBodyLimit = 2'097'152;

struct TaskInput {
  std::string request_id;  // as the page sent it
  bool research = false;
  std::string body;  // the request value as compact JSON
};

// An object with requestId, prompt, context and optional research (other members ignored), or
// the array of these values in that order. TASK_INVALID for any other shape or type; then
// TASK_LIMIT for a requestId that is no UUID, a blank prompt, a prompt over 32,000 bytes, more
// than 12 context entries, more than 100,000 characters of context texts, or a body over
// 2,097,152 bytes.
Result<TaskInput> read_task_input(const nlohmann::json& request);

}  // namespace tavro::cloud
