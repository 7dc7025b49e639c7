// The login service's public key as the settings may hold it: empty, its publishable-key form,
// or a token whose payload names the anonymous role. Secret keys are refused.
#pragma once

#include <string_view>

#include "tavro/common/result.hpp"

namespace tavro::app::commands {

inline constexpr std::size_t kMaxAnonKeyBytes = 8192;
// The publishable-key prefix of the login service's current key format.
inline constexpr std::string_view kPublishableKeyPrefix = "sb_publishable_";

// CONFIG_INVALID when longer than 8,192 bytes; PUBLIC_KEY_REQUIRED when neither form.
Status check_anon_key(std::string_view key);

}  // namespace tavro::app::commands
