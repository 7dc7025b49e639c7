// The page's message to the native side: any text decodes to a command or to the text the call
// is refused with, never more.
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz_input.hpp"
#include "platform/page_channel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = tavro::platform::decode_page_message(tavro::fuzz::as_text(data, size));
  if (const auto* refusal = std::get_if<std::string>(&decoded)) {
    tavro::fuzz::require(!refusal->empty(), "a refusal says why");
  }
  return 0;
}
