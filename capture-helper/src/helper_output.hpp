// The one JSON object the helper prints: a capture, a cancelled picker, or a failure code.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro::capture_helper {

enum class FailureCode { kPermission, kFailed, kSize, kTimeout };

std::string_view failure_code_text(FailureCode code);

struct CaptureSuccess {
  std::vector<std::uint8_t> png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string captured_at;          // e.g. 2025-03-14T09:26:53Z
  std::optional<std::string> name;  // dropped-window mode only
};

struct Cancelled {};

// Compact JSON, no line break: {"ok":true,"cancelled":false,"png":...,"width":...,
// "height":...,"capturedAt":...[,"name":...]}, {"ok":true,"cancelled":true} or
// {"ok":false,"code":...}.
std::string write_success(const CaptureSuccess& success);
std::string write_cancelled();
std::string write_failure(FailureCode code);

// Standard base64 with padding and without line breaks.
std::string base64_encode(const std::vector<std::uint8_t>& bytes);

// ISO 8601 internet date-time in UTC without fractional seconds.
std::string internet_date_time(std::time_t seconds);

}  // namespace tavro::capture_helper
