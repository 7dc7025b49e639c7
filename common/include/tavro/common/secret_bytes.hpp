// Containers for key material and opened plaintexts: their memory is overwritten with zeros
// before it goes back to the allocator, including the old buffer of every reallocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace tavro {

void wipe_memory(void* data, std::size_t size) noexcept;

template <class T>
struct WipingAllocator {
  using value_type = T;

  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit

  T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
  void deallocate(T* data, std::size_t count) noexcept {
    wipe_memory(data, count * sizeof(T));
    std::allocator<T>().deallocate(data, count);
  }

  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

// A vector never uses an inline buffer, so unlike std::string every byte it ever held lives in
// memory that passes through the wiping allocator.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

// Secret text (a keychain value): the same guarantee as SecretBytes.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : chars_(text.begin(), text.end()) {}

  std::string_view view() const noexcept { return {chars_.data(), chars_.size()}; }
  std::size_t size() const noexcept { return chars_.size(); }
  bool empty() const noexcept { return chars_.empty(); }

  bool operator==(const SecretText&) const = default;

 private:
  std::vector<char, WipingAllocator<char>> chars_;
};

using ByteView = std::span<const std::uint8_t>;

inline ByteView as_byte_view(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view as_text_view(ByteView bytes) noexcept {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace tavro
