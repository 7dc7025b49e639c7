// The check a workspace draft from the page passes before it is stored. Its JSON check is not
// the strict reader, so the two are held against each other: what the strict reader accepts
// is well-formed.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "store/workspace_draft.hpp"
#include "tavro/common/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro;
  const auto text = fuzz::as_text(data, size);
  const auto checked = store::check_draft(text);
  // A raw NUL is left to the strict reader's own target.
  if (text.find('\0') == std::string_view::npos && parse_json_strict(text).ok()) {
    fuzz::require(checked.ok(), "what the strict reader accepts is a well-formed draft");
  }
  return 0;
}
