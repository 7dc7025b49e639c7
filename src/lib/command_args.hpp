// Reading a command's named arguments from the page's JSON object. Every refusal is one of
// the command channel's plain texts; a reader's own refusal always reads
// "expected <what>, found <what was sent>".
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/command_request.hpp"

namespace tavro::app {

// A rejection in the command channel's own words (not a NativeError).
struct Rejection {
  std::string text;
  bool operator==(const Rejection&) const = default;
};

// An argument's value or the rejection that ends the request.
template <class T>
class [[nodiscard]] ArgResult {
 public:
  ArgResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  ArgResult(Rejection rejection)
      : state_(std::in_place_index<1>, std::move(rejection)) {}  // NOLINT

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  T* operator->() { return &value(); }
  Rejection& rejection() & { return std::get<1>(state_); }
  Rejection&& rejection() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Rejection> state_;
};

// A reader's refusal: the reason that follows the colon of the invalid-args text.
struct ReadError {
  std::string reason;
};
template <class T>
using ReadResult = std::variant<T, ReadError>;

// "a string", "an integer", "null", … for the kind of a JSON value.
std::string_view json_kind(const nlohmann::json& value);
// The one wording of every reader refusal: "expected <what>, found <kind of value>".
ReadError expected(std::string_view what, const nlohmann::json& found);

// Readers of the common argument types; specialise for more.
template <class T, class Enable = void>
struct ArgReader;

template <>
struct ArgReader<bool> {
  static ReadResult<bool> read(const nlohmann::json& value) {
    if (!value.is_boolean()) return expected("a boolean", value);
    return value.get<bool>();
  }
};

template <>
struct ArgReader<std::string> {
  static ReadResult<std::string> read(const nlohmann::json& value) {
    if (!value.is_string()) return expected("a string", value);
    return value.get<std::string>();
  }
};

template <class Int>
struct ArgReader<Int, std::enable_if_t<std::is_integral_v<Int> && !std::is_same_v<Int, bool>>> {
  static ReadResult<Int> read(const nlohmann::json& value) {
    const std::string what = "an integer from " + std::to_string(std::numeric_limits<Int>::min()) +
                             " to " + std::to_string(std::numeric_limits<Int>::max());
    if (value.is_number_unsigned()) {
      const auto n = value.get<std::uint64_t>();
      if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
        return expected(what, value);
      }
      return static_cast<Int>(n);
    }
    if (value.is_number_integer()) {
      const auto n = value.get<std::int64_t>();
      if constexpr (std::is_signed_v<Int>) {
        if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max()) {
          return expected(what, value);
        }
      } else {
        if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<Int>::max()) {
          return expected(what, value);
        }
      }
      return static_cast<Int>(n);
    }
    return expected(what, value);
  }
};

template <>
struct ArgReader<double> {
  static ReadResult<double> read(const nlohmann::json& value) {
    if (!value.is_number()) return expected("a number", value);
    return value.get<double>();
  }
};

// Any JSON value, kept as it is.
template <>
struct ArgReader<nlohmann::json> {
  static ReadResult<nlohmann::json> read(const nlohmann::json& value) { return value; }
};

template <class T>
struct ArgReader<std::vector<T>> {
  static ReadResult<std::vector<T>> read(const nlohmann::json& value) {
    if (!value.is_array()) return expected("an array", value);
    std::vector<T> out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = ArgReader<T>::read(value[i]);
      if (auto* error = std::get_if<ReadError>(&item)) {
        return ReadError{error->reason + " at index " + std::to_string(i)};
      }
      out.push_back(std::move(std::get<0>(item)));
    }
    return out;
  }
};

// The arguments of one request, read by key in the order the command declares them. Keys the
// command does not read are ignored.
class CommandArgs {
 public:
  CommandArgs(std::string_view command, const platform::CommandPayload& payload)
      : command_(command), payload_(payload) {}

  template <class T>
  ArgResult<T> required(std::string_view key) const {
    return required(key, &ArgReader<T>::read);
  }

  // An absent key and null are both "not given".
  template <class T>
  ArgResult<std::optional<T>> optional(std::string_view key) const {
    return optional(key, &ArgReader<T>::read);
  }

  // With a reader of its own: callable(const nlohmann::json&) -> ReadResult<T>.
  template <class Reader>
  auto required(std::string_view key, Reader reader) const -> ArgResult<
      std::variant_alternative_t<0, std::invoke_result_t<Reader, const nlohmann::json&>>> {
    auto raw = lookup(key);
    if (auto* rejection = std::get_if<Rejection>(&raw)) return std::move(*rejection);
    const nlohmann::json* value = std::get<const nlohmann::json*>(raw);
    if (value == nullptr) return missing(key);
    auto read = reader(*value);
    if (auto* error = std::get_if<ReadError>(&read)) return invalid(key, error->reason);
    return std::move(std::get<0>(read));
  }

  template <class Reader>
  auto optional(std::string_view key, Reader reader) const -> ArgResult<std::optional<
      std::variant_alternative_t<0, std::invoke_result_t<Reader, const nlohmann::json&>>>> {
    using Value =
        std::variant_alternative_t<0, std::invoke_result_t<Reader, const nlohmann::json&>>;
    auto raw = lookup(key);
    if (auto* rejection = std::get_if<Rejection>(&raw)) return std::move(*rejection);
    const nlohmann::json* value = std::get<const nlohmann::json*>(raw);
    if (value == nullptr || value->is_null()) return std::optional<Value>();
    auto read = reader(*value);
    if (auto* error = std::get_if<ReadError>(&read)) return invalid(key, error->reason);
    return std::optional<Value>(std::move(std::get<0>(read)));
  }

 private:
  // The value under key (nullptr when absent), or the rejection of a bytes payload.
  std::variant<const nlohmann::json*, Rejection> lookup(std::string_view key) const;
  Rejection missing(std::string_view key) const;
  Rejection invalid(std::string_view key, std::string_view reason) const;

  std::string_view command_;
  const platform::CommandPayload& payload_;
};

}  // namespace tavro::app
