// A provider's reply stream as the turn reads it: cut into blocks, each block parsed into the
// stream state, the unfinished rest flushed at the end. The first byte chooses the provider.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.hpp"
#include "local_ai/block_cutter.hpp"
#include "local_ai/providers/provider_table.hpp"
#include "local_ai/stream_parser.hpp"
#include "local_ai/stream_state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tavro::local_ai;
  if (size < 1) return 0;
  const auto table = providers::provider_table();
  const auto& provider = table[data[0] % table.size()];
  const auto body = tavro::fuzz::as_text(data + 1, size - 1);

  AiStreamState state(provider);
  BlockCutter cutter(provider.stream_kind);
  std::string answer;
  if (!cutter.append(body).ok()) return 0;
  while (!state.done) {
    const auto block = cutter.next_block();
    if (!block || !block.value()) break;
    if (!parse_ai_stream_line(state, *block.value(), answer).ok()) return 0;
  }
  if (!state.done) (void)flush_stream_rest(state, cutter.take_rest(), answer);
  tavro::fuzz::require(state.slots.size() <= kMaxToolCallSlots, "tool-call slots bounded");
  tavro::fuzz::require(state.blocks.size() <= kMaxContentBlocks, "content blocks bounded");
  tavro::fuzz::require(state.reasoning.size() <= kMaxReasoningBytes, "reasoning bounded");
  return 0;
}
