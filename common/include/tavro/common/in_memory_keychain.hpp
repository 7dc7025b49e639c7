// A keychain held in process memory, for tests: items can be placed and inspected directly,
// calls are counted, and any operation can be made to fail like a locked or absent store.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "tavro/common/keychain.hpp"

namespace tavro {

class InMemoryKeychain final : public Keychain {
 public:
  enum class Operation { kOpen, kRead, kStore, kRemove };

  Result<KeychainEntry> open(std::string_view account) override;
  Result<std::optional<SecretText>> read(const KeychainEntry& entry) override;
  Status store(const KeychainEntry& entry, std::string_view text) override;
  Result<KeychainRemoval> remove(const KeychainEntry& entry) override;

  // Every later call of `operation` fails with KEYCHAIN_UNAVAILABLE until switched back.
  void set_failing(Operation operation, bool failing);
  // Runs at the start of every call, outside the keychain's own lock (to widen race windows).
  void set_call_hook(std::function<void(Operation)> hook);

  // Direct access under the service "com.tavro.desktop", bypassing failure injection.
  void put(std::string_view account, std::string_view text);
  std::optional<std::string> peek(std::string_view account) const;
  std::size_t item_count() const;
  std::size_t calls(Operation operation) const;
  std::size_t total_calls() const;

 private:
  using Key = std::pair<std::string, std::string>;  // service, account
  bool enter(Operation operation);                  // counts the call; false when failing

  mutable std::mutex mutex_;
  std::map<Key, SecretText> items_;
  std::array<bool, 4> failing_{};
  std::array<std::size_t, 4> calls_{};
  std::function<void(Operation)> hook_;
};

}  // namespace tavro
