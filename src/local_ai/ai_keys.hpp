// The students' own provider keys in the keychain, and the status record that tells the pages
// which providers are usable. Keys never travel back to a page.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "local_ai/providers/provider_table.hpp"
#include "tavro/common/keychain.hpp"
#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro::local_ai {

inline constexpr std::string_view kAiStatusEvent = "tavro:ai-status";

// 16 to 256 bytes of ASCII letters, digits, ".", "_" and "-".
bool is_valid_ai_key(std::string_view key);

// White space off both ends, then at most one pair of enclosing quotes (double first, then
// single) and the white space inside them.
std::string_view normalize_ai_key(std::string_view key);

// The stored key of an account; nothing for no account, no item or a stored text that is not
// a valid key. KEYCHAIN_UNAVAILABLE when the keychain fails.
Result<std::optional<SecretText>> read_ai_key(Keychain& keychain,
                                              std::optional<std::string_view> account);

// {"configured","provider","model","providers":[{"id","label","configured","local"}…]}
nlohmann::ordered_json build_ai_status(Keychain& keychain);

// Stores, replaces or (for an absent or blank key) removes a provider's key.
// AI_REQUEST_INVALID, AI_KEY_NOT_NEEDED, AI_KEY_INVALID or KEYCHAIN_UNAVAILABLE; on failure
// nothing is changed.
Status set_ai_key(Keychain& keychain, std::optional<std::string_view> provider,
                  std::optional<std::string_view> key);

}  // namespace tavro::local_ai
