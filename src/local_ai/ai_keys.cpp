/*
 * Checks, normalizes, reads and writes the per-provider AI keys in the keychain, and builds the
 * status listing which providers have one. Keys go through normalize_ai_key and must pass
 * is_valid_ai_key before they are stored, and they are checked again on read, so a stored text
 * that fails the check reports as no key.
 */
#include "local_ai/ai_keys.hpp"

#include <utility>

#include "local_ai/ai_errors.hpp"
#include "tavro/common/native_error.hpp"
#include "tavro/common/utf8.hpp"

namespace tavro::local_ai {
namespace {

constexpr std::size_t kMinKeyBytes = 16;
// A key is 16 to 256 bytes of ASCII letters, digits, ".", "_" and "-".
constexpr std::size_t kMaxKeyBytes = 256;

NativeError key_not_needed() {
  return native_error("AI_KEY_NOT_NEEDED",
                      "Dieser Dienst läuft auf deinem Computer und braucht keinen Schlüssel.");
}

NativeError key_invalid() {
  return native_error("AI_KEY_INVALID", "Das sieht nicht wie ein gültiger Schlüssel aus.");
}

bool is_key_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// Strips one enclosing pair of `quote` (a lone quote character is not a pair).
std::optional<std::string_view> unquote(std::string_view text, char quote) {
  if (text.size() < 2 || text.front() != quote || text.back() != quote) return std::nullopt;
  return trim_white_space(text.substr(1, text.size() - 2));
}

}  // namespace

bool is_valid_ai_key(std::string_view key) {
  if (key.size() < kMinKeyBytes || key.size() > kMaxKeyBytes) return false;
  for (char c : key) {
    if (!is_key_byte(c)) return false;
  }
  return true;
}

std::string_view normalize_ai_key(std::string_view key) {
  const std::string_view trimmed = trim_white_space(key);
  // Double quotes are tried first and only one pair is removed: a double-quoted abc123 with spaces
  // around it gives abc123, while a single-quoted text inside double quotes keeps its single
  // quotes.
  if (auto inner = unquote(trimmed, '"')) return *inner;
  if (auto inner = unquote(trimmed, '\'')) return *inner;
  return trimmed;
}

Result<std::optional<SecretText>> read_ai_key(Keychain& keychain,
                                              std::optional<std::string_view> account) {
  // A provider without an account has no key, which is not an error.
  if (!account) return std::optional<SecretText>();
  Result<KeychainEntry> entry = keychain.open(*account);
  if (!entry) return std::move(entry).error();
  Result<std::optional<SecretText>> stored = keychain.read(*entry);
  if (!stored) return std::move(stored).error();
  // Something else may have written the item; an unusable text counts as no key and is left.
  if (*stored && !is_valid_ai_key((*stored)->view())) return std::optional<SecretText>();
  return std::move(*stored);
}

nlohmann::ordered_json build_ai_status(Keychain& keychain) {
  nlohmann::ordered_json providers = nlohmann::ordered_json::array();
  bool zai_configured = false;
  for (const providers::AiProvider& row : providers::provider_table()) {
    bool configured = true;
    // Built-in and local providers count as configured without a key; a keychain failure counts as
    // not configured instead of failing the status.
    if (row.api_kind != providers::ApiKind::kBuiltIn && !row.local) {
      Result<std::optional<SecretText>> key = read_ai_key(keychain, row.keychain_account);
      configured = key.ok() && key->has_value();
    }
    if (row.id == "zai") zai_configured = configured;
    nlohmann::ordered_json entry;
    entry["id"] = row.id;
    entry["label"] = row.label;
    entry["configured"] = configured;
    entry["local"] = row.local;
    providers.push_back(std::move(entry));
  }
  nlohmann::ordered_json status;
  // The top-level flag reflects only the row matched above and stays false when no such row
  // exists.
  status["configured"] = zai_configured;
  status["provider"] = "GLM Coding Plan";
  status["model"] = "glm-5.3";
  status["providers"] = std::move(providers);
  return status;
}

Status set_ai_key(Keychain& keychain, std::optional<std::string_view> provider,
                  std::optional<std::string_view> key) {
  Result<const providers::AiProvider*> row = providers::find_ai_provider(provider);
  if (!row) return std::move(row).error();
  // Checked before the keychain is opened, so a provider without an account never touches it.
  if (!(*row)->keychain_account) return key_not_needed();
  Result<KeychainEntry> entry = keychain.open(*(*row)->keychain_account);
  if (!entry) return std::move(entry).error();

  // The working copy lives in wiping memory and is zeroed whichever way this ends.
  const SecretText normalized(key ? normalize_ai_key(*key) : std::string_view());
  // An absent key, or one that is empty after trimming and unquoting, removes the stored item
  // instead of storing anything.
  if (normalized.empty()) {
    Result<KeychainRemoval> removed = keychain.remove(*entry);
    if (!removed) return std::move(removed).error();
    return Ok{};
  }
  // An invalid key returns AI_KEY_INVALID and leaves any stored key as it was.
  if (!is_valid_ai_key(normalized.view())) return key_invalid();
  return keychain.store(*entry, normalized.view());
}

}  // namespace tavro::local_ai
