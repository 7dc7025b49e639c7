// The strict JSON reader: any text either reads or is refused with JSON_INVALID, and what reads
// is JSON that reads back to the same value. A raw NUL byte is never part of a JSON text.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto text = fuzz::as_text(data, size);
  (void)json_text_nests_deeper_than(text, 16);
  const auto value = parse_json_strict(text);
  const auto ordered = parse_json_strict_ordered(text);
  fuzz::require(value.ok() == ordered.ok(), "both readers agree on what reads");
  if (!value) {
    fuzz::require(value.error().code == codes::kJsonInvalid, "refusals are JSON_INVALID");
    return 0;
  }
  fuzz::require(text.find('\0') == std::string_view::npos, "accepted text holds no NUL byte");
  const auto again = parse_json_strict(value.value().dump());
  fuzz::require(again.ok() && again.value() == value.value(), "written value reads back");
  return 0;
}
