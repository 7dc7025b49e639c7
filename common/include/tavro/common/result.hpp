// Result<T>: a value or a NativeError, the way errors cross module edges.
#pragma once

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "tavro/common/native_error.hpp"

namespace tavro {

// Holds either a value or a NativeError in one variant: index 0 is the value, index 1 the error,
// and ok() tests only that index.
template <class T>
class [[nodiscard]] Result {
 public:
  // Both constructors are implicit, so a function returning Result<T> can return a T or a
  // NativeError directly.
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(NativeError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  // With assertions off, reading the wrong side makes std::get throw std::bad_variant_access.
  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const NativeError& error() const& { assert(!ok()); return std::get<1>(state_); }
  // The rvalue forms move the error or value out, leaving this Result holding a moved-from object.
  NativeError&& error() && { assert(!ok()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, NativeError> state_;
};

// Status is Result<Ok>, where success carries no data.
struct Ok {
  bool operator==(const Ok&) const = default;
};
using Status = Result<Ok>;

}  // namespace tavro
