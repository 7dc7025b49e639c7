// The student's access token, read from the sealed cloud session for the cloud task commands.
// It lives only in memory for one command or one run and is never logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/app.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::cloud {

inline constexpr std::size_t kAccessTokenLimit = 8'191;

// The member "access_token" of the session text: SESSION_UNREADABLE when the text is not
// JSON, SESSION_TOKEN_INVALID when the member is missing, not a string, empty or longer than
// 8,191 bytes. Only the token is kept; the rest of the session is never copied.
Result<SecretText> access_token_of(std::string_view session);

// The stored session for `supabase_url` (AUTH_REQUIRED when none), then its token. Errors of
// the session store pass through unchanged.
Result<SecretText> read_access_token(app::App& app, const std::string& supabase_url);

// "Bearer " and the token, the value of the Authorization header.
SecretText add_bearer_auth(const SecretText& token);

}  // namespace tavro::cloud
