// The sealed container: bytes from disk or the bridge open only when sealed with the key and
// the use they were sealed for; anything else is refused without a crash.
#include <array>
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/sealed_container.hpp"

namespace {

constexpr std::array<std::uint8_t, tavro::kSealKeySize> kKey{
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

tavro::ByteView use(std::string_view name) { return tavro::as_byte_view(name); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const ByteView bytes(data, size);
  (void)open_container(bytes, kKey, use(sealed_use::kFileOrigin));

  // The input as a plaintext: sealed, it opens to itself, and to nothing for another use or a
  // container with one byte changed.
  const auto sealed = seal_container(bytes, kKey, use(sealed_use::kNativeBridge));
  fuzz::require(sealed.ok(), "any plaintext seals");
  const auto opened = open_container(sealed.value(), kKey, use(sealed_use::kNativeBridge));
  fuzz::require(
      opened.ok() && opened->size() == size && std::equal(opened->begin(), opened->end(), data),
      "a sealed container opens to its plaintext");
  fuzz::require(!open_container(sealed.value(), kKey, use(sealed_use::kFileOrigin)).ok(),
                "a container opens only for its use");
  auto changed = sealed.value();
  changed[size % changed.size()] ^= 0x01;
  fuzz::require(!open_container(changed, kKey, use(sealed_use::kNativeBridge)).ok(),
                "a changed container does not open");
  return 0;
}
