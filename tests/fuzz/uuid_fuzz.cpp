// UUIDs: what reads writes back to a text that reads to the same bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "tavro/common/uuid.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto uuid = parse_uuid(fuzz::as_text(data, size));
  if (!uuid) return 0;
  const auto written = uuid->hyphenated();
  fuzz::require(written.size() == 36, "hyphenated form has 36 characters");
  fuzz::require(parse_uuid(written) == uuid, "written UUID reads back");
  return 0;
}
