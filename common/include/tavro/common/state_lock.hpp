// A mutex around a value that turns "broken" for good when an exception unwinds through a
// holder. Callers take it through native_state_error(), which answers NATIVE_STATE for a
// broken lock without ever looking at the protected value.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>

#include "tavro/common/native_error.hpp"
#include "tavro/common/result.hpp"

namespace tavro {

template <class T>
class StateLock;

template <class T>
class StateGuard {
 public:
  StateGuard(StateGuard&& other) noexcept
      : owner_(std::exchange(other.owner_, nullptr)),
        lock_(std::move(other.lock_)),
        exceptions_at_entry_(other.exceptions_at_entry_) {}
  StateGuard& operator=(StateGuard&&) = delete;
  StateGuard(const StateGuard&) = delete;
  ~StateGuard() {
    if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
      owner_->broken_.store(true, std::memory_order_release);
    }
  }

  T& operator*() { return owner_->value_; }
  T* operator->() { return &owner_->value_; }

 private:
  friend class StateLock<T>;
  StateGuard(StateLock<T>* owner, std::unique_lock<std::mutex> lock)
      : owner_(owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

  StateLock<T>* owner_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_entry_;
};

template <class T>
class StateLock {
 public:
  StateLock() = default;
  explicit StateLock(T initial) : value_(std::move(initial)) {}
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

  // The guard, or nothing when the lock is broken (the guard taken for the check is released
  // at once).
  std::optional<StateGuard<T>> lock() {
    std::unique_lock<std::mutex> held(mutex_);
    if (broken_.load(std::memory_order_acquire)) return std::nullopt;
    return StateGuard<T>(this, std::move(held));
  }

  bool is_broken() const { return broken_.load(std::memory_order_acquire); }

  // Test hook: behave as if a holder had failed.
  void break_for_test() { broken_.store(true, std::memory_order_release); }

 private:
  friend class StateGuard<T>;
  std::mutex mutex_;
  std::atomic<bool> broken_{false};
  T value_{};
};

// The lock's guard, or NATIVE_STATE when the lock is broken.
template <class T>
Result<StateGuard<T>> native_state_error(StateLock<T>& lock) {
  auto guard = lock.lock();
  if (!guard) return native_state_error_record();
  return std::move(*guard);
}

}  // namespace tavro
