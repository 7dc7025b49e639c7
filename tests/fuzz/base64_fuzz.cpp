// Base64: what decodes encodes back to a text that decodes to the same bytes, and the decoded
// size the reader announces is the size it writes.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/base64.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto text = fuzz::as_text(data, size);
  const auto decoded = base64_decode(text);
  const auto announced = base64_decoded_size(text);
  if (decoded) {
    fuzz::require(announced && *announced == decoded->size(), "announced size is the size");
    const auto encoded = base64_encode(*decoded);
    fuzz::require(encoded.size() == base64_encoded_size(decoded->size()), "encoded size");
    fuzz::require(base64_decode(encoded) == decoded, "encoded bytes decode back");
  }
  const auto again = base64_decode(base64_encode({data, size}));
  fuzz::require(again && again->size() == size && std::equal(again->begin(), again->end(), data),
                "any bytes survive encoding");
  return 0;
}
