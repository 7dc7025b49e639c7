/*
 * Converts effort between its enum and the exact texts "low", "high" and "max". coarse_effort_text
 * folds these into two levels.
 */
#include "local_ai/turn_input.hpp"

namespace tavro::local_ai {

std::optional<Effort> parse_effort(std::string_view text) {
  if (text == "low") return Effort::kLow;
  if (text == "high") return Effort::kHigh;
  if (text == "max") return Effort::kMax;
  return std::nullopt;
}

std::string_view effort_text(Effort effort) {
  switch (effort) {
    case Effort::kLow:
      return "low";
    case Effort::kHigh:
      return "high";
    case Effort::kMax:
      return "max";
  }
  // Reached only for a value outside the three enumerators, which then reads as "high".
  return "high";
}

std::string_view coarse_effort_text(Effort effort) {
  return effort == Effort::kLow ? "low" : "high";
}

}  // namespace tavro::local_ai
