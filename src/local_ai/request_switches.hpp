// The three body switches of a turn and the rules that turn one off after a provider refused
// the request (400/422), so the turn is retried with less in the body.
#pragma once

#include <cstdint>
#include <string_view>

#include "local_ai/turn_input.hpp"

namespace tavro::local_ai {

inline constexpr unsigned kMaxRetries = 3;

struct RequestSwitches {
  bool send_tools = false;
  bool send_thinking = true;
  bool send_images = true;
  bool operator==(const RequestSwitches&) const = default;
};

// Tools only when the page sent some and asked for "auto"; images for every provider but zai.
RequestSwitches initial_switches(const AiTurnInput& input);

enum class RetryChange : std::uint8_t { kNone, kDropImages, kDropTools, kDropThinking };

// Which switch a refused request turns off, judged by the error body; kNone when the status
// is to be mapped instead.
RetryChange choose_retry(std::uint16_t status, std::string_view error_body,
                         const RequestSwitches& switches, const AiTurnInput& input,
                         unsigned retries_so_far);

void apply_retry(RetryChange change, RequestSwitches& switches);

}  // namespace tavro::local_ai
