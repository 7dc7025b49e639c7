// The page's agent messages and tool specifications, read from their JSON text.
#include <cstddef>
#include <cstdint>

#include "fuzz_input.hpp"
#include "local_ai/agent_message_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro::local_ai;
  const auto text = tavro::fuzz::as_text(data, size);
  (void)read_agent_messages_text(text);
  (void)read_tool_specs_text(text);
  return 0;
}
