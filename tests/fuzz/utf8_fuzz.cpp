// UTF-8: the validity check, the scalar decoder and the counters agree on every text.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/utf8.hpp"

// No overview here: the file begins with unnumbered include lines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto text = fuzz::as_text(data, size);
  bool decodes = true;
  std::size_t scalars = 0;
  // The walk stops at the first scalar that fails to decode, so scalars counts only what came
  // before it; the count check below compares that number only when the whole text decoded.
  for (std::size_t at = 0; at < text.size();) {
    const auto before = at;
    const auto scalar = decode_utf8_scalar(text, at);
    if (!scalar) {
      decodes = false;
      break;
    }
    // A decoder that returned a scalar without moving would loop here forever, and one that
    // stepped past the end would read out of range on the next turn.
    fuzz::require(at > before && at <= text.size(), "the decoder moves forward");
    ++scalars;
  }
  fuzz::require(decodes == is_valid_utf8(text), "decoder and check agree");
  const auto count = utf8_scalar_count(text);
  fuzz::require(count.has_value() == decodes && (!count || *count == scalars), "count agrees");
  // Asking for half the scalars, e.g. 3 of 7, gives a cut inside the text; on valid text it must
  // fall between two scalars.
  const auto prefix = utf8_prefix_size(text, scalars / 2);
  fuzz::require(prefix <= text.size(), "prefix inside the text");
  if (decodes) fuzz::require(is_valid_utf8(text.substr(0, prefix)), "prefix ends on a scalar");
  const auto trimmed = trim_white_space(text);
  fuzz::require(
      trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size(),
      "trimmed text inside the text");
  return 0;
}
