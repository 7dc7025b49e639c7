/*
 * Keeps keychain items in a map keyed by service and account, and lets callers count calls, force
 * chosen operations to fail and observe calls through a hook. open, read, store and remove each
 * pass through enter first, which counts the call, runs the hook and reports whether that
 * operation is set to fail. open then falls back to the base Keychain check. put and peek reach
 * the map directly under the fixed service name, so they skip the counters, the hook and the
 * failure flags. One mutex guards the map, the counters, the flags and the hook.
 */
#include "tavro/common/in_memory_keychain.hpp"

#include <numeric>

#include "tavro/common/storage_errors.hpp"

namespace tavro {

namespace {
std::size_t index_of(InMemoryKeychain::Operation operation) {
  return static_cast<std::size_t>(operation);
}
}  // namespace

// The hook is copied out and run with the mutex released, so a hook can call back into this
// object, for example set_failing, without deadlocking. The failing flag is read only after the
// hook, so a hook that changes it affects the current call. The call is counted even when it then
// fails.
bool InMemoryKeychain::enter(Operation operation) {
  std::function<void(Operation)> hook;
  {
    std::lock_guard lock(mutex_);
    ++calls_[index_of(operation)];
    hook = hook_;
  }
  if (hook) hook(operation);
  std::lock_guard lock(mutex_);
  return !failing_[index_of(operation)];
}

Result<KeychainEntry> InMemoryKeychain::open(std::string_view account) {
  if (!enter(Operation::kOpen)) return keychain_unavailable_error();
  return Keychain::open(account);
}

Result<std::optional<SecretText>> InMemoryKeychain::read(const KeychainEntry& entry) {
  if (!enter(Operation::kRead)) return keychain_unavailable_error();
  std::lock_guard lock(mutex_);
  auto found = items_.find(Key(entry.service(), entry.account()));
  // A missing item is a successful empty result, not an error.
  if (found == items_.end()) return std::optional<SecretText>();
  return std::optional<SecretText>(found->second);
}

Status InMemoryKeychain::store(const KeychainEntry& entry, std::string_view text) {
  if (!enter(Operation::kStore)) return keychain_unavailable_error();
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(Key(entry.service(), entry.account()), SecretText(text));
  return Ok{};
}

Result<KeychainRemoval> InMemoryKeychain::remove(const KeychainEntry& entry) {
  if (!enter(Operation::kRemove)) return keychain_unavailable_error();
  std::lock_guard lock(mutex_);
  // erase returns how many elements it removed, so 1 means the item existed; a missing key gives
  // kNoItem rather than an error.
  return items_.erase(Key(entry.service(), entry.account())) == 1 ? KeychainRemoval::kRemoved
                                                                  : KeychainRemoval::kNoItem;
}

void InMemoryKeychain::set_failing(Operation operation, bool failing) {
  std::lock_guard lock(mutex_);
  failing_[index_of(operation)] = failing;
}

void InMemoryKeychain::set_call_hook(std::function<void(Operation)> hook) {
  std::lock_guard lock(mutex_);
  hook_ = std::move(hook);
}

void InMemoryKeychain::put(std::string_view account, std::string_view text) {
  std::lock_guard lock(mutex_);
  items_.insert_or_assign(Key(std::string(kKeychainService), std::string(account)),
                          SecretText(text));
}

std::optional<std::string> InMemoryKeychain::peek(std::string_view account) const {
  std::lock_guard lock(mutex_);
  auto found = items_.find(Key(std::string(kKeychainService), std::string(account)));
  if (found == items_.end()) return std::nullopt;
  return std::string(found->second.view());
}

std::size_t InMemoryKeychain::item_count() const {
  std::lock_guard lock(mutex_);
  return items_.size();
}

std::size_t InMemoryKeychain::calls(Operation operation) const {
  std::lock_guard lock(mutex_);
  return calls_[index_of(operation)];
}

std::size_t InMemoryKeychain::total_calls() const {
  std::lock_guard lock(mutex_);
  return std::accumulate(calls_.begin(), calls_.end(), std::size_t{0});
}

}  // namespace tavro
