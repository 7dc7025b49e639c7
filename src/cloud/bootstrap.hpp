// Reading the cloud service's public configuration from an address the student typed, before
// it is stored: the checks of the address and of the reply, apart from the exchange itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/cloud_http.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro::cloud {

inline constexpr std::uint64_t kBootstrapLimit = 32'768;
inline constexpr std::size_t kBootstrapUrlLimit = 2'048;
inline constexpr std::chrono::seconds kBootstrapDeadline{15};
inline constexpr std::size_t kBootstrapMaxDepth = 128;

namespace errors {
NativeError bootstrap_denied();
NativeError bootstrap_origin_required();
NativeError bootstrap_redirect();
NativeError bootstrap_content_type();
NativeError bootstrap_size();
NativeError bootstrap_text_invalid();
NativeError bootstrap_json_invalid();
}  // namespace errors

// The serialised "/v1/config" address of `api_url`: 1 to 2,048 bytes without controls, a
// public https origin with nothing but "/" as its path. HTTPS_REQUIRED or
// BOOTSTRAP_ORIGIN_REQUIRED otherwise.
Result<std::string> bootstrap_config_url(std::string_view api_url);

// "application/json" in any case, or "application/<token>+json", parameters after ";" aside.
bool is_json_content_type(std::string_view value);

// The reply head in the order the service is judged: a redirect, the content type, then a
// stated length above 32 KiB.
std::optional<NativeError> judge_bootstrap_head(long status, const HeaderFields& fields,
                                                std::optional<std::uint64_t> content_length);

// The body once read: valid UTF-8, then one JSON value nested at most 128 deep.
Status check_bootstrap_body(std::string_view body);

}  // namespace tavro::cloud
