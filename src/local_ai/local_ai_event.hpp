// The payload of "tavro:local-ai": text batches while a turn streams, then exactly one closing
// event ("done", "error" or "cancelled"). Members keep the declared order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "local_ai/turn_record.hpp"
#include "tavro/common/native_error.hpp"

namespace tavro::local_ai {

inline constexpr std::string_view kLocalAiEvent = "tavro:local-ai";

// The "turn" object of a done event.
nlohmann::ordered_json turn_record_json(const TurnRecord& record);

// Compact payload texts; nothing when a payload cannot be written (it is then dropped).
std::optional<std::string> text_event_payload(std::string_view request_id, std::string_view text);
std::optional<std::string> done_event_payload(std::string_view request_id,
                                              const TurnRecord& record);
// Kind "cancelled" when the turn's cancel flag is set, else "error".
std::optional<std::string> failure_event_payload(std::string_view request_id,
                                                 const NativeError& error, bool cancelled);

}  // namespace tavro::local_ai
