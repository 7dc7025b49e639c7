// The one way to the user's secret store. Every secret of both programs is an item addressed by
// the service "com.tavro.desktop" and an account (the key's name). A missing item is an answer
// of its own, apart from every failure; failures are KEYCHAIN_UNAVAILABLE and nothing ever
// falls back to storing a secret in a file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tavro/common/result.hpp"
#include "tavro/common/secret_bytes.hpp"

namespace tavro {

inline constexpr std::string_view kKeychainService = "com.tavro.desktop";

namespace keychain_accounts {
inline constexpr std::string_view kWorkspaceKey = "workspace-aes256-key";
inline constexpr std::string_view kNativeBridgeKey = "native-bridge-key";
}  // namespace keychain_accounts

// The address of one item. Holding an entry says nothing about whether the item exists.
class KeychainEntry {
 public:
  KeychainEntry(std::string_view service, std::string_view account)
      : service_(service), account_(account) {}

  const std::string& service() const noexcept { return service_; }
  const std::string& account() const noexcept { return account_; }

 private:
  std::string service_;
  std::string account_;
};

enum class KeychainRemoval { kRemoved, kNoItem };

class Keychain {
 public:
  virtual ~Keychain() = default;

  // The entry for (kKeychainService, account). Touches no stored item; an empty account is
  // refused because it cannot name an item.
  virtual Result<KeychainEntry> open(std::string_view account);

  // The stored text, std::nullopt when there is no such item, KEYCHAIN_UNAVAILABLE otherwise.
  virtual Result<std::optional<SecretText>> read(const KeychainEntry& entry) = 0;

  // Creates the item or replaces its value.
  virtual Status store(const KeychainEntry& entry, std::string_view text) = 0;

  virtual Result<KeychainRemoval> remove(const KeychainEntry& entry) = 0;
};

// The desktop's Secret Service (libsecret), shared by both programs.
std::unique_ptr<Keychain> make_system_keychain();

}  // namespace tavro
